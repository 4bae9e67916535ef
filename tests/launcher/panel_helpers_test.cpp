// The launcher's two small helpers on the desktop: the app's settings open
// the game's own settings panel on the title (at once, or once the title's
// main menu is at rest), and a browser tab is the system browser, whose
// refusal reaches the caller.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frontend/title_scene_support.h"
#include "launcher/MLWebViewMng.h"
#include "platform/services/external_apps.h"

namespace {

class LauncherHelpers : public title_test::TitleFixture {
  protected:
    void TearDown() override {
        engine::SystemBrowser::SetActive(nullptr);
        title_test::TitleFixture::TearDown();
    }
    bool SettingsShown(int frames = 240) {
        return StepUntil(
            [&] {
                return Start().Showing() == StartMng::Screen::Panel &&
                       StartMng::ModalNo == MLOpenSettings::kSettingsPanel;
            },
            frames);
    }
};

TEST_F(LauncherHelpers, SettingsOpenOnTheTitlesMainMenu) {
    ASSERT_NO_FATAL_FAILURE(Build("English"));
    MLOpenSettings::Open();
    EXPECT_TRUE(CmnMng::processFlag) << "the panel's opening runs";
    EXPECT_TRUE(SettingsShown());
    EXPECT_FALSE(CmnMng::processFlag);
    // Asked again while it shows: it stays, nothing else opens.
    MLOpenSettings::Open();
    host_->Step(60);
    EXPECT_EQ(Start().Showing(), StartMng::Screen::Panel);
    EXPECT_EQ(StartMng::ModalNo, MLOpenSettings::kSettingsPanel);
}

TEST_F(LauncherHelpers, SettingsWaitForTheMainMenuToComeToRest) {
    ASSERT_NO_FATAL_FAILURE(Build("English"));
    Click("StartBtn");
    ASSERT_TRUE(WaitFor(StartMng::Screen::StageSelect));
    Click("BackBtn");
    ASSERT_NE(Start().Showing(), StartMng::Screen::MainMenu);
    MLOpenSettings::Open();
    EXPECT_TRUE(SettingsShown());
}

TEST_F(LauncherHelpers, SettingsAskedOverTheStageSelectStayClosed) {
    ASSERT_NO_FATAL_FAILURE(Build("English"));
    Click("StartBtn");
    ASSERT_TRUE(WaitFor(StartMng::Screen::StageSelect));
    MLOpenSettings::Open();
    host_->Step(120);
    EXPECT_EQ(Start().Showing(), StartMng::Screen::StageSelect);
    EXPECT_EQ(engine::Object::FindInScene("SettingsPanelRequest"), nullptr);
}

TEST_F(LauncherHelpers, SettingsDoNothingOnAndroid) {
    ASSERT_NO_FATAL_FAILURE(Build("English"));
    ASSERT_TRUE(engine::Device::ApplyOverride("platform", "android"));
    MLOpenSettings::Open();
    host_->Step(120);
    EXPECT_EQ(Start().Showing(), StartMng::Screen::MainMenu);
}

TEST_F(LauncherHelpers, BrowserTabOpensTheSystemBrowserAndPassesRefusalsOn) {
    ASSERT_NO_FATAL_FAILURE(Build("English"));
    const auto log = dir_ / "opened.jsonl";
    engine::SystemBrowser::SetActive(std::make_unique<engine::DesktopSystemBrowser>(log, false));
    EXPECT_NO_THROW(CustomTabs::LaunchURL("https://maker.test/appli/privacy/en/"));
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("https://maker.test/appli/privacy/en/"), std::string::npos);

    EXPECT_THROW(CustomTabs::LaunchURL("file:///etc/passwd"), std::runtime_error);
    EXPECT_THROW(CustomTabs::LaunchURL(""), std::runtime_error);
}

}  // namespace
