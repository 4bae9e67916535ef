/*
 * Turns a section's tempo and its units per beat and per bar, together with a sampling rate, into
 * lengths in samples. Each length is worked out in double from 60 / tempo and cut to 32 bits once,
 * at the end, so a bar does not inherit the fraction lost by a unit. A section without a positive
 * tempo and grid is turned away by HasTempo before anything is divided by them.
 */
#include "music/music_grid.h"

#include <cmath>
#include <limits>

namespace {

bool HasTempo(const MusicSection& section) {
    // Written as "not greater than" so that NaN counts as no tempo too.
    return section.Tempo > 0.0 && section.UnitPerBeat > 0 && section.UnitPerBar > 0;
}

}  // namespace

int32_t TruncateToInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    if (value >= kMax) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= kMin) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // rint follows the default rounding mode, which is to nearest with ties to even.
    return TruncateToInt32(static_cast<double>(std::rint(value)));
}

int32_t SamplesPerBar(const MusicSection& section, int32_t samplingRate) {
    if (!HasTempo(section)) {
        return 0;
    }
    const int64_t samplesInBarUnits = int64_t{samplingRate} * section.UnitPerBar;
    return TruncateToInt32(60.0 / section.Tempo / section.UnitPerBeat *
                           static_cast<double>(samplesInBarUnits));
}

MusicGrid ComputeGrid(const MusicSection& section, int32_t samplingRate) {
    MusicGrid grid;
    if (!HasTempo(section) || samplingRate <= 0) {
        return grid;
    }
    grid.samplesPerUnit =
        TruncateToInt32(60.0 / section.Tempo / section.UnitPerBeat * samplingRate);
    grid.samplesPerBeat = TruncateToInt32(60.0 / section.Tempo * samplingRate);
    // Not 16 x samplesPerUnit: at tempo 120, 4 units per beat and 44100 Hz a unit is 5512.5, cut
    // to 5512, while a bar of 16 units is 88200 and not 88192.
    grid.samplesPerBar = SamplesPerBar(section, samplingRate);
    grid.musicTimeUnit = static_cast<double>(grid.samplesPerUnit) / samplingRate;
    return grid;
}

int32_t SectionLengthSamples(const MusicSection& section, int32_t nextStartBar,
                             int32_t samplingRate) {
    if (!HasTempo(section)) {
        return 0;
    }
    // The division drops a part of a beat: one bar of 7 units at 4 per beat counts as 1 beat, two
    // such bars as 3.
    const int64_t beats = int64_t{section.UnitPerBar} * (int64_t{nextStartBar} - section.StartBar) /
                          section.UnitPerBeat;
    return TruncateToInt32(60.0 / section.Tempo * static_cast<double>(beats) * samplingRate);
}
