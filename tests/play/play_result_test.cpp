// The run's end: records, leaderboard totals, the result board's texts and
// balls, and its buttons.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/DataMng.h"
#include "data/stored_keys.h"
#include "frontend/SoundMng.h"
#include "frontend/UiMng.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/engine/tween.h"
#include "platform/services/share_sheet.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "play/GmMenu.h"
#include "play/chart_text.h"
#include "play/stone_watch.h"
#include "play_scene_support.h"
#include "services/CmnMng.h"
#include "support/recording_share_sheet.h"

namespace {

using engine::Settings;
using play_test::PlaySceneFixture;
using play_test::StoneWatch;
using tarnhill_test::RecordingShareSheet;
using tarnhill_test::SharedItem;

std::string FiveDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%05d", n);
    return text;
}

class RunEnd : public PlaySceneFixture {
  protected:
    bool WaitForResult() {
        return StepUntil([this] { return scene_.ResultShown(); }, 60 * 120);
    }
    engine::Color Colour(const engine::Handle<engine::Object>& obj) {
        if (auto* s = obj->GetComponent<engine::Sprite>()) {
            return s->color;
        }
        return obj->GetComponent<engine::Label>()->color;
    }
    engine::Vec2 WorldOf(const std::string& name) {
        engine::Object* button = engine::Object::FindInScene("GmScene/ResultScene/" + name);
        EXPECT_NE(button, nullptr) << name;
        const engine::Vec3 p = button->Position();
        return {p.x, p.y};
    }
    void Click(const std::string& name) {
        host_->PressAtWorld(WorldOf(name));
        host_->Step();
        host_->ReleaseAtWorld(WorldOf(name));
        host_->Step();
    }
};

TEST_F(RunEnd, GameOverRecordsTheRunAndLeavesTheLaneRecord) {
    // A run that never turns stands on the steps straight up the chart.
    const int steps = chart_text::StraightRunSteps(chart_text::Read(0));
    Settings::SetString("recStageLv0", "clear,not,clear");
    Settings::SetInt("recStageStep0", 100);
    Settings::SetInt("recTotalTurn", 5);
    engine::LogCapture log;
    Build(0, PlayAutopilot::kNoLane);
    ASSERT_TRUE(WaitForResult());

    EXPECT_EQ(Gm().StateTxt->text, "<color=cyan>EASY</color>\nStep\xEF\xBC\x9A" +
                                       FiveDigits(steps) +
                                       "\nTurn\xEF\xBC\x9A"
                                       "00000");
    EXPECT_EQ(Gm().TitleTxt->text, "Symphony No.40");
    EXPECT_EQ(Settings::GetInt("recStageStep0"), 100 + steps);
    EXPECT_EQ(Settings::GetInt("recStageTurn0"), 0);
    EXPECT_EQ(Settings::GetInt("recStagePlay0"), 1);
    EXPECT_EQ(Settings::GetInt("recTotalStep"), steps);
    EXPECT_EQ(Settings::GetInt("recTotalTurn"), 5);
    EXPECT_EQ(Settings::GetString("recStageLv0"), "clear,not,clear");
    // "スコア <steps> "
    EXPECT_TRUE(
        log.Contains("\xE3\x82\xB9\xE3\x82\xB3\xE3\x82\xA2 " + std::to_string(steps) + " "));
    EXPECT_TRUE(Gm().ResultBack->ActiveSelf());
    EXPECT_FALSE(Gm().ResultReplayObj->ActiveSelf());

    // Balls: white where the lane was cleared, invisible where not; the labels
    // take the two lane-mark colours.
    ASSERT_EQ(UiMng::ballColors.size(), 2u);
    const bool clearedLanes[] = {true, false, true};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Colour(Gm().ResultBall[i]),
                  clearedLanes[i] ? engine::Color::White() : engine::Color(1, 1, 1, 0));
        EXPECT_EQ(Colour(Gm().ResultBallText[i]), UiMng::ballColors[clearedLanes[i] ? 1 : 0]);
    }
    // The climber is put back for the next run once the board is up.
    host_->Step(20);
    EXPECT_EQ(Gm().Chara->LocalRotationZ(), 0.0f);
}

