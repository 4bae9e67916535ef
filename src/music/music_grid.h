// The arithmetic that turns a section's tempo and grid into lengths in samples. Kept
// apart from the component so the numbers can be checked on their own.
#pragma once

#include <cstdint>

#include "music/music_section.h"

struct MusicGrid {
    int32_t samplesPerUnit = 0;
    int32_t samplesPerBeat = 0;
    int32_t samplesPerBar = 0;
    double musicTimeUnit = 0.0;  // seconds, not truncated

    // A grid that the clock can divide by. A section with a tempo that is not positive
    // (or a tempo so high that a unit is shorter than a sample) has none.
    bool IsUsable() const { return samplesPerUnit > 0 && samplesPerBeat > 0 && samplesPerBar > 0; }
};

// Truncates toward zero; values beyond 32 bits (an absurdly slow tempo) saturate instead
// of being undefined, and NaN reads as 0.
int32_t TruncateToInt32(double value);

// Rounds to the nearest integer in 32-bit float, halves to even.
int32_t RoundHalfEven(float value);

// Grid lengths of a section. All zero when the tempo is not positive or the section has
// no units per beat or per bar.
MusicGrid ComputeGrid(const MusicSection& section, int32_t samplingRate);

// Samples in one bar: 60 / tempo / units per beat x (rate x units per bar), truncated.
// Computed this way (not as 16 units) so bars stay exact when a unit is not a whole
// number of samples. 0 without a usable tempo.
int32_t SamplesPerBar(const MusicSection& section, int32_t samplingRate);

// Length in samples of the section's bars up to the next section's start bar:
// 60 / tempo x whole beats x rate, truncated. 0 without a usable tempo.
int32_t SectionLengthSamples(const MusicSection& section, int32_t nextStartBar,
                             int32_t samplingRate);
