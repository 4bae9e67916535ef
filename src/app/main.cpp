// tarnhill: the game. Without options it opens the desktop window; with
// `--headless --frames N` it runs the scene for N fixed steps of 1/60 s without
// a window and prints what happened. `--screenshot FILE` captures the screen of
// the last frame (after N frames) in either host.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/PlayScene.h"
#include "app/app_options.h"
#include "app/command_line.h"
#include "app/demo_scene.h"
#include "platform/engine/scene.h"
#include "platform/headless/headless_host.h"
#include "platform/sdl/sdl_host.h"
#include "platform/system/files.h"
#include "platform/system/game_time.h"
#include "platform/system/log.h"

namespace {

int RunDesktop(long long frames, const std::optional<std::string>& screenshot, bool fullscreen) {
    engine::SdlHost host;
    engine::SdlHost::Options options;
    options.fullscreen = fullscreen;
    if (!host.Open(options)) {
        std::fprintf(stderr,
                     "tarnhill: no window could be opened; on a machine without a display run "
                     "it under Xvfb (xvfb-run -a build/release/src/app/tarnhill) or use "
                     "--headless\n");
        return 1;
    }
    engine::Scene scene;
    tarnhill_app::DemoScene demo;
    demo.Build();
    int run = 0;
    if (screenshot) {
        // The capture is of the last frame: run up to it, then ask for it.
        if (frames > 1) {
            run += host.Run(scene, static_cast<int>(frames - 1));
        }
        if (!host.QuitRequested()) {
            host.RequestCapture(*screenshot);
            run += host.Run(scene, 1);
        }
    } else {
        run = host.Run(scene, static_cast<int>(frames));
    }
    std::printf("tarnhill: %d frames, %.3f s of game time\n", run, engine::Time::GameTime());
    if (screenshot && !std::filesystem::exists(*screenshot)) {
        return 1;
    }
    return 0;
}

int RunHeadless(long long frames, const std::optional<std::string>& screenshot) {
    engine::HeadlessHost host;
    tarnhill_app::DemoScene demo;
    demo.Build();
    // Tap the demo's button once halfway, so the touch path runs too.
    const long long tapAt = frames >= 4 ? frames / 2 : -1;
    for (long long i = 0; i < frames; ++i) {
        if (i == tapAt) {
            host.PressAtWorld(demo.ButtonPosition());
        } else if (i == tapAt + 1) {
            host.ReleaseAtWorld(demo.ButtonPosition());
        }
        if (screenshot && i + 1 == frames) {
            host.Renderer().RequestCapture(*screenshot);
        }
        host.Step();
    }
    std::printf("tarnhill headless: %llu frames, %.3f s of game time\n",
                static_cast<unsigned long long>(engine::Time::FrameCount()),
                engine::Time::GameTime());
    for (const std::string& line : demo.Describe()) {
        std::printf("%s\n", line.c_str());
    }
    if (screenshot && host.Renderer().Capture().CapturesWritten() == 0) {
        return 1;  // the reason has been logged
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tarnhill_app::CommandLine cl;
    cl.AddOption("help", "", "show this help");
    cl.AddOption("headless", "", "run without a window, in virtual time (1/60 s per frame)");
    cl.AddOption("frames", "N",
                 "frames to run (default: 600 with --headless, until closed in the window)");
    cl.AddOption("screenshot", "FILE", "capture the screen after the last frame to a PNG file");
    cl.AddOption("fullscreen", "", "open the window fullscreen (F11 toggles)");
    cl.AddOption("stage", "N", "play stage N (0 to 10)");
    cl.AddOption("autoplay", "LANE",
                 "with --stage: a perfect player climbs to LANE (easy, normal, hard); none "
                 "starts the run and never turns");
    cl.AddOption("data-dir", "DIR", "keep settings, records and logs in DIR");
    tarnhill_app::AddCommonOptions(cl);
    if (!cl.Parse(argc, argv)) {
        std::fprintf(stderr, "tarnhill: %s\n%s", cl.Error().c_str(), cl.Usage("tarnhill").c_str());
        return 2;
    }
    if (cl.Has("help")) {
        std::printf("%s", cl.Usage("tarnhill").c_str());
        return 0;
    }
    const bool headless = cl.Has("headless");
    if (const auto dataDir = cl.Value("data-dir")) {
        engine::Files::SetDataDir(*dataDir);
    }
    engine::Files::LocateAssetsFromExecutable();
    if (const auto done = tarnhill_app::ApplyCommonOptions(cl)) {
        return *done;
    }
    if (cl.Has("stage")) {
        return tarnhill_app::RunStageFromCommandLine(cl, headless);
    }
    const auto frames = cl.Integer("frames", headless ? 600 : 0, 0, 100'000'000);
    if (!frames) {
        std::fprintf(stderr, "tarnhill: %s\n", cl.Error().c_str());
        return 2;
    }
    const std::optional<std::string> screenshot = cl.Value("screenshot");
    if (screenshot && (screenshot->empty() || *frames < 1)) {
        std::fprintf(stderr,
                     "tarnhill: --screenshot needs a file name and --frames N of 1 or more\n");
        return 2;
    }
    if (headless) {
        return RunHeadless(*frames, screenshot);
    }
    return RunDesktop(*frames, screenshot, cl.Has("fullscreen"));
}
