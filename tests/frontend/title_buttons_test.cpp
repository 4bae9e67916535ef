// The title's buttons on the headless host: the panel frame's timings under
// the busy flag, a release after sliding off, the back key, the free-stone
// video, the share, the maker's app list and the play button.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/LoadMng.h"
#include "frontend/StartMenu.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "platform/services/share_sheet.h"
#include "platform/system/back_key.h"
#include "platform/system/config.h"
#include "platform/system/log.h"
#include "services/CmnMng.h"
#include "support/recording_share_sheet.h"
#include "title_scene_support.h"

namespace {

using engine::Settings;
using title_test::TitleFixture;
using Screen = StartMng::Screen;
using tarnhill_test::RecordingShareSheet;
using tarnhill_test::SharedItem;

// Fixture for the title's button tests. Build must run before a test presses or reads anything,
// since it creates the host and screen and returns only once the main menu rests. Hooks, config
// values and share sheets that a test sets are process-wide, so the tests that set them take them
// down again themselves.
class TitleButtons : public TitleFixture {
  protected:
    // A button's pressed look is the enabled state of the Sprite on its own object. A button that
    // isn't found reads as not pressed, so a false result says nothing about whether the button
    // exists.
    bool PressedLook(const std::string& name) {
        engine::Object* button = Find(name);
        return button != nullptr && button->GetComponent<engine::Sprite>()->Enabled();
    }
};

TEST_F(TitleButtons, PanelOpensAndClosesWithTheButtonsBlockedMeanwhile) {
    struct Case {
        const char* button;
        int panel;
    };
    Build();
    // All three panels run in one scene, so each pass also relies on the one before having closed
    // completely and lowered the busy flag.
    for (const Case c : {Case{"HelpBtn", 2}, Case{"SettingBtn", 3}, Case{"CharaBtn", 0}}) {
        SCOPED_TRACE(c.button);
        Click(c.button);
        EXPECT_TRUE(CmnMng::processFlag);
        EXPECT_EQ(StartMng::ModalNo, c.panel);
        EXPECT_FALSE(Start().StartBtn->ActiveSelf());
        // Blocked while the frame opens: another panel button and the play
        // button do nothing.
        int busyFrames = 2;  // the click's own two frames
        // Click steps two frames even when the press is ignored, so they are added by hand and the
        // loop below starts counting from 4.
        Click("ShareBtn");
        busyFrames += 2;
        EXPECT_EQ(StartMng::ModalNo, c.panel);
        // The limit of 200 turns a flag that never drops into a failed upper bound instead of an
        // endless loop. At 60 frames a second the expected 1.2 s is 72 frames, inside the 66 to 80
        // allowed.
        while (CmnMng::processFlag && busyFrames < 200) {
            host_->Step();
            ++busyFrames;
        }
        // Rotation 0.1 + 0.4 s, then 0.2 s and 0.5 s: about 1.2 s.
        EXPECT_GE(busyFrames, 66);
        EXPECT_LE(busyFrames, 80);
        EXPECT_EQ(Start().Showing(), Screen::Panel);
        EXPECT_TRUE(Start().ModalObj->ActiveSelf());
        EXPECT_EQ(Start().ModalObj->LocalScale().x, 1.0f);
        EXPECT_TRUE(Start().ModalCloseBtn->ActiveSelf());
        EXPECT_FALSE(Start().StartMenuCenter->ActiveSelf());
        EXPECT_FALSE(Start().TransferBtn->ActiveSelf());

        // The title's buttons lie behind the frame's blocker.
        Click("HelpBtn");
        Click("RankBtn");
        EXPECT_EQ(Start().Showing(), Screen::Panel);
        EXPECT_EQ(StartMng::ModalNo, c.panel);

        Click("CloseBtn");
        // The close button has to be gone within the click's own two frames, long before the
        // closing ends, so it cannot be pressed a second time.
        EXPECT_FALSE(Start().ModalCloseBtn->ActiveSelf());
        ASSERT_TRUE(WaitFor(Screen::MainMenu));
        EXPECT_FALSE(CmnMng::processFlag);
        EXPECT_FALSE(Start().ModalObj->ActiveSelf());
        EXPECT_TRUE(Start().StartMenuCenter->ActiveSelf());
        EXPECT_TRUE(Start().StartBtn->ActiveSelf());
        // Reaching the main menu state is not taken as the end of the menu's turn. Forty more
        // frames, two thirds of a second, let it settle before the angle is compared with zero.
        host_->Step(40);
        EXPECT_FLOAT_EQ(Start().StartMenuCenter->LocalRotationZ(), 0.0f);
    }
}

TEST_F(TitleButtons, ReleaseAfterSlidingOntoAnotherButtonOnlyRestoresTheLook) {
    Build();
    // Click would release at the point it pressed, so the press, the slide and the release are
    // injected one by one here.
    host_->PressAtWorld(WorldOf("StartBtn"));
    host_->Step();
    EXPECT_TRUE(PressedLook("StartBtn"));
    host_->MoveToWorld(WorldOf("HelpBtn"));
    host_->Step();
    EXPECT_FALSE(PressedLook("StartBtn"));
    host_->ReleaseAtWorld(WorldOf("HelpBtn"));
    // Opening a panel keeps the busy flag up for at least 66 frames, so after 30 a wrongly opened
    // one would still show in the checks below.
    host_->Step(30);
    EXPECT_FALSE(PressedLook("StartBtn"));
    EXPECT_FALSE(PressedLook("HelpBtn"));
    EXPECT_FALSE(CmnMng::processFlag);
    EXPECT_EQ(Start().Showing(), Screen::MainMenu);
    EXPECT_FALSE(Start().ModalObj->ActiveSelf());

    // A stage button fades its highlight back out and stays unselected.
    Click("StartBtn");
    ASSERT_TRUE(WaitFor(Screen::StageSelect));
    engine::Object* stage1 = Find("SlctBtn1");
    host_->PressAtWorld(WorldOf("SlctBtn1"));
    // The highlight fades in while the button is held, so after ten frames its alpha only has to
    // be above zero.
    host_->Step(10);
    EXPECT_GT(stage1->GetComponent<engine::Sprite>()->color.a, 0.0f);
    host_->MoveToWorld(WorldOf("SlctBtn0"));
    host_->Step();
    host_->ReleaseAtWorld(WorldOf("SlctBtn0"));
    host_->Step(40);
    EXPECT_EQ(stage1->GetComponent<engine::Sprite>()->color.a, 0.0f);
    // Stage 1 was pressed but released elsewhere, so stage 0 ends as the selected one with its
    // highlight at full alpha.
    EXPECT_EQ(StartMng::SelectNo, 0);
    EXPECT_EQ(Find("SlctBtn0")->GetComponent<engine::Sprite>()->color.a, 1.0f);
}

TEST_F(TitleButtons, BackKeyClosesThePanelLeavesTheSelectAndQuitsOnlyFromAPhoneMainMenu) {
    // The quit at the end depends on this override; the desktop test below runs without it and
    // sees none.
    ASSERT_TRUE(engine::Device::ApplyOverride("platform", "android"));
    Build();
    Click("HelpBtn");
    ASSERT_TRUE(WaitFor(Screen::Panel));
    engine::BackKey::Press();
    host_->Step(2);
    EXPECT_FALSE(engine::Application::QuitRequested());
    ASSERT_TRUE(WaitFor(Screen::MainMenu));
    EXPECT_FALSE(Start().ModalObj->ActiveSelf());

    Click("StartBtn");
    // During the move the key is used up and nothing else happens.
    engine::BackKey::Press();
    host_->Step(2);
    EXPECT_FALSE(engine::Application::QuitRequested());
    // Arriving at the stage select shows that the key pressed during the move did not turn it
    // back.
    ASSERT_TRUE(WaitFor(Screen::StageSelect));
    engine::BackKey::Press();
    host_->Step(2);
    EXPECT_FALSE(engine::Application::QuitRequested());
    ASSERT_TRUE(WaitFor(Screen::MainMenu));
    EXPECT_TRUE(Start().StartMenu->ActiveSelf());

    // On the main menu the key is the common manager's: on a phone it quits.
    engine::BackKey::Press();
    host_->Step(2);
    // Quitting is only a recorded request, so the test runs on; the fixture resets it before and
    // after each test.
    EXPECT_TRUE(engine::Application::QuitRequested());
}

TEST_F(TitleButtons, BackKeyOnTheDesktopMainMenuDoesNothing) {
    Build();
    engine::BackKey::Press();
    host_->Step(2);
    EXPECT_FALSE(engine::Application::QuitRequested());
    EXPECT_EQ(Start().Showing(), Screen::MainMenu);
    EXPECT_FALSE(CmnMng::processFlag);
}

TEST_F(TitleButtons, ShareSendsTheTextWithTheTitleScreenshot) {
    std::vector<SharedItem> shared;
    // The recording sheet writes into the local list through a pointer, so it must be deactivated
    // before that list goes out of scope.
    engine::ShareSheet::SetActive(std::make_unique<RecordingShareSheet>(&shared));
    const std::string link = "https://tarnhill.test/get";
    engine::Config::Set("ShortLink", link);
    const auto temp = engine::Files::TemporaryCachePath();
    // The screenshot is written here by the test, and opening the file for writing would fail
    // silently without its folder.
    std::filesystem::create_directories(temp);

    Build("Japanese");
    // No screenshot yet: the text goes alone.
    Click("ShareBtn");
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].text, "Tarnhillをプレイ！ #TarnhillApp\n" + link);
    EXPECT_TRUE(shared[0].link.empty());
    EXPECT_TRUE(shared[0].image.empty());

    std::ofstream(temp / "screenshotS.png") << "png";
    // The screen is not rebuilt, so the English text below shows that the language is read when
    // the button is pressed.
    CmnMng::Lang = "English";
    Click("ShareBtn");
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[1].text, "Played Tarnhill!  #TarnhillApp\n" + link);
    EXPECT_EQ(shared[1].image, temp / "screenshotS.png");
    engine::ShareSheet::SetActive(nullptr);
    engine::Config::Clear();
}

