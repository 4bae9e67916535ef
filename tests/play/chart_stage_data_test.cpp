/*
 * Checks how stage charts are loaded into the static state of GmStageData and how Init selects one
 * of them. Loading reads a folder and counts the playable stages; Init then fills Bar and the
 * three lanes for one stage, and the tests compare these with the size table, with fixed rows or
 * with an independent reader. Because that state outlives a test, each one starts and ends with a
 * Reset. The loading tests work on scratch folders, where charts can be broken without touching
 * the shipped ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "chart_test_support.h"
#include "platform/system/files.h"
#include "platform/system/log.h"
#include "play/ChartTable.h"
#include "play/GmStageData.h"
#include "play/chart_text.h"

namespace {

using chart_test::ReadText;
using chart_test::ReplaceLine;
using chart_test::ScratchDir;
using chart_test::ShippedCharts;
using chart_test::WriteText;

// Gives each test the full set of shipped charts, loaded but with no stage selected yet.
class GmStageDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GmStageData::Reset();
        // Naming the folder here keeps these tests independent of the search for a default chart
        // folder.
        ASSERT_EQ(GmStageData::LoadCharts(ShippedCharts()), kStageCount);
    }
    void TearDown() override { GmStageData::Reset(); }
};

TEST_F(GmStageDataTest, EveryStageSelectsItsChart) {
    for (int stage = 0; stage < kStageCount; ++stage) {
        const ChartSize& size = ChartSizeOf(stage);
        ASSERT_TRUE(GmStageData::Init(stage)) << stage;
        EXPECT_EQ(GmStageData::Bar, size.bar) << stage;
        EXPECT_EQ(GmStageData::Easy.size(), static_cast<size_t>(size.rows[kLaneEasy])) << stage;
        EXPECT_EQ(GmStageData::Normal.size(), static_cast<size_t>(size.rows[kLaneNormal])) << stage;
        EXPECT_EQ(GmStageData::Hard.size(), static_cast<size_t>(size.rows[kLaneHard])) << stage;
        EXPECT_EQ(GmStageData::Normal.front(), size.normalStart) << stage;
        EXPECT_EQ(GmStageData::Hard.front(), size.hardStart) << stage;
        // Addresses are compared, not contents: Lane must hand out the selected lists themselves,
        // so a copy with equal rows would fail.
        EXPECT_EQ(&GmStageData::Lane(1), &GmStageData::Normal);
        EXPECT_EQ(&GmStageData::Lane(2), &GmStageData::Hard);
        EXPECT_EQ(&GmStageData::Lane(0), &GmStageData::Easy);
    }
}

TEST_F(GmStageDataTest, StageZeroOpensWithItsFixedRows) {
    ASSERT_TRUE(GmStageData::Init(0));
    EXPECT_EQ(GmStageData::Bar, 33);
    // Taking the first 12 rows relies on the lane being at least that long; stage 0 has 132 Easy
    // rows.
    const ChartLaneRows easy(GmStageData::Easy.begin(), GmStageData::Easy.begin() + 12);
    EXPECT_EQ(easy, (ChartLaneRows{{0, 0},
                                   {1, 2},
                                   {2, 4},
                                   {3, 6},
                                   {4, 8},
                                   {5, 10},
                                   {6, 12},
                                   {7, 14},
                                   {8, 16},
                                   {7, 18},
                                   {6, 20},
                                   {5, 22}}));
    // The fork opens after (2, 28): one arm goes on through (3, 30), (4, 32), (3, 34) and (2, 36)
    // to (1, 38), the other through (1, 30), (0, 32) and (-1, 34) to (-2, 36). Rows of both arms
    // alternate because the lane is ordered by time.
    const ChartLaneRows normal(GmStageData::Normal.begin(), GmStageData::Normal.begin() + 19);
    EXPECT_EQ(normal, (ChartLaneRows{{3, 10},
                                     {2, 12},
                                     {1, 14},
                                     {0, 16},
                                     {1, 18},
                                     {2, 20},
                                     {3, 22},
                                     {4, 24},
                                     {3, 26},
                                     {2, 28},
                                     {3, 30},
                                     {1, 30},
                                     {4, 32},
                                     {0, 32},
                                     {3, 34},
                                     {-1, 34},
                                     {2, 36},
                                     {-2, 36},
                                     {1, 38}}));
    const ChartLaneRows hard(GmStageData::Hard.begin(), GmStageData::Hard.begin() + 4);
    EXPECT_EQ(hard, (ChartLaneRows{{0, 96}, {1, 98}, {2, 100}, {1, 102}}));
    // The Hard fork hangs on Normal's (-1, 94); Normal's own step beside Hard's first is
    // (-2, 96). The dead branch of the fork at 30 has nothing within one column at 38.
    auto has = [](const ChartLaneRows& rows, ChartRow row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
    EXPECT_TRUE(has(GmStageData::Normal, {-1, 94}));
    EXPECT_TRUE(has(GmStageData::Normal, {-2, 96}));
    // The dead arm ends at (-2, 36), so the only steps that could carry it on would be columns -1
    // and -3 one beat later.
    EXPECT_FALSE(has(GmStageData::Normal, {-1, 38}));
    EXPECT_FALSE(has(GmStageData::Normal, {-3, 38}));
}

TEST_F(GmStageDataTest, OutOfRangeStageKeepsTheSelection) {
    // The expected figures come from the file through a separate reader, not from GmStageData
    // after Init, so a wrong selection cannot confirm itself.
    const chart_text::ChartText stage0 = chart_text::Read(0);
    ASSERT_TRUE(GmStageData::Init(0));
    // Stages run from 0 to 10, so 11 is the first number past the end and -1 the last before the
    // start.
    for (int stage : {11, -1, 1000}) {
        EXPECT_FALSE(GmStageData::Init(stage));
        EXPECT_EQ(GmStageData::Bar, stage0.bar);
        EXPECT_EQ(GmStageData::Easy.size(), stage0.lanes[0].size());
        EXPECT_EQ(GmStageData::Normal.size(), stage0.lanes[1].size());
        EXPECT_EQ(GmStageData::Hard.size(), stage0.lanes[2].size());
    }
}

// Four charts are broken in different ways in a copied folder, and one load must report each of
// them and still leave the other seven playable.
TEST(GmStageDataLoading, BrokenChartsAreLoggedAndUnplayable) {
    GmStageData::Reset();
    ScratchDir dir;
    dir.CopyShipped();
    // Stage 3: a time at Bar x 8 - 1 on one row. Stage 5: one row missing. Stage 7: a
    // syntax error. Stage 9: no file.
    const std::filesystem::path stage3 = dir.Path() / ChartFileName(3);
    const Chart shipped3 = chart_test::LoadShipped(3);
    // The line is looked up in the unbroken chart, since the edited file is no longer one that can
    // be relied on to parse.
    const int line3 = shipped3.LineOf(kLaneHard, 40);
    // One past the last permitted time: with 72 bars the count is 575, while the last row stands
    // at 574.
    const std::string end3 = std::to_string(chart_text::Read(3).EndCount());
    WriteText(stage3, ReplaceLine(ReadText(stage3), line3,
                                  std::to_string(shipped3.Hard()[40].column) + " " + end3));
    const std::filesystem::path stage5 = dir.Path() / ChartFileName(5);
    const Chart shipped5 = chart_test::LoadShipped(5);
    // The row's text goes but its line break stays, so the lines below keep their numbers and the
    // parser just sees a blank line.
    WriteText(stage5, ReplaceLine(ReadText(stage5), shipped5.LineOf(kLaneEasy, 100), ""));
    const std::filesystem::path stage7 = dir.Path() / ChartFileName(7);
    // Three values are a syntax error wherever the line falls among the rows, so this chart fails
    // in the parser, before its shape matters.
    WriteText(stage7, ReplaceLine(ReadText(stage7), 12, "1 2 3"));
    std::filesystem::remove(dir.Path() / ChartFileName(9));

    // Has to exist before the load, whose messages are what the checks below look for.
    engine::LogCapture log;
    EXPECT_EQ(GmStageData::LoadCharts(dir.Path()), kStageCount - 4);
    // The message counts in two ways: the line in the file starts at 1, the row within the lane at
    // 0.
    EXPECT_TRUE(log.Contains(stage3.string() + " line " + std::to_string(line3) +
                             ": stage 3 lane Hard row 40: time " + end3 +
                             " is at or beyond Bar x 8 - 1"))
        << log.Lines().front();
    EXPECT_TRUE(log.Contains("stage 3 is not playable"));
    // The gap is reported by the time that is absent, which the unbroken shipped file supplies.
    EXPECT_TRUE(log.Contains("stage 5 lane Easy row 100: no row at time " +
                             std::to_string(chart_text::Read(5).lanes[0][100].time)));
    EXPECT_TRUE(log.Contains(stage7.string() + " line 12: too many values"));
    EXPECT_TRUE(log.Contains((dir.Path() / ChartFileName(9)).string() + ": cannot open the file"));
    // A broken chart is summarised after at most ten lines, not one per problem.
    EXPECT_LE(log.Count("stage 5 lane"), 10);

    for (int stage : {3, 5, 7, 9}) {
        EXPECT_FALSE(GmStageData::IsPlayable(stage)) << stage;
        // Selects a good stage first, so that the empty lanes below prove the failed Init cleared
        // them. A number out of range behaves differently and keeps the selection.
        ASSERT_TRUE(GmStageData::Init(0));
        EXPECT_FALSE(GmStageData::Init(stage)) << stage;
        // Nothing is left to build a staircase from.
        EXPECT_EQ(GmStageData::Bar, 0);
        EXPECT_TRUE(GmStageData::Easy.empty() && GmStageData::Normal.empty() &&
                    GmStageData::Hard.empty());
    }
    EXPECT_TRUE(log.Contains("Error: stage 3 has no playable chart"));
    for (int stage : {0, 1, 2, 4, 6, 8, 10}) EXPECT_TRUE(GmStageData::Init(stage)) << stage;
    GmStageData::Reset();
}

TEST(GmStageDataLoading, FindsChartsThroughTheAssetFolderSetting) {
    GmStageData::Reset();
    ScratchDir assets;
    std::filesystem::create_directories(assets.Path() / "charts");
    // The value is copied before setenv, which may invalidate the returned pointer. Afterwards the
    // pointer serves only to tell an unset variable from an empty one.
    const char* old = std::getenv("TARNHILL_ASSETS_DIR");
    const std::string saved = old ? old : "";
    setenv("TARNHILL_ASSETS_DIR", assets.Path().c_str(), 1);
    EXPECT_EQ(GmStageData::DefaultChartDir(), assets.Path() / "charts");
    // The folder has no charts: the first Init reads it and finds every stage missing.
    {
        engine::LogCapture log;
        // No LoadCharts call comes before this, and the Reset above dropped earlier charts, so
        // Init has to do the loading.
        EXPECT_FALSE(GmStageData::Init(0));
        // Loaded tells that a load has taken place, not that it found a playable chart.
        EXPECT_TRUE(GmStageData::Loaded());
        EXPECT_TRUE(log.Contains("stage00.txt: cannot open the file"));
    }
    // The folder the program chose comes before the environment, as for every asset.
    engine::Files::SetAssetsDir(ShippedCharts().parent_path());
    // The variable still points at the scratch folder, so this result can come only from the
    // folder set in the program.
    EXPECT_EQ(GmStageData::DefaultChartDir(), ShippedCharts());
    // The chosen folder and the environment belong to the whole process, so both are put back for
    // the tests that run later.
    engine::Files::SetAssetsDir({});
    if (old) {
        setenv("TARNHILL_ASSETS_DIR", saved.c_str(), 1);
    } else {
        unsetenv("TARNHILL_ASSETS_DIR");
    }
    GmStageData::Reset();
}

}  // namespace