TEST_F(RunEnd, FirstClearMarksTheLaneAndASecondChangesNothing) {
    Build(0, 0);
    StoneWatch watch;
    watch.Begin(Gm());
    ASSERT_TRUE(WaitForResult());
    EXPECT_TRUE(GmMng::cleared);
    EXPECT_EQ(Settings::GetString("recStageLv0"), "clear,not,not");
    EXPECT_FALSE(Gm().ResultBack->ActiveSelf());
    // The new ball fades in.
    EXPECT_TRUE(engine::Tween::IsTweening(Gm().ResultBall[0].Get()));
    host_->Step(90);
    EXPECT_FLOAT_EQ(Colour(Gm().ResultBall[0]).a, 1.0f);
    const engine::Color text = Colour(Gm().ResultBallText[0]);
    EXPECT_NEAR(text.r, UiMng::ballColors[1].r, 1e-4);
    EXPECT_NEAR(text.g, UiMng::ballColors[1].g, 1e-4);
    EXPECT_NEAR(text.b, UiMng::ballColors[1].b, 1e-4);
    const int steps = GmMng::stepScr;
    const int turns = GmMng::turnScr;
    // The stones counted are those the climber touched.
    const int stones = watch.PickedUp();
    EXPECT_EQ(Settings::GetInt("recStoneCnt"), stones);
    EXPECT_EQ(scene_.StonesThisRun(), stones);
    EXPECT_EQ(watch.LeftOnTouchedSteps(), 0);

    // Again: the retry button builds the staircase anew behind the result.
    Click("RetryBtn");
    watch.Begin(Gm());
    EXPECT_FALSE(Gm().ResultScene->ActiveSelf());
    EXPECT_EQ(GmMng::stepCnt, 0);
    EXPECT_EQ(GmMng::turnScr, 0);
    EXPECT_FALSE(GmMng::cleared);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(Settings::GetString("recStageLv0"), "clear,not,not");
    EXPECT_FALSE(engine::Tween::IsTweening(Gm().ResultBall[0].Get()));
    EXPECT_EQ(Colour(Gm().ResultBall[0]), engine::Color::White());
    EXPECT_EQ(Settings::GetInt("recStagePlay0"), 2);
    EXPECT_EQ(Settings::GetInt("recStageStep0"), steps + GmMng::stepScr);
    EXPECT_EQ(Settings::GetInt("recTotalTurn"), turns + GmMng::turnScr);
    EXPECT_EQ(Settings::GetInt("recStoneCnt"), stones + watch.PickedUp());
    EXPECT_EQ(scene_.StonesThisRun(), watch.PickedUp());
}

TEST_F(RunEnd, ShareButtonSharesTheTextAndScreenshotAndOnlyOnItsOwnRelease) {
    std::vector<SharedItem> shared;
    engine::ShareSheet::SetActive(std::make_unique<RecordingShareSheet>(&shared));
    Build(0, PlayAutopilot::kNoLane);
    ASSERT_TRUE(WaitForResult());
    host_->Step(30);  // the screenshot has been taken during the fall

    // Pressed, then released over another button: only the highlight goes.
    engine::Object* share = engine::Object::FindInScene("GmScene/ResultScene/ShareBtn");
    host_->PressAtWorld(WorldOf("ShareBtn"));
    host_->Step();
    EXPECT_TRUE(share->GetComponent<engine::Sprite>()->Enabled());
    host_->MoveToWorld(WorldOf("TopBtn"));
    host_->ReleaseAtWorld(WorldOf("TopBtn"));
    host_->Step();
    EXPECT_FALSE(share->GetComponent<engine::Sprite>()->Enabled());
    EXPECT_TRUE(shared.empty());
    EXPECT_TRUE(Gm().ResultScene->ActiveSelf());

    CmnMng::Lang = "English";
    Click("ShareBtn");
    ASSERT_EQ(shared.size(), 1u);
    const chart_text::ChartText chart = chart_text::Read(0);
    const int steps = chart_text::StraightRunSteps(chart);
    const int rate = chart_text::LostRunCount(steps) * 100 / chart.EndCount();
    EXPECT_EQ(
        shared[0].text.rfind("Played \"Symphony No.40\" Easy Level! Step:" + std::to_string(steps) +
                                 " Turn:0 Rate:" + std::to_string(rate) + "% #TarnhillApp\n",
                             0),
        0u)
        << shared[0].text;
    EXPECT_TRUE(shared[0].link.empty());
    EXPECT_EQ(shared[0].image.filename(), "screenshotR.png");
    EXPECT_TRUE(std::filesystem::exists(shared[0].image));
    engine::ShareSheet::SetActive(nullptr);
}

TEST_F(RunEnd, SoundOffSilencesTheStonesButNotTheRunsEnd) {
    Settings::SetString("setSoundFlag", "False");
    const auto saved = DataMng::stoneRate;
    DataMng::stoneRate = {1, 1, 1};
    Build(0, PlayAutopilot::kNoLane);
    DataMng::stoneRate = saved;
    StoneWatch watch;
    watch.Begin(Gm());
    ASSERT_FALSE(CmnMng::SoundFlag);
    engine::AudioSource* stone = SoundMng::gameStone.Get();
    engine::AudioSource* over = SoundMng::gameOver.Get();
    ASSERT_NE(stone, nullptr);
    ASSERT_NE(over, nullptr);
    if (!stone->Clip() || !over->Clip()) {
        GTEST_SKIP() << "the baked effects are missing";
    }
    bool stoneSounded = false;
    ASSERT_TRUE(StepUntil(
        [&] {
            stoneSounded = stoneSounded || stone->IsPlaying();
            return Gm().resultFlag;
        },
        60 * 30));
    // Every step after the first carried a stone: all but the first step the
    // run stood on gave one, silently.
    const int steps = chart_text::StraightRunSteps(chart_text::Read(0));
    EXPECT_EQ(watch.PickedUp(), steps - 1);
    EXPECT_EQ(Settings::GetInt("recStoneCnt"), steps - 1);
    EXPECT_EQ(scene_.StonesThisRun(), steps - 1);
    EXPECT_FALSE(stoneSounded);
    EXPECT_TRUE(over->IsPlaying());
}

}  // namespace