TEST_F(TitleButtons, AppListButtonOpensTheMakersPageInTheBrowser) {
    // A port nothing listens on: the start-up's property check fails at once.
    engine::Config::Set("LauncherURL", "http://127.0.0.1:9/");
    Build();
    Click("MarloBtn");
    std::ifstream log(dir_ / "opened.jsonl");
    std::stringstream read;
    read << log.rdbuf();
    const std::string lines = read.str();
    EXPECT_NE(lines.find("http://127.0.0.1:9/applist/all.php?Name=Tarnhill"), std::string::npos)
        << lines;
    // Each opened page is one line of the record, so a single newline means the press opened the
    // page just once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);
    engine::Config::Clear();
}

TEST_F(TitleButtons, FreeStoneVideoPaysIntoTheStoneCount) {
    Settings::SetInt("recStoneCnt", 7);
    bool loaded = false;
    int played = 0;
    // The answer is or-ed into the shared flag, so this hook never cancels a true from another
    // listener. Both hooks capture locals by reference and must be removed before the test ends.
    const auto loadedHook = CmnMng::rewardVideoLoaded.Add([&](bool& out) { out = out || loaded; });
    const auto playHook = CmnMng::rewardVideoPlay.Add([&] { ++played; });
    Build();
    StartMenu* freeStone = Find("FreeStoneBtn")->GetComponent<StartMenu>();
    engine::Object* cover = freeStone->InstObj[0].Get();
    host_->Step(3);
    EXPECT_TRUE(cover->ActiveSelf());
    loaded = true;
    host_->Step();
    EXPECT_FALSE(cover->ActiveSelf());

    // The video is played; the cover is back until the next one is ready.
    loaded = false;
    Click("FreeStoneBtn");
    EXPECT_EQ(played, 1);
    EXPECT_EQ(CmnMng::RewardType, "FreeStone");
    host_->Step();
    EXPECT_TRUE(cover->ActiveSelf());

    // The reward result is reported directly, in place of a video's end. True adds RewardStone to
    // the stored 7, and the false that follows must leave that sum unchanged.
    Start().RewardCtr(true);
    EXPECT_EQ(Settings::GetInt("recStoneCnt"), 7 + CmnMng::RewardStone);
    Start().RewardCtr(false);
    EXPECT_EQ(Settings::GetInt("recStoneCnt"), 7 + CmnMng::RewardStone);
    CmnMng::rewardVideoLoaded.Remove(loadedHook);
    CmnMng::rewardVideoPlay.Remove(playHook);
}

