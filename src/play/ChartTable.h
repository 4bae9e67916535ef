// What every stage's chart must measure up to: its length in bars, the rows of each
// lane, where the Normal and Hard lanes begin, the columns it spans and the opening
// rows that are fixed for a stage. The music of each stage is arranged to the same
// lengths, so these numbers are shared with it and never change with the content.
#pragma once

#include <cstdint>
#include <span>

#include "play/ChartFile.h"

inline constexpr int kStageCount = 11;

struct ChartSize {
    int32_t bar = 0;
    int32_t rows[kLaneCount] = {};  // Easy, Normal, Hard
    ChartRow normalStart;           // the first row of Normal
    ChartRow hardStart;             // the first row of Hard
    int32_t minColumn = 0;          // the leftmost and rightmost column any lane uses
    int32_t maxColumn = 0;
    // Whether the Hard lane is the branch straight ahead at its fork (otherwise taking
    // it needs a turn).
    bool hardStraight = false;
    // Rows each lane must begin with (empty when the stage fixes none beyond the
    // starts above).
    std::span<const ChartRow> opening[kLaneCount];
    // Further rows each lane must contain somewhere (the steps a later fork hangs on).
    std::span<const ChartRow> required[kLaneCount];

    int32_t LastTime() const { return bar * 8 - 2; }
};

// The size of a stage's chart; `stage` must be 0 to kStageCount - 1.
const ChartSize& ChartSizeOf(int stage);
