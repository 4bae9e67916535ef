#include <gtest/gtest.h>

#include "chart_test_support.h"
#include "charts/ChartCompose.h"
#include "play/ChartCheck.h"
#include "play/ChartTable.h"

namespace {

using chart_test::Describe;
using chart_test::LoadShipped;
using chart_test::ReadText;
using chart_test::ShippedCharts;

TEST(ChartCompose, DefaultSeedRebuildsTheShippedFilesExactly) {
    for (int stage = 0; stage < kStageCount; ++stage) {
        const ComposedChart composed = ComposeStage(stage, kDefaultChartSeed);
        ASSERT_TRUE(composed.ok) << stage << ": " << composed.error;
        EXPECT_EQ(ComposedChartText(stage, composed.chart, kDefaultChartSeed),
                  ReadText(ShippedCharts() / ChartFileName(stage)))
            << "stage " << stage << " differs from the shipped chart";
    }
}

TEST(ChartCompose, OtherSeedsGiveOtherChartsThatPass) {
    for (uint64_t seed : {2ull, 977ull}) {
        for (int stage = 0; stage < kStageCount; ++stage) {
            const ComposedChart composed = ComposeStage(stage, seed);
            ASSERT_TRUE(composed.ok)
                << "seed " << seed << " stage " << stage << ": " << composed.error;
            const std::vector<ChartViolation> violations = CheckChart(stage, composed.chart);
            EXPECT_TRUE(violations.empty()) << Describe(violations);
            EXPECT_NE(composed.chart.lanes, LoadShipped(stage).lanes) << seed << " " << stage;
            // The same seed twice gives the same chart.
            EXPECT_EQ(ComposeStage(stage, seed).chart.lanes, composed.chart.lanes);
        }
    }
}

TEST(ChartCompose, MeasuresTurnsRunsAndDeadEnds) {
    // The way: right 3 beats, turn at (3, 6), left 2 beats, turn at (1, 10), right 2
    // beats to the end. A dead branch leaves (2, 4) at time 6 and runs 2 beats.
    const ChartLaneRows lane = {{0, 0}, {1, 2}, {2, 4},  {3, 6},  {1, 6},
                                {2, 8}, {0, 8}, {1, 10}, {2, 12}, {3, 14}};
    const LaneShape shape = MeasureLane(lane);
    EXPECT_EQ(shape.beats, 7);
    EXPECT_EQ(shape.turns, 2);
    EXPECT_EQ(shape.turnsOnHalfBar, 0);
    EXPECT_EQ(shape.shortestRun, 2);
    EXPECT_EQ(shape.longestRun, 3);
    EXPECT_EQ(shape.forks, 1);
    EXPECT_EQ(shape.deadRows, 2);
    EXPECT_EQ(shape.shortestDeadEnd, 2);
    EXPECT_EQ(shape.longestDeadEnd, 2);
}

// What makes the shipped lanes read as composed: Easy keeps to runs of two to eight
// beats and turns on bar and half-bar lines; each harder lane turns more often and more
// off the beat; dead branches run on for a few beats.
TEST(ChartCompose, ShippedLanesGetHarderLaneByLane) {
    for (int stage = 0; stage < kStageCount; ++stage) {
        const Chart chart = LoadShipped(stage);
        const LaneShape easy = MeasureLane(chart.Easy());
        const LaneShape normal = MeasureLane(chart.Normal());
        const LaneShape hard = MeasureLane(chart.Hard());
        SCOPED_TRACE("stage " + std::to_string(stage));
        EXPECT_GE(easy.shortestRun, 2);
        EXPECT_LE(easy.longestRun, 8);
        EXPECT_GE(easy.turnsOnHalfBar * 100, easy.turns * 85);
        EXPECT_EQ(easy.forks, 0);
        const double easyRate = static_cast<double>(easy.turns) / easy.beats;
        const double normalRate = static_cast<double>(normal.turns) / normal.beats;
        const double hardRate = static_cast<double>(hard.turns) / hard.beats;
        EXPECT_GT(normalRate, easyRate);
        EXPECT_GT(hardRate, normalRate * 1.2);
        EXPECT_LT(hard.turnsOnHalfBar * normal.turns, normal.turnsOnHalfBar * hard.turns)
            << "Hard should turn off the half-bar lines more often than Normal";
        EXPECT_LE(hard.longestRun, 6);
        for (const LaneShape* forked : {&normal, &hard}) {
            EXPECT_GT(forked->forks, 0);
            EXPECT_GE(forked->deadRows, forked->forks * 2) << "dead branches average 2+ beats";
        }
    }
}

}  // namespace