TEST_F(TitleButtons, LaterSubsystemsAreReachedThroughTheirHooks) {
    int pointPanel = 0;
    const auto pointHook = StartMenu::pointPanelOpen.Add([&] { ++pointPanel; });
    Build();
    // The point button is hidden until the point service shows it; then it
    // opens the point panel and dims itself.
    Start().PlumoBtn->SetActive(true);
    Click("PlumoBtn");
    EXPECT_EQ(pointPanel, 1);
    // The touch area is switched off along with the dimming, so the point button takes no presses
    // until RewardBtnControl(true) enables it again.
    EXPECT_FALSE(Start().PlumoBtn->GetComponent<engine::BoxArea>()->Enabled());
    EXPECT_FLOAT_EQ(Start().PlumoBtn->GetComponent<engine::Sprite>()->color.a, 0.6f);
    Start().RewardBtnControl(true);
    EXPECT_TRUE(Start().PlumoBtn->GetComponent<engine::BoxArea>()->Enabled());
    StartMenu::pointPanelOpen.Remove(pointHook);

    int transfers = 0;
    const auto transferHook = StartMenu::transferOpen.Add([&](engine::Object*) { ++transfers; });
    Click("TransferBtn");
    EXPECT_EQ(transfers, 1);
    StartMenu::transferOpen.Remove(transferHook);

    // Without a scene switch the play button logs and stays.
    engine::LogCapture log;
    // Stages count from 0, so -1 can only mean that the hook was never called.
    int chosen = -1;
    const auto stageHook = StartMenu::stageChosen.Add([&](int stage) { chosen = stage; });
    Click("StartBtn");
    ASSERT_TRUE(WaitFor(Screen::StageSelect));
    Click("PlayBtn");
    EXPECT_TRUE(log.Contains("PlayBtn has no scene switch"));
    EXPECT_EQ(chosen, -1);
    EXPECT_TRUE(Start().SelectPlayBtn->ActiveSelf());
    StartMenu::stageChosen.Remove(stageHook);
}

