// The staircase the set-up builds from a chart: step objects, reveal links,
// signs, change points, stones and what shows before the run starts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/DataMng.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "play/GmStepMng.h"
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
    Build(0);
    EXPECT_EQ(Steps(0).size(), 132u);
    EXPECT_EQ(Steps(1).size(), 163u);
    EXPECT_EQ(Steps(2).size(), 120u);
    EXPECT_EQ(GmMng::endCnt, 263);
    EXPECT_EQ(GmMng::ChangePoint, (std::array<int32_t, 3>{10, 10, 96}));

    // Steps lie one unit per column, 0.2 per half-beat, deeper the later they are.
    const GmStepMng* far = At(1, 1, 38);
    EXPECT_FLOAT_EQ(far->Owner()->LocalPosition().y, 7.6f);
    EXPECT_FLOAT_EQ(far->Owner()->LocalPosition().z, 38 * 0.0001f);

    // Signs face the way the lane goes on.
    GmStepMng* easySign = At(0, 5, 10);
    EXPECT_TRUE(easySign->Board->ActiveSelf());
    EXPECT_EQ(Label(easySign), "art/play/sign_easy");
    EXPECT_EQ(easySign->Board->LocalScale().x, 1.0f);
    GmStepMng* normalFirst = At(1, 3, 10);
    EXPECT_TRUE(normalFirst->changeFlag);
    EXPECT_EQ(Label(normalFirst), "art/play/sign_normal");
    EXPECT_EQ(normalFirst->Board->LocalScale().x, -1.0f);
    EXPECT_EQ(normalFirst->BoardText->LocalScale().x, -1.0f);
    EXPECT_FALSE(At(0, 4, 8)->Board->ActiveSelf());
    GmStepMng* hardFirst = At(2, 0, 96);
    EXPECT_TRUE(hardFirst->changeFlag);
    EXPECT_EQ(Label(hardFirst), "art/play/sign_hard");
    EXPECT_EQ(Label(At(1, -2, 96)), "art/play/sign_normal");

    // Forks hang on one source, which then moves on to the fork's last step.
    GmStepMng* before = At(1, 2, 28);
    EXPECT_TRUE(Links(before, At(1, 3, 30)));
    EXPECT_TRUE(Links(before, At(1, 1, 30)));
    GmStepMng* forkLast = At(1, 1, 30);
    EXPECT_TRUE(Links(forkLast, At(1, 4, 32)));
    EXPECT_TRUE(Links(forkLast, At(1, 0, 32)));
    // The first Hard step is revealed through the Normal step of its time.
    EXPECT_TRUE(Links(At(1, -2, 96), hardFirst));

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
    Build(0, 1);
    ASSERT_TRUE(StepToBeat(0));
    GmStepMng* next = At(0, 6, 24);
    EXPECT_TRUE(next->Owner()->ActiveSelf());
    EXPECT_TRUE(next->dispFlag);
    EXPECT_FALSE(At(0, 7, 26)->Owner()->ActiveSelf());

    // Climbing Normal, the Hard lane shows 24 half-beats before its fork.
    ASSERT_TRUE(StepUntil([] { return GmMng::stepCnt == 96 - 24; }, 60 * 60));
    EXPECT_FALSE(LaneObj(2)->ActiveSelf());
    ASSERT_TRUE(StepUntil([] { return GmMng::stepCnt == 96 - 23; }, 60));
    EXPECT_EQ(GmMng::stgLv, 1);
    EXPECT_TRUE(LaneObj(2)->ActiveSelf());
    // Its first step comes with the Normal steps after the fork's source.
    GmStepMng* hardFirst = At(2, 0, 96);
    EXPECT_FALSE(hardFirst->Owner()->ActiveInHierarchy());
    ASSERT_TRUE(StepUntil([] { return GmMng::stepCnt == 98 - 23; }, 60 * 5));
    EXPECT_TRUE(hardFirst->Owner()->ActiveInHierarchy());
    EXPECT_TRUE(hardFirst->dispFlag);
}

}  // namespace
