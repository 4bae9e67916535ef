/*
 * Breaks shipped charts one rule at a time and requires CheckChart to report the break at the
 * right lane and row. The table of cases pairs an edit with the expected text; the loop over it
 * loads a fresh chart, applies the edit, runs the check and searches the result. Since the
 * unedited charts must pass with no violation, a report there comes from the edit. Other tests
 * cover the wording of a violation, empty charts and numbers at the 32-bit limits. Times go up by
 * two for each beat.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "chart_test_support.h"
#include "play/ChartCheck.h"
#include "play/ChartTable.h"
#include "play/chart_text.h"

namespace {

using chart_test::Describe;
using chart_test::HasViolation;
using chart_test::LoadShipped;

// The index of the first row of `lane` at `time`.
int RowAt(const Chart& chart, int lane, int time) {
    const ChartLaneRows& rows = chart.lanes[lane];
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].time == time)
            return static_cast<int>(i);
    }
    // Fails the test without stopping it; the 0 lets the caller go on and needs a lane with at
    // least one row.
    ADD_FAILURE() << "no row at time " << time;
    return 0;
}

TEST(ChartCheck, ShippedChartsPass) {
    for (int stage = 0; stage < kStageCount; ++stage) {
        const std::vector<ChartViolation> violations = CheckChart(stage, LoadShipped(stage));
        EXPECT_TRUE(violations.empty()) << Describe(violations);
    }
}

TEST(ChartCheck, ViolationsNameStageLaneAndRow) {
    ChartViolation v;
    v.stage = 4;
    v.lane = kLaneHard;
    v.row = 17;
    v.text = "oops";
    EXPECT_EQ(v.ToString(), "stage 4 lane Hard row 17: oops");
    // -1 means no row or no lane, and that part drops out of the text.
    v.row = -1;
    EXPECT_EQ(v.ToString(), "stage 4 lane Hard: oops");
    v.lane = -1;
    EXPECT_EQ(v.ToString(), "stage 4: oops");
}

// Each case breaks one rule in a shipped chart; the check must name that rule at the
// lane and row where it was broken. `Break` returns the row to be named (-1 for a lane
// or the chart as a whole).
struct BrokenCase {
    const char* name;
    int stage;
    int lane;
    std::function<int(Chart&)> Break;
    // A part of the expected message, not all of it: a case passes if the lane, row and this text
    // match one violation.
    std::string text;
};

std::string Num(int n) {
    return std::to_string(n);
}

// Figures in the texts come from the chart files as shipped.
std::vector<BrokenCase> BrokenCases() {
    const chart_text::ChartText stage0 = chart_text::Read(0);
    const chart_text::ChartText stage2 = chart_text::Read(2);
    const chart_text::ChartText stage3 = chart_text::Read(3);
    // The first time past the chart. last3 is one less, the last even time: a Bar of 10 would give
    // 79 and 78.
    const int end0 = stage0.EndCount();
    const int last3 = stage3.bar * 8 - 2;
    return {
        {"time at Bar x 8 - 1", 0, kLaneHard,
         [end0](Chart& c) {
             c.lanes[kLaneHard].back().time = end0;
             return static_cast<int>(c.lanes[kLaneHard].size()) - 1;
         },
         "at or beyond Bar x 8 - 1 = " + Num(end0)},
        {"lane not ending on the last beat", 3, kLaneNormal,
         [last3](Chart& c) {
             // More than one row may share the last beat, so all of them go; the lane's new last
             // row is the one named.
             ChartLaneRows& rows = c.lanes[kLaneNormal];
             while (rows.back().time == last3) rows.pop_back();
             return static_cast<int>(rows.size()) - 1;
         },
         "not on the last beat " + Num(last3)},
        {"missing row", 0, kLaneEasy,
         [](Chart& c) {
             // The gap is named by the index that the missing row had, now held by the row after
             // it.
             c.lanes[kLaneEasy].erase(c.lanes[kLaneEasy].begin() + 50);
             return 50;
         },
         "no row at time " + Num(stage0.lanes[0][50].time)},
        {"row count", 0, kLaneEasy,
         [](Chart& c) {
             c.lanes[kLaneEasy].erase(c.lanes[kLaneEasy].begin() + 50);
             return -1;
         },
         Num(static_cast<int>(stage0.lanes[0].size()) - 1) + " rows, expected " +
             Num(static_cast<int>(stage0.lanes[0].size()))},
        {"odd time", 5, kLaneNormal,
         [](Chart& c) {
             c.lanes[kLaneNormal][40].time += 1;
             return 40;
         },
         "is odd"},
        {"rows out of order", 6, kLaneEasy,
         [](Chart& c) {
             std::swap(c.lanes[kLaneEasy][60], c.lanes[kLaneEasy][61]);
             return 61;
         },
         "rows must be in time order"},
        {"two Easy rows at one time", 2, kLaneEasy,
         [](Chart& c) {
             ChartLaneRows& rows = c.lanes[kLaneEasy];
             // Two columns to the right, so it's a different step at the same time and not a
             // repeat.
             rows.insert(rows.begin() + 31, ChartRow{rows[30].column + 2, rows[30].time});
             return 31;
         },
         "a second row at time " + Num(stage2.lanes[0][30].time)},
        {"five rows at one time", 9, kLaneNormal,
         [](Chart& c) {
             ChartLaneRows& rows = c.lanes[kLaneNormal];
             const int at = RowAt(c, kLaneNormal, 200);
             int extra = 0;
             // Adds four rows in columns not yet used at time 200, so none is a repeat; with the
             // one found there are at least five. They go in right after the first row, which
             // keeps the lane in time order.
             for (int column = -8; extra < 4; column += 2) {
                 if (std::none_of(rows.begin(), rows.end(), [&](const ChartRow& r) {
                         return r.time == 200 && r.column == column;
                     })) {
                     rows.insert(rows.begin() + at + 1, ChartRow{column, 200});
                     ++extra;
                 }
             }
             return at + 4;  // the fifth row of the time
         },
         "more than four rows at time 200"},
        {"step repeated", 7, kLaneNormal,
         [](Chart& c) {
             ChartLaneRows& rows = c.lanes[kLaneNormal];
             rows.insert(rows.begin() + 101, rows[100]);
             return 101;
         },
         "is already row 100"},
        {"unreachable step", 8, kLaneHard,
         [](Chart& c) {
             ChartLaneRows& rows = c.lanes[kLaneHard];
             const int at = RowAt(c, kLaneHard, 300);
             // Reaching a row takes one in the next column a beat earlier; 20 columns away there's
             // none.
             rows[at].column += 20;
             return at;
         },
         "cannot be reached"},
        {"no way to the end", 4, kLaneHard,
         [](Chart& c) {
             for (ChartRow& row : c.lanes[kLaneHard]) {
                 // Shifts every row of the time, since one left in place could still carry the way
                 // across.
                 if (row.time == 342)
                     row.column += 4;
             }
             return -1;
         },
         "no way from the first step to the last beat"},
        {"dead end listed first", 0, kLaneNormal,
         [](Chart& c) {
             // The dead end (1, 30) moves up to row 10 and (3, 30) down to row 11, which is named
             // as the late one. The next case makes the same swap and expects row 10, where the
             // stage wants (3, 30).
             std::swap(c.lanes[kLaneNormal][10], c.lanes[kLaneNormal][11]);
             return 11;
         },
         "listed after the dead end (1, 30)"},
        {"opening rows", 0, kLaneNormal,
         [](Chart& c) {
             std::swap(c.lanes[kLaneNormal][10], c.lanes[kLaneNormal][11]);
             return 10;
         },
         "this stage opens with (3, 30)"},
        {"column outside the stage", 1, kLaneEasy,
         [](Chart& c) {
             c.lanes[kLaneEasy][2].column = -5;
             return 2;
         },
         "column -5 is outside -4 to 10"},
        {"edge column never used", 1, -1,
         [](Chart& c) {
             for (ChartLaneRows& rows : c.lanes) {
                 // Taken out of every lane, since a single use anywhere would satisfy the rule.
                 std::erase_if(rows, [](const ChartRow& r) { return r.column == 10; });
             }
             return -1;
         },
         "column 10 is never used"},
        {"wrong length", 0, -1,
         [](Chart& c) {
             c.Bar += 1;
             return -1;
         },
         "Bar is " + Num(stage0.bar + 1) + ", expected " + Num(stage0.bar)},
        {"first hop to the left", 1, kLaneEasy,
         [](Chart& c) {
             // One column in one beat is a hop of the right length; just its direction is wrong.
             c.lanes[kLaneEasy][1] = {-1, 2};
             return 1;
         },
         "the first hop always goes one column right"},
        {"Normal not beside Easy", 0, kLaneNormal,
         [](Chart& c) {
             // Three columns from Easy's 4 instead of one. The next case uses (5, 10), which is
             // one column away but taken by Easy itself.
             c.lanes[kLaneNormal][0] = {7, 10};
             return 0;
         },
         "is not one column from Easy's (4, 8)"},
        {"Normal on Easy's step", 0, kLaneNormal,
         [](Chart& c) {
             c.lanes[kLaneNormal][0] = {5, 10};
             return 0;
         },
         "lies on Easy's own step"},
        {"Normal too late", 0, kLaneNormal,
         [](Chart& c) {
             // The first even time past the limit, so the rule on odd times stays out of it.
             c.lanes[kLaneNormal][0].time = 24;
             return 0;
         },
         "must start by time 23"},
        {"Easy turning where Normal branches off", 2, kLaneEasy,
         [](Chart& c) {
             // Normal starts at (3, 14); Easy turns at (2, 12) and comes back to (1, 14),
             // so Normal's first step is the way straight on.
             ChartLaneRows& rows = c.lanes[kLaneEasy];
             const ChartRow turning[] = {{2, 4}, {1, 6}, {0, 8}, {1, 10}, {2, 12}, {1, 14}};
             // Fills rows 2 to 7; the turn (2, 12) lands on row 6, with columns 1, 2, 1 around it.
             for (int i = 0; i < 6; ++i) rows[2 + i] = turning[i];
             return 6;
         },
         "Easy must go straight where Normal branches off"},
        {"Hard straight on where it must turn", 0, kLaneHard,
         [](Chart& c) {
             // Edits Normal but breaks Hard: coming from -2 to -1, Normal now moves right, so
             // Hard's first step on to column 0 continues that way.
             c.lanes[kLaneNormal][RowAt(c, kLaneNormal, 92)].column = -2;
             return 0;
         },
         "is the way straight on from Normal's (-1, 94); in this stage Hard is the turn"},
        {"Hard fork off a Normal fork", 0, kLaneNormal,
         [](Chart& c) {
             ChartLaneRows& rows = c.lanes[kLaneNormal];
             const int at = RowAt(c, kLaneNormal, 94);
             rows.insert(rows.begin() + at + 1, ChartRow{-3, 94});
             return at;
         },
         "2 rows at time 94"},
        {"step the Hard fork hangs on missing", 0, kLaneNormal,
         [](Chart& c) {
             // Moves the step away rather than erasing it, so the lane keeps its row count.
             c.lanes[kLaneNormal][RowAt(c, kLaneNormal, 96)].column = -4;
             return -1;
         },
         "the step (-2, 96) that this stage needs is missing"},
        {"lanes on the same step while in view", 0, kLaneNormal,
         [](Chart& c) {
             c.lanes[kLaneNormal][1] = {6, 12};  // Easy's step at time 12
             return 1;
         },
         "lies on a step of Easy while both lanes are in view"},
    };
}

TEST(ChartCheck, NamesTheBrokenRule) {
    for (const BrokenCase& c : BrokenCases()) {
        Chart chart = LoadShipped(c.stage);
        const int row = c.Break(chart);
        const std::vector<ChartViolation> violations = CheckChart(c.stage, chart);
        // Looks for the one violation and accepts others beside it, as an edit can break several
        // rules at once.
        EXPECT_TRUE(HasViolation(violations, c.lane, row, c.text))
            << c.name << ": expected lane " << c.lane << " row " << row << " \"" << c.text
            << "\", got\n"
            << Describe(violations);
        for (const ChartViolation& v : violations) EXPECT_EQ(v.stage, c.stage) << c.name;
    }
}

TEST(ChartCheck, EmptyOrHugeChartsAreReportedNotFatal) {
    Chart empty;
    const std::vector<ChartViolation> none = CheckChart(0, empty);
    const chart_text::ChartText shipped = chart_text::Read(0);
    EXPECT_TRUE(HasViolation(none, -1, -1, "Bar is 0, expected " + Num(shipped.bar)))
        << Describe(none);
    EXPECT_TRUE(HasViolation(none, kLaneHard, -1,
                             "0 rows, expected " + Num(static_cast<int>(shipped.lanes[2].size()))))
        << Describe(none);

    Chart huge = LoadShipped(0);
    // Bar x 8 no longer fits in 32 bits, and neither does the beat after the row's time.
    huge.Bar = 2147483647;
    huge.lanes[kLaneEasy][5].time = 2147483647;
    const std::vector<ChartViolation> v = CheckChart(0, huge);
    EXPECT_TRUE(HasViolation(v, -1, -1, "Bar is 2147483647")) << Describe(v);
}

// Times and columns anywhere in 32 bits are read; the rules that step one beat back or
// compare two sideways moves must not overflow on them (UBSan stops the test if they do).
TEST(ChartCheck, RowsNearTheIntegerLimitsAreReported) {
    // A row at the earliest time: the beat before it lies below the 32-bit range.
    const ChartParseResult early =
        ParseChartText("Bar 1\nEasy\n0 0\n0 -2147483648\nNormal\nHard\n");
    ASSERT_TRUE(early.chart) << early.error;
    // The time in the text is the true value, two below -2147483648, not one wrapped round to a
    // positive number.
    EXPECT_TRUE(HasViolation(CheckChart(0, *early.chart), kLaneEasy, 1,
                             "(0, -2147483648) has no step one column to either side at time "
                             "-2147483650"));

    // Easy from the rightmost column to -2 and back: two moves of 2^31 + 1, opposite.
    const ChartParseResult wide =
        ParseChartText("Bar 2\nEasy\n2147483647 0\n-2 2\n2147483647 4\nNormal\n-1 4\nHard\n");
    ASSERT_TRUE(wide.chart) << wide.error;
    EXPECT_TRUE(HasViolation(CheckChart(0, *wide.chart), kLaneEasy, 1, "Easy turns at (-2, 2)"));

    // Hard forking off a Normal that came from the rightmost column: Normal moves by
    // -2^31 - 1, Hard by +1, so Hard is the turn.
    const ChartParseResult fork =
        ParseChartText("Bar 3\nEasy\n0 0\nNormal\n2147483647 10\n-2 12\n5 14\nHard\n-1 14\n");
    ASSERT_TRUE(fork.chart) << fork.error;
    for (int stage = 0; stage < kStageCount; ++stage) {
        const std::vector<ChartViolation> v = CheckChart(stage, *fork.chart);
        // In 32 bits -2 - 2147483647 would wrap to +2147483647, and Normal would seem to move
        // right like Hard. The report is due exactly in the stages with hardStraight set; in the
        // others a turn is what the stage wants.
        EXPECT_EQ(HasViolation(v, kLaneHard, 0, "(-1, 14) needs a turn from Normal's (-2, 12)"),
                  ChartSizeOf(stage).hardStraight)
            << "stage " << stage << "\n"
            << Describe(v);
        EXPECT_FALSE(HasViolation(v, kLaneHard, 0, "is the way straight on")) << Describe(v);
    }
}

}  // namespace
