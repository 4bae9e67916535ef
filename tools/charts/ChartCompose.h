// Composes the stage charts from a seed.
//
// Each lane is laid out as runs of straight climbing separated by turns. Where a turn
// falls is chosen against the music's grid (bars of 8 half-beats, grouped into phrases
// and sections per stage): Easy turns on bar lines only, at every phrase start of the
// score and after runs of one or two bars, Normal turns more often and sometimes on the
// weak beats, Hard turns most often and anywhere. Forks are added to Normal and Hard as
// dead branches that leave the way on and run for two to seven beats before they stop. Every size
// the stage must have (ChartTable.h) is met exactly, and a chart is only handed out once CheckChart
// finds nothing wrong with it; when an attempt cannot meet the sizes the composer tries again with
// the next attempt's numbers, so the result still depends on the seed alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "play/ChartFile.h"

struct ComposedChart {
    bool ok = false;
    Chart chart;
    int attempts = 0;   // attempts made, including the one that succeeded
    std::string error;  // why no chart could be made (when !ok)
};

inline constexpr uint64_t kDefaultChartSeed = 1;

// One section of a stage's piece as the charts read it from the score, in bars of the
// stage's 4/4 track: how busy the music is (0 calm, 1 moving, 2 the loudest or busiest)
// and how many bars its phrases run. A stage's sections add up to its length in bars.
struct StageSection {
    int bars;
    int energy;
    int phrase = 4;
};

// The sections of a stage (0 to 10); empty for any other number.
const std::vector<StageSection>& StageForm(int stage);

ComposedChart ComposeStage(int stage, uint64_t seed);

// The file text of a composed chart, with a header that says how it was made.
std::string ComposedChartText(int stage, const Chart& chart, uint64_t seed);

// The shape of a lane's way through (the first row of every time, which is the way on
// in a checked chart): how often and where it turns, and its forks.
struct LaneShape {
    int beats = 0;           // beats from the lane's first row to its last
    int turns = 0;           // rows where the way changes direction
    int turnsOnHalfBar = 0;  // of those, the ones on a bar or half-bar line
    int shortestRun = 0;     // beats between turns (and the lane's ends)
    int longestRun = 0;
    int forks = 0;            // times where a dead branch leaves the way on
    int deadRows = 0;         // rows off the way on
    int shortestDeadEnd = 0;  // beats a dead branch runs, counting its first step
    int longestDeadEnd = 0;
};

LaneShape MeasureLane(const ChartLaneRows& rows);