TEST_F(TitleButtons, PlayButtonHandsTheSelectedStageToTheSceneSwitch) {
    int chosen = -1;
    const auto stageHook = StartMenu::stageChosen.Add([&](int stage) { chosen = stage; });
    Build("English", true);
    Click("StartBtn");
    ASSERT_TRUE(WaitFor(Screen::StageSelect));
    Click("SlctBtn1");
    // Picking a stage must leave the screen on the stage select, as the play button is pressed
    // from there.
    ASSERT_TRUE(WaitFor(Screen::StageSelect));
    StartMenu* play = Start().SelectPlayBtn->GetComponent<StartMenu>();
    ASSERT_EQ(play->InstObj.size(), 1u);
    EXPECT_NE(play->InstObj[0]->GetComponent<LoadMng>(), nullptr);
    EXPECT_EQ(play->ParentObj.Get(), screen_->Root());
    Click("PlayBtn");
    // The 1 comes from SlctBtn1; a 0 would mean that the press on it had not changed the
    // selection.
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(Start().SelectPlayBtn->ActiveSelf());
    StartMenu::stageChosen.Remove(stageHook);
}

TEST_F(TitleButtons, TextsFollowTheLanguage) {
    Build("Japanese");
    EXPECT_EQ(Start().MainLogo->image, Start().MainLogoSp[0]);
    EXPECT_EQ(Start().TransferBtnText->image, Start().TransferBtnSp[0]);
    // The language is set directly, and the texts are checked after a trip through the settings
    // panel. In the image pairs, index 0 is Japanese and 1 is English.
    CmnMng::Lang = "English";
    Click("SettingBtn");
    ASSERT_TRUE(WaitFor(Screen::Panel));
    Click("CloseBtn");
    ASSERT_TRUE(WaitFor(Screen::MainMenu));
    EXPECT_EQ(Start().MainLogo->image, Start().MainLogoSp[1]);
    EXPECT_EQ(Start().TransferBtnText->image, Start().TransferBtnSp[1]);
    for (const StartMng::LangText& text : Start().LangTexts) EXPECT_EQ(text.label->text, text.en);
}

}  // namespace
