// The game as `tarnhill` assembles it without --stage, in this process on the
// headless host: the real cover, play screen and title screen. The title's
// play button is stood in for by the call it makes (LoadMng::toOtherScene
// with the title root, after selecting the stage), so that the play scene's
// side of the switch is checked on its own: the chosen stage is the one
// built, and the result's Retry and Top go through the cover. The buttons are
// pressed by name through an input script, as `--script` does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/hub.h"
#include "app/input_script.h"
#include "frontend/LoadMng.h"
#include "frontend/SoundMng.h"
#include "frontend/StartMng.h"
#include "frontend/UiMng.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/keyboard_focus.h"
#include "platform/engine/keys.h"
#include "platform/headless/headless_host.h"
#include "platform/system/random.h"
#include "platform/system/settings.h"
#include "play/GmMng.h"
#include "play/autopilot.h"
#include "play/chart_text.h"
#include "services/CmnMng.h"
#include "support/headless_scene.h"

namespace {

constexpr int kSecond = 60;

class HubScene : public tarnhill_test::HeadlessScene {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDataFolder("hub_scene"));
        engine::Random::Seed(7);
        host_ = std::make_unique<engine::HeadlessHost>();
        tarnhill_app::HubOptions options;
        options.autoplayLane = PlayAutopilot::kNoLane;  // starts each run, never turns
        options.launcher = false;  // the start-up checks have tests of their own
        hub_ = std::make_unique<tarnhill_app::Hub>(options);
        hub_->Build();
        load_ = hub_->Switch();
    }
    void TearDown() override {
        hub_.reset();
        host_.reset();
        CloseDataFolder();
    }

    // Runs a script to its end; its error when it fails.
    std::string RunScript(const std::string& text) {
        std::string error;
        auto script = tarnhill_app::InputScript::Parse(text, &error);
        if (!script) {
            return error;
        }
        for (int i = 0; i < 600 * kSecond; ++i) {
            host_->Step();
            const auto state = script->Tick(*host_);
            if (state == tarnhill_app::InputScript::State::Done) {
                return {};
            }
            if (state == tarnhill_app::InputScript::State::Failed) {
                return script->Error();
            }
        }
        return "the script did not end";
    }

    engine::AudioSource* Bgm() const {
        return SoundMng::mng->MainBgm->GetComponent<engine::AudioSource>();
    }

    std::unique_ptr<tarnhill_app::Hub> hub_;
    LoadMng* load_ = nullptr;
};

TEST_F(HubScene, TheChosenStagePlaysAndRetryAndTopGoThroughTheCover) {
    const int stage = 1;
    const int steps = chart_text::StraightRunSteps(chart_text::Read(stage));
    engine::Object* title = hub_->Title().Root();
    engine::Object* play = hub_->Play().Root();

    // The start-up reveals the title with its music; the play root stays
    // hidden.
    host_->Step();
    EXPECT_TRUE(load_->Covering());
    EXPECT_FALSE(title->ActiveSelf());
    ASSERT_TRUE(StepUntil([&] { return !load_->Covering(); }, 10 * kSecond));
    EXPECT_TRUE(title->ActiveSelf());
    EXPECT_FALSE(play->ActiveSelf());
    EXPECT_TRUE(Bgm()->IsPlaying());

    // What the title's play button does.
    StartMng::SelectNo = stage;
    load_->toOtherScene(title, "setGameScene");
    ASSERT_TRUE(StepUntil([&] { return play->ActiveSelf(); }, 2 * kSecond));
    EXPECT_EQ(GmMng::stgNo, stage);
    EXPECT_FALSE(title->ActiveSelf());
    ASSERT_TRUE(StepUntil([&] { return hub_->Play().ResultShown(); }, 60 * kSecond));
    EXPECT_FALSE(Bgm()->IsPlaying());  // stopped on the way in
    EXPECT_EQ(engine::Settings::GetInt("recStagePlay1", -1), 1);
    EXPECT_EQ(engine::Settings::GetInt("recStageStep1", -1), steps);
    engine::Object* firstStaircase = hub_->Play().Manager()->stage.Get();

    // Retry: the same stage again behind the cover, on a new staircase.
    EXPECT_EQ(RunScript("press RetryBtn; wait RetryBtn 60"), "");
    EXPECT_EQ(GmMng::stgNo, stage);
    EXPECT_NE(hub_->Play().Manager()->stage.Get(), firstStaircase);
    EXPECT_EQ(engine::Settings::GetInt("recStagePlay1", -1), 2);
    EXPECT_EQ(engine::Settings::GetInt("recStageStep1", -1), 2 * steps);
    EXPECT_FALSE(title->ActiveSelf());

    // Top: back to the title, its music on again, the background where the
    // layout put it.
    EXPECT_EQ(RunScript("press TopBtn; wait 3.1"), "");
    EXPECT_FALSE(load_->Covering());
    EXPECT_TRUE(title->ActiveSelf());
    EXPECT_FALSE(play->ActiveSelf());
    EXPECT_TRUE(Bgm()->IsPlaying());
    EXPECT_FLOAT_EQ(UiMng::mng->Background->Position().y, UiMng::BackgroundPosi.y);
    EXPECT_EQ(engine::Settings::GetInt("recStagePlay0", -1), 0);
}

