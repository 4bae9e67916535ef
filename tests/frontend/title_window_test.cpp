// The title in the desktop window under Xvfb: the main menu and the stage
// select in both languages, captured to PNG files (kept in
// $TARNHILL_SHOT_DIR when it is set, for a person to look at).
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../sdl/picture.h"
#include "../sdl/xvfb_display.h"
#include "frontend/CommonObjects.h"
#include "frontend/StartMng.h"
#include "frontend/TitleScreen.h"
#include "frontend/TreasureMng.h"
#include "platform/engine/assets.h"
#include "platform/engine/keys.h"
#include "platform/engine/object.h"
#include "platform/sdl/sdl_host.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"
#include "services/RankingMng.h"

namespace {

namespace fs = std::filesystem;

class TitleWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Xvfb's GL driver, loaded with the window and unloaded after, leaves
        // its one-time set-up behind where the leak check can no longer name
        // the library it came from. This test looks at pictures; the title's
        // own allocations are checked by the headless title tests.
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        tarnhill_test::SuiteDisplay::Start();
    }
    static void TearDownTestSuite() {
        tarnhill_test::SuiteDisplay::Stop();
    }

    void SetUp() override {
        ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running()) << "Xvfb could not be started";
        dir_ = fs::temp_directory_path() / ("tarnhill_title_window_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const char* keep = std::getenv("TARNHILL_SHOT_DIR");
        shots_ = keep != nullptr && *keep != '\0' ? fs::path(keep) : dir_ / "shots";
        fs::create_directories(shots_);
        engine::Files::SetDataDir(dir_);
        engine::Device::ResetOverrides();
        engine::Assets::Instance().Clear();
        engine::Assets::Instance().SetRoot(tarnhill_test::BakedAssets());
    }
    void TearDown() override {
        engine::Device::ResetOverrides();
        fs::remove_all(dir_);
    }

    bool RunUntil(engine::Host& host, StartMng::Screen screen) {
        for (int i = 0; i < 300; ++i) {
            // A screen is at rest once its transition has also let go of the
            // busy flag: a button pressed before that is ignored, as it is
            // for a player.
            if (StartMng::mng && StartMng::mng->Showing() == screen && !CmnMng::processFlag)
                return true;
            if (!host.RunFrame())
                return false;
        }
        return false;
    }
    void Click(engine::Host& host, const std::string& name) {
        engine::Object* button = engine::Object::FindInScene(name);
        ASSERT_NE(button, nullptr) << name;
        const engine::Vec3 p = button->Position();
        host.InjectPointer(true, {p.x, p.y});
        host.RunFrame();
        host.InjectPointer(false, {p.x, p.y});
        host.RunFrame();
    }
    // A press in the window, until the title has reached `screen`. The
    // window runs in real time on a machine that may be busy with other tests,
    // and a press that the window lost is pressed again (three tries); what
    // the buttons do is checked frame by frame on the headless host, this
    // test is about what the window shows.
    bool ClickUntil(engine::Host& host, const std::string& name, StartMng::Screen screen) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            // A button already gone (its press took effect after all, and the
            // title is on its way) is not pressed again.
            if (engine::Object* button = engine::Object::FindInScene(name);
                button != nullptr && button->ActiveInHierarchy()) {
                Click(host, name);
            }
            if (RunUntil(host, screen)) {
                return true;
            }
        }
        return false;
    }
    // Up to 300 frames until `done`.
    bool RunFramesUntil(engine::Host& host, const std::function<bool()>& done) {
        for (int i = 0; i < 300; ++i) {
            if (done())
                return true;
            if (!host.RunFrame())
                return false;
        }
        return done();
    }
    void Capture(engine::Host& host, const std::string& name, int width = 540, int height = 960) {
        const fs::path file = shots_ / (name + ".png");
        fs::remove(file);
        ASSERT_TRUE(host.RequestCapture(file));
        host.RunFrame();
        host.RunFrame();
        tarnhill_test::Picture picture(file);
        ASSERT_TRUE(picture.Loaded()) << file;
        EXPECT_EQ(picture.Width(), width);
        EXPECT_EQ(picture.Height(), height);
    }

    fs::path dir_;
    fs::path shots_;
};

struct ShotCase {
    const char* language;
    const char* suffix;
    int width;
    int height;
};

