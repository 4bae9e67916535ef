// The staircase the set-up builds from a chart: step objects, reveal links,
// signs, change points, stones and what shows before the run starts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/DataMng.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "play/GmStepMng.h"
#include "play/chart_text.h"
#include "play_scene_support.h"

namespace {

using play_test::PlaySceneFixture;

class Staircase : public PlaySceneFixture {
  protected:
    engine::Object* LaneObj(int lane) { return Gm().stageChild[static_cast<size_t>(lane)].Get(); }

    std::vector<GmStepMng*> Steps(int lane) {
        std::vector<GmStepMng*> steps;
        engine::Object* obj = LaneObj(lane);
        for (size_t i = 0; obj != nullptr && i < obj->ChildCount(); ++i) {
            steps.push_back(obj->Child(i)->GetComponent<GmStepMng>());
        }
        return steps;
    }

    GmStepMng* At(int lane, int column, int time) {
        for (GmStepMng* step : Steps(lane)) {
            const float x = step->Owner()->LocalPosition().x;
            if (step->No == time && std::lround(x) == column) {
                return step;
            }
        }
        ADD_FAILURE() << "no step (" << column << ", " << time << ") in lane " << lane;
        return nullptr;
    }

    static bool Links(const GmStepMng* from, const GmStepMng* to) {
        for (const auto& next : from->NextSteps) {
            if (next.Get() == to->Owner()) {
                return true;
            }
        }
        return false;
    }

