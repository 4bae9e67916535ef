// The run: the half-beat count, the progress display, turns and their limits,
// and the lanes that hide at the change points.
#include <gtest/gtest.h>

#include <string>

#include "music/music.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "play/CharaMng.h"
#include "play/chart_text.h"
#include "play_scene_support.h"

namespace {

using play_test::PlaySceneFixture;

class PlayLoop : public PlaySceneFixture {
  protected:
    engine::Object* LaneObj(int lane) { return Gm().stageChild[static_cast<size_t>(lane)].Get(); }

    // The percent display's three slots as text, '.' for a blank slot.
    static std::string Shown(int percent) {
        std::string text = std::to_string(percent);
        return std::string(3 - text.size(), '.') + text;
    }

    std::string Digits() {
        std::string text;
        for (size_t i = Gm().PerDigs.size(); i-- > 0;) {
            const std::string& tex = Gm().PerDigs[i]->image.texture;
            text += tex.empty() ? "." : tex.substr(tex.size() - 1);
        }
        return text;
    }
};

TEST_F(PlayLoop, HalfBeatsCountFromTheFirstUpdateAndDriveTheProgress) {
    const int end = chart_text::Read(0).EndCount();
    Build(0, 0);
    ASSERT_TRUE(StepUntil([] { return GmMng::isPlaying; }, 60 * 5));
    EXPECT_FALSE(Gm().StartObj->ActiveSelf());
    ASSERT_TRUE(StepToBeat(0));
    EXPECT_EQ(GmMng::stepCnt, 1);
    EXPECT_TRUE(Music::IsJustChangedBeat());
    EXPECT_EQ(Music::Just().Unit, 0);
    EXPECT_EQ(Digits(), "..0");

    // At half-beat t of the track the count is t + 1. Half-way the percent
    // has two digits, and the display moves right to make room.
    const int half = end / 2;
    ASSERT_TRUE(StepUntil([half] { return GmMng::stepCnt == half; }, 60 * 60));
    EXPECT_EQ(Music::Just().Bar * 8 + Music::Just().Beat * 2 + Music::Just().Unit / 2, half - 1);
    const int percent = half * 100 / end;
    ASSERT_GE(percent, 10);
    EXPECT_EQ(Digits(), Shown(percent));
    EXPECT_FLOAT_EQ(Gm().PerDigObj->LocalPosition().x, Gm().PerDigObjDef.x + 0.07f);
    EXPECT_NEAR(Gm().PerBar->LocalScale().y,
                static_cast<float>(half) / static_cast<float>(end) * 200.0f, 1e-3);

    // The clear comes on the beat of the last step; the result waits for the track.
    ASSERT_TRUE(StepUntil([] { return GmMng::cleared; }, 60 * 60));
    EXPECT_EQ(GmMng::stepCnt, end);
    EXPECT_FALSE(GmMng::isPlaying);
    EXPECT_EQ(Digits(), "100");
    EXPECT_FLOAT_EQ(Gm().PerDigObj->LocalPosition().x, Gm().PerDigObjDef.x + 0.14f);
    EXPECT_FLOAT_EQ(Gm().PerBar->LocalScale().y, 200.0f);
    EXPECT_TRUE(Music::IsPlaying());
    EXPECT_FALSE(Gm().resultFlag);
    const engine::Vec3 stageAt = Gm().stage->Position();
    host_->Step(10);
    EXPECT_EQ(GmMng::stepCnt, end);
    EXPECT_FLOAT_EQ(Gm().stage->Position().x, stageAt.x);
    ASSERT_TRUE(StepUntil([this] { return Gm().resultFlag; }, 60 * 5));
    EXPECT_FALSE(Music::IsPlaying());
}

TEST_F(PlayLoop, TurnsNeedTheFirstHopsTopAndCountOncePerBeat) {
    Build(0);
    ASSERT_TRUE(WaitForTapArea());
    EXPECT_TRUE(Gm().StartObj->ActiveSelf());
    Tap();
    ASSERT_TRUE(GmMng::isPlaying);
    // Right after the start the first hop has not reached its top: no turn.
    Tap();
    EXPECT_EQ(GmMng::turnScr, 0);
    EXPECT_EQ(Gm().moveCol, 1.0f);

    // Once it has, two taps in one beat turn once; the climber is mirrored at
    // once, and the second tap's marker replaces the first.
    ASSERT_TRUE(StepUntil([this] { return Gm().touchFlag; }, 60));
    ASSERT_TRUE(StepToBeat(2));
    const float scaleX = Gm().Chara->LocalScale().x;
    Tap();
    EXPECT_EQ(GmMng::turnScr, 1);
    EXPECT_EQ(Gm().moveCol, -1.0f);
    EXPECT_EQ(Gm().Chara->LocalScale().x, -scaleX);
    engine::Object* firstMarker = Gm().tapObj.Get();
    ASSERT_NE(firstMarker, nullptr);
    Tap();
    EXPECT_EQ(GmMng::turnScr, 1);
    EXPECT_EQ(Gm().moveCol, -1.0f);
    // The turn changes the slide from the next beat on: this beat still goes right.
    EXPECT_LT(Gm().StageMove.x, Gm().StartPosition.x);
    ASSERT_TRUE(StepToBeat(4));
    EXPECT_GT(Gm().StageMove.x, Gm().StartPosition.x);
}

TEST_F(PlayLoop, LanesNotTakenHideAtTheChangePoints) {
    struct Case {
        int lane;
        int lvAfterNormalFork;
        bool easyShown, normalShown;
        int lvAfterHardFork;
        bool normalShownAfter, hardShownAfter;
    };
    const Case cases[] = {
        {0, 0, true, false, 0, false, false},
        {1, 1, false, true, 1, true, false},
        {2, 1, false, true, 2, false, true},
    };
    // The lanes change on the beat of Normal's and of Hard's first step.
    const chart_text::ChartText chart = chart_text::Read(0);
    const int normalFork = chart.FirstTime(1) + 1;
    const int hardFork = chart.FirstTime(2) + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lane);
        Build(0, c.lane);
        ASSERT_TRUE(StepUntil([=] { return GmMng::stepCnt == normalFork; }, 60 * 20));
        EXPECT_EQ(GmMng::stgLv, c.lvAfterNormalFork);
        EXPECT_EQ(LaneObj(0)->ActiveSelf(), c.easyShown);
        EXPECT_EQ(LaneObj(1)->ActiveSelf(), c.normalShown);
        EXPECT_FALSE(LaneObj(2)->ActiveSelf());
        ASSERT_TRUE(StepUntil([=] { return GmMng::stepCnt == hardFork; }, 60 * 60));
        EXPECT_EQ(GmMng::stgLv, c.lvAfterHardFork);
        EXPECT_EQ(LaneObj(1)->ActiveSelf(), c.normalShownAfter);
        EXPECT_EQ(LaneObj(2)->ActiveSelf(), c.hardShownAfter);
        EXPECT_FALSE(Gm().resultFlag);
        host_.reset();
    }
}

TEST_F(PlayLoop, AMissedTurnLosesAtTheCheckAfterTheBeat) {
    Build(0, PlayAutopilot::kNoLane);
    engine::Object* chara = Gm().Chara.Get();
    ASSERT_TRUE(StepUntil([this] { return Gm().resultFlag; }, 60 * 30));
    // Easy goes straight up for a while and then turns: the climber walks on
    // into the air and the check after that beat fails.
    const int steps = chart_text::StraightRunSteps(chart_text::Read(0));
    EXPECT_EQ(GmMng::stepCnt, chart_text::LostRunCount(steps));
    EXPECT_EQ(GmMng::stepScr, steps);
    EXPECT_FALSE(GmMng::cleared);
    EXPECT_FALSE(GmMng::isPlaying);
    EXPECT_FALSE(Music::IsPlaying());
    EXPECT_FALSE(chara->GetComponent<CharaMng>()->triggerFlag);
}

}  // namespace
