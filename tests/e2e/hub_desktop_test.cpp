// The game's hub on the desktop host, in this process, in a window under
// Xvfb: the screenshot after the start-up reveal is the window's own picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/hub.h"
#include "frontend/LoadMng.h"
#include "platform/sdl/sdl_host.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"
#include "sdl/picture.h"
#include "sdl/xvfb_display.h"

// SDL leaves libdbus's connection buffers (and the GL driver some of its own)
// allocated at exit, in libraries built without frame pointers, so
// LeakSanitizer can neither free nor match them; the hub's own leaks are
// checked by the headless tests.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace {

namespace fs = std::filesystem;

// On the desktop host the screenshot after a switch is the window's own
// picture, of the title the switch revealed, not of the cover.
TEST(HubDesktop, TheRevealLeavesAPictureOfTheWindow) {
    tarnhill_test::XvfbDisplay display;
    ASSERT_TRUE(display.Running());
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const fs::path dir =
        fs::temp_directory_path() / ("tarnhill_hub_desktop_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::Files::SetDataDir(dir);
    ASSERT_TRUE(engine::Settings::Open(dir / "settings.db"));
    {
        engine::SdlHost host;
        ASSERT_TRUE(host.Open(engine::HostOptions{}));
        tarnhill_app::HubOptions options;
        options.launcher = false;  // the start-up checks have tests of their own
        tarnhill_app::Hub hub(options);
        hub.Build();
        LoadMng* load = hub.Switch();
        const fs::path covered = dir / "covered.png";
        host.Run(30);
        ASSERT_TRUE(host.RequestCapture(covered));
        host.Run(60 * 10, [load] { return !load->Covering(); });
        ASSERT_FALSE(load->Covering());
        host.Run(2);
        tarnhill_test::Picture shot(LoadMng::ScreenshotPath());
        tarnhill_test::Picture cover(covered);
        ASSERT_TRUE(shot.Loaded()) << LoadMng::ScreenshotPath();
        ASSERT_TRUE(cover.Loaded());
        EXPECT_EQ(shot.Width(), 540);
        EXPECT_EQ(shot.Height(), 960);
        // Not the cover: most of the picture differs from the covered window.
        int differ = 0;
        int samples = 0;
        for (int y = 0; y < shot.Height(); y += 16) {
            for (int x = 0; x < shot.Width(); x += 16) {
                ++samples;
                differ += tarnhill_test::Near(shot.At(x, y), cover.At(x, y)) ? 0 : 1;
            }
        }
        EXPECT_GT(differ, samples / 2);
        host.Quit();
    }
    engine::Settings::Close();
    fs::remove_all(dir);
}

}  // namespace
