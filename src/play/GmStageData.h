// The chart of the stage being played, and the eleven stage charts it is chosen from.
//
// The charts are read once from the chart folder (one text file per stage, see
// ChartFile.h) and each is checked by ChartCheck; a chart that fails is logged and that
// stage stays unplayable, the others are unaffected. `Init(stage)` then copies one
// stage's chart into the class-wide current chart that the staircase builder and the
// play loop read.
//
// What the current chart holds (the same for every stage that passed the check):
//
// - `Bar`: the length of the stage in bars. A bar is 8 half-beats, so the last step of
//   every lane is at time Bar x 8 - 2 and the stage is cleared when the half-beat count
//   reaches Bar x 8 - 1.
// - `Easy`, `Normal`, `Hard`: the three lanes, each a list of rows {column, time}
//   (ChartRow). `column` is the sideways position in step widths (any sign; one column
//   is one world unit); `time` is when the step is stood on, in half-beats from the
//   start of the track, always even. Rows come in time order with at least one row at
//   every even time from the lane's first row to its last. `Lane(lv)` gives the lane of
//   a level number (0 Easy, 1 Normal, 2 Hard).
// - Easy has exactly one row per beat from (0, 0), so it is a single path; its row 1 is
//   always (1, 2) because the first hop goes right.
// - Normal and Hard have forks: two to four consecutive rows with the same time. The
//   branch that leads on to the last beat is listed first; the others are dead ends
//   that run on for a few beats and then stop, so taking them ends the run. A step
//   reaches the steps one column to either side of it one beat (2 half-beats) later.
// - Normal's row 0 has a time of at most 23 and is a fork off Easy: Easy's rows at
//   that time minus 4, minus 2 and at that time go straight, and Normal's row 0 is
//   the other step one column from Easy's row two half-beats earlier, reached by
//   turning there. Easy's row at that time is not its last.
// - Hard's row 0 comes later and is a fork off Normal: Normal has single rows at its
//   time minus 4, minus 2 and at its time; Hard's row 0 and Normal's row of the same
//   time are the two steps one column from Normal's row two half-beats earlier. In
//   stages 1 and 10 Hard is the one straight ahead, in the others the one on a turn.
//   Normal's row at that time is not its last.
// - While two lanes are in view together (from a lane's first row for 24 half-beats)
//   no step of one lies on a step of the other.
//
// Selecting a stage that is out of range (below 0 or above 10) leaves the current chart
// as it was. Selecting an unplayable stage empties it (Bar 0, no rows) and returns
// false, so that nothing is built from a chart that failed its check.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "play/ChartFile.h"
#include "play/ChartTable.h"

class GmStageData {
  public:
    // The current chart (see above).
    static int32_t Bar;
    static ChartLaneRows Easy;
    static ChartLaneRows Normal;
    static ChartLaneRows Hard;

    // The lane of a level number: 0 Easy, 1 Normal, 2 Hard.
    static const ChartLaneRows& Lane(int lv);

    // Copies stage `stageNo`'s chart into the current chart. Reads the charts from
    // DefaultChartDir() first if they have not been read yet. Returns true when the
    // current chart now holds that stage.
    static bool Init(int32_t stageNo);

    // Reads and checks all eleven charts from `chartDir`, replacing those read before.
    // Every chart that cannot be read or fails its check is logged (naming its file,
    // line and row) and left unplayable. Returns the number of playable stages.
    static int LoadCharts(const std::filesystem::path& chartDir);

    // Whether charts have been read (by LoadCharts or the first Init).
    static bool Loaded();

    // Whether stage `stageNo`'s chart was read and passed its check.
    static bool IsPlayable(int32_t stageNo);

    // The checked chart of a stage, or nullptr when the stage is unplayable or out of
    // range.
    static const Chart* StageChart(int32_t stageNo);

    // Where the charts are looked for when none is given: the folder "charts" of
    // the asset folder, like every other shipped asset (engine::Files::AssetsDir).
    static std::filesystem::path DefaultChartDir();

    // Forgets the loaded charts and empties the current chart (for tests).
    static void Reset();

  private:
    static std::array<std::optional<Chart>, kStageCount> stages_;
    static bool loaded_;
};
