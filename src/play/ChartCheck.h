// The one judge of whether a chart can be played: the chart tool runs it over the files
// it writes and checks, and the game runs it over every chart it loads, so a chart that
// passes here is exactly a chart the game accepts.
//
// A stage's chart passes when
// - its length and the rows of every lane match the stage's size (ChartTable.h), and
//   each lane begins with the stage's fixed opening rows;
// - within a lane the rows are in time order, every time is even, lies from 0 to the
//   last beat (Bar x 8 - 2) and no beat in between is left without a step, and the lane
//   ends on the last beat;
// - Easy has one step per beat, starting at (0, 0) and going right first, because the
//   climber's first hop always goes right; Normal and Hard have at most four steps
//   per beat (a fork);
// - every step after a lane's first is one column to either side of a step of the same
//   lane one beat earlier, and there is a way from the first step to the last beat;
//   where a fork offers a way on and a dead end, the way on is listed first;
// - Normal begins by time 23 as a fork off Easy: Easy goes straight there, so taking
//   Normal needs a turn; Hard begins later as a fork off single Normal steps, straight
//   ahead or on a turn as the stage says;
// - no two lanes put a step on the same place while both are in view, and together the
//   lanes span exactly the stage's columns.
#pragma once

#include <string>
#include <vector>

#include "play/ChartFile.h"

struct ChartViolation {
    int stage = -1;
    int lane = -1;  // -1: the chart as a whole
    int row = -1;   // index of the row within its lane; -1: the lane as a whole
    int line = 0;   // line of the chart text the row was read from; 0 when unknown
    std::string text;

    // "stage S lane L row R: text", leaving out the parts that do not apply.
    std::string ToString() const;
};

// Every way in which `chart` fails stage `stage`'s rules (empty when it passes), in the
// order found. `stage` must be 0 to kStageCount - 1.
std::vector<ChartViolation> CheckChart(int stage, const Chart& chart);
