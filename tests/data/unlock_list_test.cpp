#include "data/unlock_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UnlockListTest, DecodeReadsEitherCaseAndLocksEverythingElse) {
    struct Case {
        std::string text;
        int count;
        std::vector<bool> expected;
        int open;
    };
    const std::vector<Case> cases = {
        {"true,false,TRUE", 3, {true, false, true}, 2},
        {"True,False,tRuE", 3, {true, false, true}, 2},
        // Entries that are not boolean words read as locked.
        {"yes,1,,truex,true", 5, {false, false, false, false, true}, 1},
        // Too few entries: the rest are locked.
        {"true", 4, {true, false, false, false}, 1},
        // Too many: the extra ones are ignored and not counted.
        {"true,false,true,true", 2, {true, false}, 1},
        {"", 2, {false, false}, 0},
    };
    for (const Case& c : cases) {
        int open = -1;
        EXPECT_EQ(UnlockList::Decode(c.text, c.count, &open), c.expected) << c.text;
        EXPECT_EQ(open, c.open) << c.text;
    }
}

TEST(UnlockListTest, EncodeWritesCapitalisedWordsThatDecodeBack) {
    const std::vector<bool> entries = {true, true, false, false, true, false};
    const std::string text = UnlockList::Encode(entries);
    EXPECT_EQ(text, "True,True,False,False,True,False");
    EXPECT_EQ(UnlockList::Decode(text, 6), entries);
    EXPECT_EQ(UnlockList::Decode(UnlockList::FirstValue(6, 2), 6),
              UnlockList::Decode("True,True,False,False,False,False", 6));
}

TEST(UnlockListTest, FirstValueAndLengthen) {
    EXPECT_EQ(UnlockList::FirstValue(4, 1), "true,false,false,false");
    EXPECT_EQ(UnlockList::FirstValue(3, 2), "true,true,false");

    EXPECT_EQ(UnlockList::Lengthen("true,false", 6), "true,false,false,false,false,false");
    EXPECT_EQ(UnlockList::Lengthen("True,False,True,False,True,False", 6),
              "True,False,True,False,True,False");
    EXPECT_EQ(UnlockList::Lengthen("true,true,true,true,true,true,true", 6),
              "true,true,true,true,true,true,true");
    EXPECT_EQ(UnlockList::CountEntries(""), 1);
    EXPECT_EQ(UnlockList::CountEntries("a,b,,c"), 4);
}

}  // namespace
