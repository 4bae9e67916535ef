// The shape rules of the shipped charts, judged by a checker of its own (it shares no
// code with the game or the chart tool): a dead branch, a way off a fork that never
// reaches the last beat, runs on for two to seven beats; Easy turns on bar lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chart_plain_reader.h"
#include "chart_test_support.h"

namespace {

using chart_plain::Row;

struct DeadBranch {
    int column;
    int time;    // its first step
    int length;  // steps, the first included, along its longest way
};

// Every dead branch of a lane: the steps from which no way of one column to either side
// per beat reaches `lastTime`, entered from a step that does.
std::vector<DeadBranch> DeadBranches(const std::vector<Row>& rows, int lastTime) {
    std::set<std::pair<int, int>> steps;  // (time, column)
    for (const Row& r : rows) steps.insert({r.time, r.column});
    std::set<std::pair<int, int>> live;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const auto [t, c] = *it;
        if (t == lastTime || live.count({t + 2, c - 1}) || live.count({t + 2, c + 1}))
            live.insert(*it);
    }
    std::map<std::pair<int, int>, int> longest;
    std::function<int(int, int)> length = [&](int t, int c) {
        auto found = longest.find({t, c});
        if (found != longest.end())
            return found->second;
        int best = 1;
        for (int d : {-1, 1}) {
            if (steps.count({t + 2, c + d}) && !live.count({t + 2, c + d}))
                best = std::max(best, 1 + length(t + 2, c + d));
        }
        longest[{t, c}] = best;
        return best;
    };
    std::vector<DeadBranch> branches;
    for (const auto& [t, c] : steps) {
        if (live.count({t, c}))
            continue;
        if (live.count({t - 2, c - 1}) || live.count({t - 2, c + 1}))
            branches.push_back({c, t, length(t, c)});
    }
    return branches;
}

TEST(ChartDeadBranchChecker, MeasuresBranchesOfSmallLanes) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        int lastTime;
        std::vector<std::pair<int, int>> want;  // (first step's time, length)
    };
    const Case cases[] = {
        {"no fork", {{0, 0}, {1, 2}, {2, 4}, {1, 6}}, 6, {}},
        {"one step off the way", {{0, 0}, {1, 2}, {-1, 2}, {2, 4}, {3, 6}}, 6, {{2, 1}}},
        {"three steps, turning",
         {{0, 0}, {1, 2}, {2, 4}, {0, 4}, {3, 6}, {-1, 6}, {4, 8}, {0, 8}, {5, 10}},
         10,
         {{4, 3}}},
        {"a branch that forks again counts its longer arm",
         {{0, 0},
          {1, 2},
          {-1, 2},
          {2, 4},
          {-2, 4},
          {3, 6},
          {-3, 6},
          {-1, 6},
          {4, 8},
          {-2, 8},
          {5, 10}},
         10,
         {{2, 4}}},
        {"a fork whose arms both reach the end is no dead branch",
         {{0, 0}, {1, 2}, {-1, 2}, {2, 4}, {0, 4}},
         4,
         {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> got;
        for (const DeadBranch& b : DeadBranches(c.rows, c.lastTime))
            got.push_back({b.time, b.length});
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(ChartDeadBranchChecker, ShippedDeadBranchesRunTwoToSevenBeats) {
    for (int stage = 0; stage < 11; ++stage) {
        const chart_plain::Chart chart =
            chart_plain::Read(chart_plain::StageFile(chart_test::ShippedCharts(), stage));
        ASSERT_TRUE(chart.ok) << chart.error;
        const int lastTime = chart.bar * 8 - 2;
        EXPECT_TRUE(DeadBranches(chart.lanes[0], lastTime).empty()) << "Easy, stage " << stage;
        for (int lane : {1, 2}) {
            const std::vector<DeadBranch> branches = DeadBranches(chart.lanes[lane], lastTime);
            EXPECT_FALSE(branches.empty()) << "stage " << stage << " lane " << lane;
            for (const DeadBranch& b : branches) {
                EXPECT_TRUE(b.length >= 2 && b.length <= 7)
                    << "stage " << stage << " lane " << lane << ": the branch at (" << b.column
                    << ", " << b.time << ") runs " << b.length << " beats";
            }
        }
    }
}

// Easy, a single path, turns only on bar lines (every 8 half-beats). Stage 0's fixed
// opening rows turn at time 22, beside Normal's fixed first fork and one beat short of
// the stage's edge, so its first eight bars are excepted.
TEST(ChartDeadBranchChecker, ShippedEasyTurnsOnBarLines) {
    for (int stage = 0; stage < 11; ++stage) {
        const chart_plain::Chart chart =
            chart_plain::Read(chart_plain::StageFile(chart_test::ShippedCharts(), stage));
        ASSERT_TRUE(chart.ok) << chart.error;
        const std::vector<Row>& easy = chart.lanes[0];
        for (size_t i = 1; i + 1 < easy.size(); ++i) {
            const bool turn =
                easy[i + 1].column - easy[i].column != easy[i].column - easy[i - 1].column;
            if (!turn || (stage == 0 && easy[i].time < 64))
                continue;
            EXPECT_EQ(easy[i].time % 8, 0) << "stage " << stage << ": Easy turns at ("
                                           << easy[i].column << ", " << easy[i].time << ")";
        }
    }
}

}  // namespace
