#include "play/autopilot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A small chart: Easy zigzags; Normal forks off Easy at time 4 and forks
// itself at time 8, where the branch listed first goes on and the other ends
// at time 10; Hard forks off Normal at time 12.
const ChartLaneRows kEasy = {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {2, 8}, {1, 10}, {2, 12}, {3, 14}};
const ChartLaneRows kNormal = {{0, 4},  {-1, 6},  {0, 8},  {-2, 8},
                               {1, 10}, {-3, 10}, {0, 12}, {1, 14}};
const ChartLaneRows kHard = {{2, 12}, {3, 14}};

TEST(Autopilot, PlansEachLaneTakingTheBranchThatGoesOn) {
    EXPECT_EQ(PlayAutopilot::PlanPath(kEasy, kNormal, kHard, 0),
              (std::vector<int32_t>{0, 1, 2, 3, 2, 1, 2, 3}));
    EXPECT_EQ(PlayAutopilot::PlanPath(kEasy, kNormal, kHard, 1),
              (std::vector<int32_t>{0, 1, 0, -1, 0, 1, 0, 1}));
    EXPECT_EQ(PlayAutopilot::PlanPath(kEasy, kNormal, kHard, 2),
              (std::vector<int32_t>{0, 1, 0, -1, 0, 1, 2, 3}));
}

TEST(Autopilot, ADeadEndFirstInTheForkIsPassedOver) {
    // The dead branch listed first: the planner still takes the one that goes on.
    const ChartLaneRows normal = {{0, 4},   {-1, 6}, {-2, 8}, {0, 8},
                                  {-3, 10}, {1, 10}, {0, 12}, {1, 14}};
    EXPECT_EQ(PlayAutopilot::PlanPath(kEasy, normal, {}, 1),
              (std::vector<int32_t>{0, 1, 0, -1, 0, 1, 0, 1}));
}

TEST(Autopilot, NoPathThroughABrokenChart) {
    const ChartLaneRows normal = {{0, 4}, {-1, 6}, {-4, 8}, {-3, 10}};
    EXPECT_TRUE(PlayAutopilot::PlanPath(kEasy, normal, {}, 1).empty());
    EXPECT_TRUE(PlayAutopilot::PlanPath({}, {}, {}, 0).empty());
}

}  // namespace
