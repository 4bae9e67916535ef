// Grid lengths in samples from a section's tempo and grid.
#include "music/music_grid.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(MusicGridTest, LengthsFromTempo) {
    struct Case {
        double tempo;
        int32_t unitPerBeat, unitPerBar, rate;
        int32_t unit, beat, bar;
    };
    const Case cases[] = {
        // A unit is not a whole number of samples at 120 BPM: 4 units are 22048, a beat
        // 22050, a bar 88200, so bars stay exact.
        {120.0, 4, 16, 44100, 5512, 22050, 88200},
        {120.0, 4, 16, 48000, 6000, 24000, 96000},
        {90.0, 2, 6, 44100, 14700, 29400, 88200},
        {133.0, 4, 16, 44100, 4973, 19894, 79578},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        const MusicSection s(0, c.unitPerBeat, c.unitPerBar, c.tempo);
        const MusicGrid g = ComputeGrid(s, c.rate);
        EXPECT_EQ(g.samplesPerUnit, c.unit);
        EXPECT_EQ(g.samplesPerBeat, c.beat);
        EXPECT_EQ(g.samplesPerBar, c.bar);
        EXPECT_DOUBLE_EQ(g.musicTimeUnit, static_cast<double>(c.unit) / c.rate);
        EXPECT_TRUE(g.IsUsable());
    }
}

TEST(MusicGridTest, NoGridWithoutPositiveTempo) {
    const double tempos[] = {0.0, -60.0, std::numeric_limits<double>::quiet_NaN()};
    for (double tempo : tempos) {
        const MusicGrid g = ComputeGrid(MusicSection(0, 4, 16, tempo), 44100);
        EXPECT_EQ(g.samplesPerUnit, 0);
        EXPECT_EQ(g.samplesPerBeat, 0);
        EXPECT_EQ(g.samplesPerBar, 0);
        EXPECT_EQ(g.musicTimeUnit, 0.0);
        EXPECT_FALSE(g.IsUsable());
    }
    EXPECT_FALSE(ComputeGrid(MusicSection(0, 0, 16, 120.0), 44100).IsUsable());
    // A unit shorter than one sample cannot be divided by either.
    EXPECT_FALSE(ComputeGrid(MusicSection(0, 4, 16, 1e9), 44100).IsUsable());
}

TEST(MusicGridTest, SectionLengthInWholeBeats) {
    const MusicSection s(2, 4, 16, 120.0);
    EXPECT_EQ(SectionLengthSamples(s, 6, 44100), 4 * 88200);
    // 3 units per beat, 8 per bar: 2 bars are 16 units, 5 whole beats.
    const MusicSection odd(0, 3, 8, 120.0);
    EXPECT_EQ(SectionLengthSamples(odd, 2, 44100), 5 * 22050);
    EXPECT_EQ(SectionLengthSamples(MusicSection(0, 4, 16, 0.0), 4, 44100), 0);
}

TEST(MusicGridTest, RoundingAndTruncation) {
    EXPECT_EQ(RoundHalfEven(2.5f), 2);
    EXPECT_EQ(RoundHalfEven(3.5f), 4);
    EXPECT_EQ(RoundHalfEven(-2.5f), -2);
    EXPECT_EQ(RoundHalfEven(2.4f), 2);
    EXPECT_EQ(RoundHalfEven(2.6f), 3);
    EXPECT_EQ(TruncateToInt32(-1.9), -1);
    EXPECT_EQ(TruncateToInt32(1e20), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(TruncateToInt32(-1e20), std::numeric_limits<int32_t>::min());
}

}  // namespace
