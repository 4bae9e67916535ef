// The position type and the section record: normalisation, stepping, ordering and
// their text forms.
#include "music/timing.h"

#include <gtest/gtest.h>

#include <string>

#include "music/clip_type.h"
#include "music/music_section.h"

namespace {

// The grid the play scene uses: 4 units per beat, 16 per bar.
const MusicSection kGrid(0, 4, 16, 120.0);

struct FixCase {
    Timing in;
    Timing out;
};

TEST(TimingTest, FixNormalisesAgainstTheGrid) {
    const FixCase cases[] = {
        {{0, 0, -1}, {0, 0, -1}},  // before the first unit stays as it is
        {{1, 4, 0}, {2, 0, 0}},    // beat overflow carries into the bar
        {{0, 0, 4}, {0, 1, 0}},    {{0, 0, 17}, {1, 0, 1}},
        {{0, 3, 3}, {0, 3, 3}},    {{2, -1, 0}, {1, 3, 0}},  // borrowing from the bar
        {{0, 0, -5}, {0, -1, -1}},  // truncation toward zero keeps negatives in front
        {{0, 0, -16}, {-1, 0, 0}},
    };
    for (const FixCase& c : cases) {
        Timing t = c.in;
        t.Fix(kGrid);
        EXPECT_EQ(t, c.out) << "Fix(" << c.in << ")";
    }
}

TEST(TimingTest, FixFollowsTheSectionsGrid) {
    const MusicSection waltz(0, 2, 6, 90.0);  // 3 beats of 2 units
    Timing t(0, 0, 7);
    t.Fix(waltz);
    EXPECT_EQ(t, Timing(1, 0, 1));
}

TEST(TimingTest, FixWithoutGridLeavesFieldsAlone) {
    MusicSection broken(0, 0, 0, 120.0);
    Timing t(1, 5, 9);
    t.Fix(broken);
    EXPECT_EQ(t, Timing(1, 5, 9));
}

TEST(TimingTest, SteppingCarriesAndBorrows) {
    Timing t(0, 0, 0);
    t.Decrement(kGrid);
    EXPECT_EQ(t, Timing(0, 0, -1));
    t.Increment(kGrid);
    EXPECT_EQ(t, Timing(0, 0, 0));

    Timing endOfBar(0, 3, 3);
    endOfBar.Increment(kGrid);
    EXPECT_EQ(endOfBar, Timing(1, 0, 0));
    endOfBar.Decrement(kGrid);
    EXPECT_EQ(endOfBar, Timing(0, 3, 3));

    Timing lastBeat(4, 3, 2);
    lastBeat.IncrementBeat(kGrid);
    EXPECT_EQ(lastBeat, Timing(5, 0, 2));
}

TEST(TimingTest, AddAndSubtractNormalise) {
    Timing t(1, 3, 2);
    t.Add(Timing(0, 1, 3), kGrid);
    EXPECT_EQ(t, Timing(2, 1, 1));
    t.Subtract(Timing(0, 2, 0), kGrid);
    EXPECT_EQ(t, Timing(1, 3, 1));
}

TEST(TimingTest, MusicalTimeCountsUnitsFromTrackStart) {
    EXPECT_EQ(Timing(3, 1, 2).GetMusicalTime(kGrid), 3 * 16 + 4 + 2);
    EXPECT_EQ(Timing(0, 0, -1).GetMusicalTime(kGrid), -1);
    const MusicSection waltz(0, 2, 6, 90.0);
    EXPECT_EQ(Timing(2, 1, 1).GetMusicalTime(waltz), 15);
}

TEST(TimingTest, ComparisonIsLexicographic) {
    struct Case {
        Timing a, b;
        int compare;
    };
    const Case cases[] = {
        {{1, 3, 3}, {2, 0, 0}, -1},                             // bar first
        {{2, 0, 0}, {1, 3, 3}, 1},  {{1, 2, 0}, {1, 1, 3}, 1},  // then beat
        {{1, 1, 2}, {1, 1, 3}, -1},                             // then unit
        {{1, 1, 3}, {1, 1, 3}, 0},  {{0, 0, -1}, {0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.ToString() + " vs " + c.b.ToString());
        EXPECT_EQ(c.a.CompareTo(c.b), c.compare);
        EXPECT_EQ(c.a > c.b, c.compare > 0);
        EXPECT_EQ(c.a < c.b, c.compare < 0);
        EXPECT_EQ(c.a >= c.b, c.compare >= 0);
        EXPECT_EQ(c.a <= c.b, c.compare <= 0);
        EXPECT_EQ(c.a.Equals(c.b), c.compare == 0);
    }
}

TEST(TimingTest, EqualsAgainstOtherObjects) {
    const Timing t(1, 2, 3);
    const Timing same(1, 2, 3);
    EXPECT_TRUE(t.Equals(&t));
    EXPECT_TRUE(t.Equals(&same));
    EXPECT_FALSE(t.Equals(static_cast<const Timing*>(nullptr)));
    EXPECT_FALSE(t.Equals(std::string("1 2 3")));
    EXPECT_FALSE(t.Equals(123));

    // A pointer to a position that can be changed is still a position, not another type.
    Timing live(1, 2, 3);
    Timing other(1, 2, 3);
    Timing later(1, 2, 4);
    Timing* const missing = nullptr;
    EXPECT_TRUE(live.Equals(&live));
    EXPECT_TRUE(live.Equals(&other));
    EXPECT_FALSE(live.Equals(&later));
    EXPECT_FALSE(live.Equals(missing));
}

TEST(TimingTest, ConstructionAndSetting) {
    Timing empty;
    EXPECT_EQ(empty, Timing(0, 0, 0));
    Timing t(4, 2, 1);
    Timing copy(t);
    EXPECT_EQ(copy, t);
    copy.Init();
    EXPECT_EQ(copy, Timing(0, 0, 0));
    copy.Copy(t);
    EXPECT_EQ(copy, Timing(4, 2, 1));
    copy.Set(7, 0, 3);
    EXPECT_EQ(copy, Timing(7, 0, 3));
}

TEST(TimingTest, TextForms) {
    EXPECT_EQ(Timing(3, 1, 2).ToString(), "3 1 2");
    EXPECT_EQ(Timing(0, 0, -1).ToString(), "0 0 -1");
    EXPECT_EQ(Timing(-12, 0, 0).ToString(), "-12 0 0");

    MusicSection intro(3, 4, 16, 120.0);
    intro.Name = "Intro";
    EXPECT_EQ(intro.ToString(), "\"Intro\" StartBar:3, Tempo:120");
    MusicSection odd(0, 4, 16, 97.5);
    EXPECT_EQ(odd.ToString(), "\"\" StartBar:0, Tempo:97.5");

    EXPECT_EQ(ToString(ClipType::None), "None");
    EXPECT_EQ(ToString(ClipType::Loop), "Loop");
    EXPECT_EQ(ToString(ClipType::Through), "Through");
    EXPECT_EQ(ToString(ClipType::End), "End");
    EXPECT_EQ(ToString(static_cast<ClipType>(9)), "9");
    EXPECT_EQ(ToString(SyncType::NextBeat), "NextBeat");
    EXPECT_EQ(ToString(SyncType::Next2Beat), "Next2Beat");
    EXPECT_EQ(ToString(SyncType::NextBar), "NextBar");
    EXPECT_EQ(ToString(SyncType::Next2Bar), "Next2Bar");
    EXPECT_EQ(ToString(SyncType::Next4Bar), "Next4Bar");
    EXPECT_EQ(ToString(SyncType::Next8Bar), "Next8Bar");
    EXPECT_EQ(ToString(SyncType::SectionEnd), "SectionEnd");
}

TEST(TimingTest, EnumValuesAreStable) {
    EXPECT_EQ(static_cast<int>(ClipType::Loop), 1);
    EXPECT_EQ(static_cast<int>(ClipType::End), 3);
    EXPECT_EQ(static_cast<int>(SyncType::Next8Bar), 5);
    EXPECT_EQ(static_cast<int>(SyncType::SectionEnd), 6);
}

TEST(TimingTest, SectionConstructionSetsGridAndDefaults) {
    const MusicSection s(5, 3, 12, 140.0);
    EXPECT_EQ(s.StartBar, 5);
    EXPECT_EQ(s.UnitPerBeat, 3);
    EXPECT_EQ(s.UnitPerBar, 12);
    EXPECT_DOUBLE_EQ(s.Tempo, 140.0);
    EXPECT_EQ(s.StartTimeSamples, 0);
    EXPECT_EQ(s.LoopType, ClipType::None);
    EXPECT_TRUE(s.Name.empty());
}

}  // namespace