    static std::string Label(const GmStepMng* step) {
        return step->BoardText->GetComponent<engine::Sprite>()->image.texture;
    }
};

TEST_F(Staircase, Stage0StepsLinksSignsAndChangePoints) {
    const chart_text::ChartText chart = chart_text::Read(0);
    const auto& easy = chart.lanes[0];
    const auto& normal = chart.lanes[1];
    const auto& hard = chart.lanes[2];
    Build(0);
    EXPECT_EQ(Steps(0).size(), easy.size());
    EXPECT_EQ(Steps(1).size(), normal.size());
    EXPECT_EQ(Steps(2).size(), hard.size());
    EXPECT_EQ(GmMng::endCnt, chart.EndCount());
    EXPECT_EQ(GmMng::ChangePoint,
              (std::array<int32_t, 3>{chart.FirstTime(1), chart.FirstTime(1), chart.FirstTime(2)}));

    // Steps lie one unit per column, 0.2 per half-beat, deeper the later they are.
    const chart_text::Row farRow = normal[normal.size() / 2];
    const GmStepMng* far = At(1, farRow.column, farRow.time);
    EXPECT_FLOAT_EQ(far->Owner()->LocalPosition().x, static_cast<float>(farRow.column));
    EXPECT_FLOAT_EQ(far->Owner()->LocalPosition().y, 0.2f * static_cast<float>(farRow.time));
    EXPECT_FLOAT_EQ(far->Owner()->LocalPosition().z, static_cast<float>(farRow.time) * 0.0001f);

    // Signs face the way the lane goes on: Easy's where Normal branches off,
    // and the first steps of Normal and Hard.
    size_t easyAtFork = 0;
    while (easy[easyAtFork].time != chart.FirstTime(1)) ++easyAtFork;
    auto facing = [](const std::vector<chart_text::Row>& rows, size_t i) {
        return rows[i + 1].column < rows[i].column ? -1.0f : 1.0f;
    };
    GmStepMng* easySign = At(0, easy[easyAtFork].column, easy[easyAtFork].time);
    EXPECT_TRUE(easySign->Board->ActiveSelf());
    EXPECT_EQ(Label(easySign), "art/play/sign_easy");
    EXPECT_EQ(easySign->Board->LocalScale().x, facing(easy, easyAtFork));
    EXPECT_FALSE(
        At(0, easy[easyAtFork - 1].column, easy[easyAtFork - 1].time)->Board->ActiveSelf());
    GmStepMng* normalFirst = At(1, normal[0].column, normal[0].time);
    EXPECT_TRUE(normalFirst->changeFlag);
    EXPECT_EQ(Label(normalFirst), "art/play/sign_normal");
    EXPECT_EQ(normalFirst->Board->LocalScale().x, facing(normal, 0));
    EXPECT_EQ(normalFirst->BoardText->LocalScale().x, facing(normal, 0));
    GmStepMng* hardFirst = At(2, hard[0].column, hard[0].time);
    EXPECT_TRUE(hardFirst->changeFlag);
    EXPECT_EQ(Label(hardFirst), "art/play/sign_hard");
    EXPECT_EQ(hardFirst->Board->LocalScale().x, facing(hard, 0));
    const std::vector<chart_text::Row> normalAtHard = chart.At(1, chart.FirstTime(2));
    ASSERT_FALSE(normalAtHard.empty());
    for (const chart_text::Row& row : normalAtHard) {
        EXPECT_EQ(Label(At(1, row.column, row.time)), "art/play/sign_normal");
    }

    // Forks hang on one source, which then moves on to the fork's last step.
    int forkTime = -1;
    for (size_t i = 1; i < normal.size() && forkTime < 0; ++i) {
        if (normal[i].time == normal[i - 1].time)
            forkTime = normal[i].time;
    }
    ASSERT_GT(forkTime, chart.FirstTime(1));
    const std::vector<chart_text::Row> before = chart.At(1, forkTime - 2);
    const std::vector<chart_text::Row> fork = chart.At(1, forkTime);
    const std::vector<chart_text::Row> after = chart.At(1, forkTime + 2);
    GmStepMng* source = At(1, before.back().column, before.back().time);
    for (const chart_text::Row& row : fork) {
        EXPECT_TRUE(Links(source, At(1, row.column, row.time))) << row.column;
    }
    GmStepMng* forkLast = At(1, fork.back().column, fork.back().time);
    for (const chart_text::Row& row : after) {
        EXPECT_TRUE(Links(forkLast, At(1, row.column, row.time))) << row.column;
    }
    // The first Hard step is revealed through the (last) Normal step of its time.
    EXPECT_TRUE(Links(At(1, normalAtHard.back().column, normalAtHard.back().time), hardFirst));

    // Before the run: Easy and Normal show up to time 23, Hard not at all.
    for (int lane = 0; lane < 2; ++lane) {
        for (GmStepMng* step : Steps(lane)) {
            EXPECT_EQ(step->Owner()->ActiveSelf(), step->No <= 23) << lane << " " << step->No;
        }
    }
    EXPECT_FALSE(LaneObj(2)->ActiveSelf());
    EXPECT_FALSE(hardFirst->dispFlag);
    EXPECT_FALSE(Steps(0).front()->stoneFlag);
}

TEST_F(Staircase, StoneRateOfOneStonesEveryStepButTheFirst) {
    const auto saved = DataMng::stoneRate;
    DataMng::stoneRate = {1, 1, 1};
    Build(0);
    DataMng::stoneRate = saved;
    int stones = 0;
    int steps = 0;
    for (int lane = 0; lane < 3; ++lane) {
        for (GmStepMng* step : Steps(lane)) {
            ++steps;
            stones += step->stoneFlag ? 1 : 0;
            EXPECT_EQ(step->Stone->Enabled(), step->stoneFlag);
        }
    }
    EXPECT_EQ(stones, steps - 1);
    EXPECT_FALSE(Steps(0).front()->stoneFlag);
}

TEST_F(Staircase, StepsAreRevealedTwelveBeatsAheadAndTheHardLaneOnNormal) {
    const chart_text::ChartText chart = chart_text::Read(0);
    const std::vector<chart_text::Row> easy24 = chart.At(0, 24);
    const std::vector<chart_text::Row> easy26 = chart.At(0, 26);
    ASSERT_EQ(easy24.size(), 1u);
    ASSERT_EQ(easy26.size(), 1u);
    const int hardFork = chart.FirstTime(2);
    Build(0, 1);
    ASSERT_TRUE(StepToBeat(0));
    GmStepMng* next = At(0, easy24[0].column, 24);
    EXPECT_TRUE(next->Owner()->ActiveSelf());
    EXPECT_TRUE(next->dispFlag);
    EXPECT_FALSE(At(0, easy26[0].column, 26)->Owner()->ActiveSelf());

    // Climbing Normal, the Hard lane shows 24 half-beats before its fork.
    ASSERT_TRUE(StepUntil([=] { return GmMng::stepCnt == hardFork - 24; }, 60 * 60));
    EXPECT_FALSE(LaneObj(2)->ActiveSelf());
    ASSERT_TRUE(StepUntil([=] { return GmMng::stepCnt == hardFork - 23; }, 60));
    EXPECT_EQ(GmMng::stgLv, 1);
    EXPECT_TRUE(LaneObj(2)->ActiveSelf());
    // Its first step comes with the Normal steps after the fork's source.
    GmStepMng* hardFirst = At(2, chart.lanes[2][0].column, hardFork);
    EXPECT_FALSE(hardFirst->Owner()->ActiveInHierarchy());
    ASSERT_TRUE(StepUntil([=] { return GmMng::stepCnt == hardFork + 2 - 23; }, 60 * 5));
    EXPECT_TRUE(hardFirst->Owner()->ActiveInHierarchy());
    EXPECT_TRUE(hardFirst->dispFlag);
}

}  // namespace