// A player's whole visit through the real title: a locked stage bought with
// stones on the stage select, played, retried, and back to the main menu.
TEST_F(HubScene, AVisitBuysALockedStagePlaysItRetriesAndReturnsToTheMainMenu) {
    const int stage = 3;  // a fresh install opens stages 0 and 1 only
    const int price = 100;
    const int stones = 130;
    engine::Settings::SetInt("recStoneCnt", stones);
    engine::Object* title = hub_->Title().Root();
    engine::Object* play = hub_->Play().Root();
    ASSERT_TRUE(StepUntil([&] { return !load_->Covering(); }, 10 * kSecond));

    EXPECT_EQ(RunScript("press StartBtn; press SlctBtn3; wait UnlockBtn; press UnlockBtn; "
                        "wait PlayBtn"),
              "");
    EXPECT_EQ(engine::Settings::GetInt("recStoneCnt", -1), stones - price);
    EXPECT_EQ(engine::Settings::GetString("setStageOpen", ""),
              "True,True,False,True,False,False,False,False,False,False,False");
    EXPECT_EQ(StartMng::SelectNo, stage);

    EXPECT_EQ(RunScript("press PlayBtn"), "");
    ASSERT_TRUE(StepUntil([&] { return hub_->Play().ResultShown(); }, 60 * kSecond));
    EXPECT_EQ(GmMng::stgNo, stage);
    EXPECT_FALSE(title->ActiveSelf());
    EXPECT_EQ(engine::Settings::GetInt("recStagePlay3", -1), 1);

    EXPECT_EQ(RunScript("press RetryBtn"), "");
    ASSERT_TRUE(StepUntil([&] { return !hub_->Play().ResultShown(); }, 4 * kSecond));
    ASSERT_TRUE(StepUntil([&] { return hub_->Play().ResultShown(); }, 60 * kSecond));
    EXPECT_EQ(engine::Settings::GetInt("recStagePlay3", -1), 2);

    EXPECT_EQ(RunScript("press TopBtn"), "");
    ASSERT_TRUE(StepUntil([&] { return title->ActiveSelf() && !load_->Covering(); }, 6 * kSecond));
    EXPECT_FALSE(play->ActiveSelf());
    ASSERT_TRUE(StepUntil([&] { return StartMng::mng->Showing() == StartMng::Screen::MainMenu; },
                          2 * kSecond));
    // The select reopens on the stage last played.
    EXPECT_EQ(StartMng::SelectNo, stage);
    EXPECT_EQ(RunScript("press StartBtn; wait PlayBtn"), "");
}

// The title without a mouse: Tab moves the focus to the play button, Enter
// presses it, Escape goes back from the stage select and closes a panel.
TEST_F(HubScene, TheTitleIsPlayedWithTheKeyboard) {
    ASSERT_TRUE(StepUntil([&] { return !load_->Covering(); }, 10 * kSecond));
    ASSERT_TRUE(StepUntil(
        [&] {
            return StartMng::mng->Showing() == StartMng::Screen::MainMenu && !CmnMng::processFlag;
        },
        2 * kSecond));
    engine::KeyboardFocus& focus = host_->Keys().Focus();
    auto focusOn = [&](const std::string& name) {
        for (int i = 0; i < 40; ++i) {
            host_->PressKey(engine::Key::Tab);
            if (focus.Focused() != nullptr && focus.Focused()->Owner()->Name() == name) {
                return true;
            }
        }
        return false;
    };
    auto reaches = [&](StartMng::Screen screen) {
        return StepUntil([&] { return StartMng::mng->Showing() == screen && !CmnMng::processFlag; },
                         3 * kSecond);
    };

    ASSERT_TRUE(focusOn("StartBtn"));
    host_->PressKey(engine::Key::Enter);
    EXPECT_TRUE(reaches(StartMng::Screen::StageSelect));
    host_->PressKey(engine::Key::Escape);
    EXPECT_TRUE(reaches(StartMng::Screen::MainMenu));

    ASSERT_TRUE(focusOn("HelpBtn"));
    host_->PressKey(engine::Key::Enter);
    EXPECT_TRUE(reaches(StartMng::Screen::Panel));
    // With the panel open the focus only visits the panel's own buttons.
    for (int i = 0; i < 6; ++i) {
        host_->PressKey(engine::Key::Tab);
        ASSERT_NE(focus.Focused(), nullptr);
        EXPECT_NE(focus.Focused()->Owner()->Name(), "StartBtn");
    }
    host_->PressKey(engine::Key::Escape);
    EXPECT_TRUE(reaches(StartMng::Screen::MainMenu));
}

}  // namespace
