// Device information, clocks and their overrides.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/system/device.h"

namespace engine {
namespace {

// Feeds "name=value" overrides to Device::ApplyOverride and checks through the static getters that
// each takes effect, that malformed ones are refused with a message, and that local and UTC time
// agree with each other. The overrides live in Device and not in the fixture, so they last until
// they are reset. Within a test they also add up, which the clock test relies on when it sets the
// time and then the offset.
class DeviceTest : public ::testing::Test {
  protected:
    // Runs even when an ASSERT leaves the test early, so no override reaches the next test.
    ~DeviceTest() override { Device::ResetOverrides(); }
};

TEST_F(DeviceTest, OverridesReplaceEachValue) {
    struct Case {
        const char* override;
        // The getters return different types, so each row converts its result to a string and one
        // comparison serves them all. The lambdas capture nothing, which lets them convert to this
        // plain function pointer.
        std::string (*read)();
        const char* expected;
    };
    // Nothing is reset between rows, so the second platform and language rows also show that a
    // later override replaces an earlier one. A language may be given as a code or by name: "ja"
    // reads back as "Japanese".
    const Case cases[] = {
        {"platform=android", [] { return std::string(Device::PlatformName()); }, "Android"},
        {"platform=iPhone", [] { return std::string(Device::PlatformName()); }, "IPhone"},
        {"language=ja", [] { return Device::SystemLanguage(); }, "Japanese"},
        {"language=English", [] { return Device::SystemLanguage(); }, "English"},
        {"model=iPad13,1", [] { return Device::Model(); }, "iPad13,1"},
        {"screen=1080x2340",
         [] {
             return std::to_string(Device::ScreenWidth()) + "x" +
                    std::to_string(Device::ScreenHeight());
         },
         "1080x2340"},
        {"app-id=org.example.x", [] { return Device::ApplicationId(); }, "org.example.x"},
        {"app-version=2.3.4", [] { return Device::ApplicationVersion(); }, "2.3.4"},
        {"internet=none",
         [] { return std::to_string(static_cast<int>(Device::InternetReachability())); }, "0"},
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(Device::ApplyOverride(c.override, &error)) << c.override << ": " << error;
        EXPECT_EQ(c.read(), c.expected) << c.override;
    }
}

TEST_F(DeviceTest, BadOverridesAreRefusedWithASentence) {
    // The list covers unknown values, a size that is not numeric, a width of 0 (the form is width,
    // x, height), an offset beyond a day, an unknown name and a missing equals sign.
    for (const char* bad : {"platform=symbian", "screen=wide", "screen=0x100", "internet=maybe",
                            "now=yesterday", "utc-offset=+25:00", "colour=red", "no-equals"}) {
        std::string error;
        EXPECT_FALSE(Device::ApplyOverride(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // The refused platform entry must leave the default in place.
    EXPECT_EQ(Device::Platform(), DevicePlatform::Desktop);
}

TEST_F(DeviceTest, ClockOverrideGivesLocalAndUtcTime) {
    // 23:30 UTC is 08:30 the next day at UTC+9: local minus UTC hour is -15.
    ASSERT_TRUE(Device::ApplyOverride("now=2024-05-01T23:30:00Z"));
    // The offset moves only the local clock: 23:30 plus 9 hours is 08:30 on the 2nd, while UTC
    // stays at 23:30 on the 1st. It is kept in minutes, 9 * 60 = 540.
    ASSERT_TRUE(Device::ApplyOverride("utc-offset=+09:00"));
    const DeviceTime utc = Device::UtcNow();
    const DeviceTime local = Device::LocalNow();
    EXPECT_EQ(utc.year, 2024);
    EXPECT_EQ(utc.month, 5);
    EXPECT_EQ(utc.day, 1);
    EXPECT_EQ(utc.hour, 23);
    EXPECT_EQ(utc.minute, 30);
    EXPECT_EQ(local.day, 2);
    EXPECT_EQ(local.hour, 8);
    EXPECT_EQ(local.utcOffsetMinutes, 540);
    EXPECT_EQ(local.hour - utc.hour, -15);

    // A time given with its zone sets both.
    ASSERT_TRUE(Device::ApplyOverride("now=2024-12-31T10:00-05:30"));
    // 10:00 at five and a half hours behind UTC is 15:30 UTC. The offset becomes -(5 * 60 + 30) =
    // -330, replacing the 540 set earlier.
    EXPECT_EQ(Device::UtcNow().hour, 15);
    EXPECT_EQ(Device::UtcNow().minute, 30);
    EXPECT_EQ(Device::LocalNow().hour, 10);
    EXPECT_EQ(Device::UtcOffsetMinutes(), -330);
}

TEST_F(DeviceTest, LanguageComesFromTheLocale) {
    // Territory and encoding may be present or absent. The plain C locale counts as English, and
    // an unrecognised language gives "Unknown" rather than an empty string.
    EXPECT_EQ(Device::LanguageFromLocale("ja_JP.UTF-8"), "Japanese");
    EXPECT_EQ(Device::LanguageFromLocale("en_GB"), "English");
    EXPECT_EQ(Device::LanguageFromLocale("C.UTF-8"), "English");
    EXPECT_EQ(Device::LanguageFromLocale("xx_YY"), "Unknown");
    // LC_ALL outranks LANG and the other locale variables, so the result does not depend on the
    // machine's own settings.
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(Device::SystemLanguage(), "Japanese");
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace engine
