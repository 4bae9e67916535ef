// Every shipped chart against the stages' size table, written out here as plain numbers
// and read with a reader of its own, so that neither the game's table nor its chart
// code can move the figures the charts are held to.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "chart_plain_reader.h"
#include "chart_test_support.h"

namespace {

// The starts are the first rows of their lanes in file order. The last time is shared by all three
// lanes, and the column limits span the three lanes together.
struct StageSize {
    int stage;
    int bar;
    int easyRows;
    int normalRows;
    int hardRows;
    int normalStart[2];  // column, time
    int hardStart[2];
    int lastTime;
    int minColumn;
    int maxColumn;
};

// Two columns follow from the bar count: Easy has 4 rows a bar and the last time is bar x 8 - 2.
// Stage 0 with 33 bars gives 132 rows and time 262, so a changed bar count means changing all
// three figures.
constexpr StageSize kTable[] = {
    {0, 33, 132, 163, 120, {3, 10}, {0, 96}, 262, -8, 9},
    {1, 42, 168, 227, 180, {3, 10}, {1, 78}, 334, -4, 10},
    {2, 53, 212, 267, 262, {3, 14}, {2, 72}, 422, -4, 22},
    {3, 72, 288, 369, 300, {3, 10}, {1, 110}, 574, -8, 13},
    {4, 43, 172, 234, 192, {2, 8}, {-1, 74}, 342, -10, 11},
    {5, 44, 176, 238, 174, {2, 8}, {1, 102}, 350, -10, 12},
    {6, 82, 328, 439, 363, {2, 8}, {0, 132}, 654, -18, 16},
    {7, 88, 352, 466, 338, {3, 10}, {-2, 212}, 702, -12, 12},
    {8, 47, 188, 274, 207, {3, 10}, {5, 146}, 374, -4, 20},
    {9, 45, 180, 309, 200, {3, 10}, {5, 126}, 358, -8, 24},
    {10, 60, 240, 337, 242, {3, 14}, {3, 214}, 478, -14, 12},
};

TEST(ChartSizeTable, EveryStageHasItsSizes) {
    for (const StageSize& want : kTable) {
        SCOPED_TRACE("stage " + std::to_string(want.stage));
        const chart_plain::Chart chart =
            chart_plain::Read(chart_plain::StageFile(chart_test::ShippedCharts(), want.stage));
        // A failed assertion leaves the whole test, so the stages after an unreadable one are not
        // compared.
        ASSERT_TRUE(chart.ok) << chart.error;
        EXPECT_EQ(chart.bar, want.bar);
        const int rows[3] = {want.easyRows, want.normalRows, want.hardRows};
        // Start at the opposite extremes so that the first row read sets both; they are declared
        // outside the lane loop to gather over all lanes.
        int minColumn = INT_MAX;
        int maxColumn = INT_MIN;
        for (int lane = 0; lane < 3; ++lane) {
            const auto& r = chart.lanes[lane];
            // Must stop the test on a mismatch: the counts in the table are above zero, so passing
            // it makes the calls to back() and front() below valid.
            ASSERT_EQ(static_cast<int>(r.size()), rows[lane]) << "lane " << lane;
            EXPECT_EQ(r.back().time, want.lastTime) << "lane " << lane;
            for (const chart_plain::Row& row : r) {
                minColumn = std::min(minColumn, row.column);
                maxColumn = std::max(maxColumn, row.column);
            }
        }
        EXPECT_EQ(chart.lanes[0].size(), static_cast<size_t>(want.bar) * 4) << "a step a beat";
        EXPECT_EQ(chart.lanes[1].front().column, want.normalStart[0]);
        EXPECT_EQ(chart.lanes[1].front().time, want.normalStart[1]);
        EXPECT_EQ(chart.lanes[2].front().column, want.hardStart[0]);
        EXPECT_EQ(chart.lanes[2].front().time, want.hardStart[1]);
        EXPECT_EQ(minColumn, want.minColumn);
        EXPECT_EQ(maxColumn, want.maxColumn);
    }
}

}  // namespace
