/*
 * Checks that a line logged while two captures are nested reaches both, in order, and that
 * warnings and errors gain no prefix.
 */
#include "platform/system/log.h"

#include <gtest/gtest.h>

TEST(Log, CaptureSeesLinesExactlyAndNests) {
    engine::LogCapture outer;
    engine::Log("one");
    {
        engine::LogCapture inner;
        engine::LogWarning("Failed: two");
        EXPECT_EQ(inner.Lines(), std::vector<std::string>{"Failed: two"});
    }
    engine::LogError("three");
    EXPECT_EQ(outer.Lines(), (std::vector<std::string>{"one", "Failed: two", "three"}));
    EXPECT_EQ(outer.Count("t"), 2);
}
