// tarnhill: the game. `--headless --frames N` runs the scene for N fixed steps
// of 1/60 s without a window and prints what happened.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/PlayScene.h"
#include "app/demo_scene.h"
#include "platform/files.h"
#include "platform/game_time.h"
#include "platform/headless/headless_host.h"
#include "platform/log.h"

namespace {

int RunHeadless(long long frames) {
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
        host.Step();
    }
    std::printf("tarnhill headless: %llu frames, %.3f s of game time\n",
                static_cast<unsigned long long>(engine::Time::FrameCount()),
                engine::Time::GameTime());
    for (const std::string& line : demo.Describe()) {
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tarnhill_app::CommandLine cl;
    cl.AddOption("help", "", "show this help");
    cl.AddOption("headless", "", "run without a window, in virtual time (1/60 s per frame)");
    cl.AddOption("frames", "N", "with --headless: frames to run (default 600)");
    cl.AddOption("stage", "N", "play stage N (0 to 10)");
    cl.AddOption("autoplay", "LANE",
                 "with --stage: a perfect player climbs to LANE (easy, normal, hard); none "
                 "starts the run and never turns");
    cl.AddOption("data-dir", "DIR", "keep settings, records and logs in DIR");
    if (!cl.Parse(argc, argv)) {
        std::fprintf(stderr, "tarnhill: %s\n%s", cl.Error().c_str(), cl.Usage("tarnhill").c_str());
        return 2;
    }
    if (cl.Has("help")) {
        std::printf("%s", cl.Usage("tarnhill").c_str());
        return 0;
    }
    if (const auto dataDir = cl.Value("data-dir")) {
        engine::Files::SetDataDir(*dataDir);
    }
    if (cl.Has("stage")) {
        return tarnhill_app::RunStageFromCommandLine(cl, cl.Has("headless"));
    }
    const auto frames = cl.Integer("frames", 600, 0, 100'000'000);
    if (!frames) {
        std::fprintf(stderr, "tarnhill: %s\n", cl.Error().c_str());
        return 2;
    }
    if (cl.Has("headless")) {
        return RunHeadless(*frames);
    }
    std::fprintf(stderr, "tarnhill: this build has no desktop host yet; run with --headless\n%s",
                 cl.Usage("tarnhill").c_str());
    return 2;
}