// One window per test (and so per process under ctest): the GL driver that
// SDL loads is set up once.
class TitleShots : public TitleWindow, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(TitleShots, MainMenuStageSelectAndPanelFrame) {
    const ShotCase& c = GetParam();
    const std::string language = c.language;
    ASSERT_TRUE(engine::Device::ApplyOverride(
        "screen", std::to_string(c.width) + "x" + std::to_string(c.height)));
    ASSERT_TRUE(engine::Settings::Open(dir_ / "settings.db"));
    engine::Settings::SetString("setLanguage", language);
    engine::Settings::SetInt("recStoneCnt", 120);
    engine::Settings::SetInt("recStageStep1", 1234);
    engine::Settings::SetInt("recStageTurn1", 56);
    engine::Settings::SetString("recStageLv1", "clear,clear,not");
    {
        engine::SdlHost host;
        ASSERT_TRUE(host.Open(engine::HostOptions{}));
        frontend::BuildCommonObjects();
        frontend::TitleScreen title;
        title.Build();
        host.RunFrame();
        title.Show();
        ASSERT_TRUE(RunUntil(host, StartMng::Screen::MainMenu));
        const std::string suffix = c.suffix;
        Capture(host, "title" + suffix, c.width, c.height);

        ASSERT_TRUE(ClickUntil(host, "StartBtn", StartMng::Screen::StageSelect));
        ASSERT_TRUE(ClickUntil(host, "SlctBtn1", StartMng::Screen::StageSelect));
        for (int i = 0; i < 40; ++i) host.RunFrame();
        Capture(host, "select" + suffix, c.width, c.height);

        ASSERT_TRUE(ClickUntil(host, "SlctBtn3", StartMng::Screen::StageSelect));
        for (int i = 0; i < 40; ++i) host.RunFrame();
        Capture(host, "select_locked" + suffix, c.width, c.height);

        // Page 1 opens on stage 8, whose title has a smaller second line.
        ASSERT_TRUE(ClickUntil(host, "NextBtn", StartMng::Screen::StageSelect));
        for (int i = 0; i < 40; ++i) host.RunFrame();
        Capture(host, "select_page1" + suffix, c.width, c.height);

        ASSERT_TRUE(ClickUntil(host, "BackBtn", StartMng::Screen::MainMenu));

        // The leaderboard (no server here: its offline view), closed by the
        // back key as a player closes it.
        Click(host, "RankBtn");
        ASSERT_TRUE(RunFramesUntil(host, [] { return RankingMng::ScreenOpen(); }));
        for (int i = 0; i < 60; ++i) host.RunFrame();
        Capture(host, "leaderboard" + suffix, c.width, c.height);
        host.InjectKey(engine::Key::Escape, true, false);
        host.RunFrame();
        host.InjectKey(engine::Key::Escape, false, false);
        ASSERT_TRUE(RunFramesUntil(host, [] { return !RankingMng::ScreenOpen(); }));
        ASSERT_TRUE(RunUntil(host, StartMng::Screen::MainMenu));

        ASSERT_TRUE(ClickUntil(host, "HelpBtn", StartMng::Screen::Panel));
        Capture(host, "panel_frame" + suffix, c.width, c.height);
        ASSERT_TRUE(ClickUntil(host, "CloseBtn", StartMng::Screen::MainMenu));
        ASSERT_TRUE(ClickUntil(host, "SettingBtn", StartMng::Screen::Panel));
        Capture(host, "panel_settings" + suffix, c.width, c.height);
        ASSERT_TRUE(ClickUntil(host, "CloseBtn", StartMng::Screen::MainMenu));
        ASSERT_TRUE(ClickUntil(host, "CharaBtn", StartMng::Screen::Panel));
        Capture(host, "panel_chara" + suffix, c.width, c.height);

        // The treasure panel, its ring turning.
        Click(host, "TreasureBtn");
        ASSERT_TRUE(RunFramesUntil(host, [] {
            // The dressing panel's button hides while its treasure panel is
            // open; the entrance ends by clearing the busy flag.
            engine::Object* origin = TreasureMng::OriginBtn.Get();
            return origin != nullptr && !origin->ActiveSelf() && !CmnMng::processFlag;
        }));
        for (int i = 0; i < 90; ++i) host.RunFrame();
        Capture(host, "treasure" + suffix, c.width, c.height);
        host.Quit();
    }
    engine::Settings::Close();
}

// The phone's usual 9:16 in both languages, and the shortest screen the
// layout allows (2:3).
INSTANTIATE_TEST_SUITE_P(Screens, TitleShots,
                         ::testing::Values(ShotCase{"Japanese", "_jp", 540, 960},
                                           ShotCase{"English", "_en", 540, 960},
                                           ShotCase{"Japanese", "_jp_short", 640, 960}),
                         [](const ::testing::TestParamInfo<ShotCase>& param) {
                             return std::string(param.param.suffix + 1);
                         });

}  // namespace
