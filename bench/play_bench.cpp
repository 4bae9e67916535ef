// The play scene's budgets (see bench/play.cmake). Every figure is taken on the
// real scene: the managers, the layout, the sounds, the music object and the
// play root, assembled as `tarnhill --stage` does it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "play/PlayScreen.h"
#include "platform/system/application.h"
#include "platform/engine/assets.h"
#include "platform/system/files.h"
#include "platform/headless/headless_host.h"
#include "platform/system/log.h"
#include "platform/engine/scene.h"
#include "platform/sdl/sdl_host.h"
#include "platform/system/settings.h"
#include "play/GmMng.h"
#include "play/autopilot.h"

namespace {

void Prepare() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    engine::SetStderrLevel(engine::LogLevel::Error);
    engine::Files::SetAssetsDir(TARNHILL_BENCH_ASSETS);
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tarnhill_bench_play_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    engine::Files::SetDataDir(dir);
    engine::Settings::Open(dir / "settings.db");
}

// The autopilot taps through the headless host, as in `--headless --autoplay`.
void Connect(PlayScreen& scene, engine::HeadlessHost& host) {
    if (PlayAutopilot* pilot = scene.Autopilot()) {
        pilot->inject = [&host](bool press, engine::Vec2 world) {
            press ? host.PressAtWorld(world) : host.ReleaseAtWorld(world);
        };
    }
}

long ResidentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::char_traits<char>::length(field));
        }
    }
    return -1;
}

void BM_BuildStaircase(benchmark::State& state) {
    Prepare();
    engine::HeadlessHost host;
    PlayScreenOptions options;
    options.stage = static_cast<int>(state.range(0));
    auto screen = PlayScreen::BuildStandAlone(options);
    PlayScreen& scene = *screen;
    host.Step();
    scene.Show();  // the first set-up
    GmMng* gm = scene.Manager();
    std::size_t steps = 0;
    for (auto _ : state) {
        gm->SetUp();
        state.PauseTiming();
        // The staircase replaced goes at the end of the frame.
        host.Step();
        steps = 0;
        for (int lane = 0; lane < 3; ++lane) {
            steps += gm->stageChild[static_cast<std::size_t>(lane)]->ChildCount();
        }
        state.ResumeTiming();
    }
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_BuildStaircase)->Arg(7)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PlayFrame(benchmark::State& state) {
    Prepare();
    engine::HeadlessHost host;
    PlayScreenOptions options;
    options.stage = 7;
    options.autoplayLane = 2;
    auto screen = PlayScreen::BuildStandAlone(options);
    PlayScreen& scene = *screen;
    Connect(scene, host);
    host.Step();
    scene.Show();
    // Into the middle of the run, where the most steps are in view.
    while (GmMng::stepCnt < 300 && !scene.ResultShown()) {
        host.Step();
    }
    for (auto _ : state) {
        host.Step();
    }
    if (!GmMng::isPlaying) {
        state.SkipWithError("the run ended during the measurement");
    }
    state.counters["stepCnt"] = GmMng::stepCnt;
}
// 3,000 frames: 50 s of the run's 142 s, all of them inside the run.
BENCHMARK(BM_PlayFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_AutoplayStage7(benchmark::State& state) {
    Prepare();
    long frames = 0;
    for (auto _ : state) {
        // Decoding the track is part of starting a stage.
        engine::Assets::Instance().Clear();
        engine::HeadlessHost host;
        PlayScreenOptions options;
        options.stage = 7;
        options.autoplayLane = 2;
        auto screen = PlayScreen::BuildStandAlone(options);
        PlayScreen& scene = *screen;
        Connect(scene, host);
        host.Step();
        scene.Show();
        frames = 1;
        while (!scene.ResultShown() && frames < 60 * 60 * 4) {
            host.Step();
            ++frames;
        }
        if (!GmMng::cleared) {
            state.SkipWithError("the autoplayed run did not clear stage 7");
        }
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["music_s"] = static_cast<double>(frames) / 60.0;
}
BENCHMARK(BM_AutoplayStage7)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Besides the figure itself: the process before the window opens, with the
// window (and the drawing stack behind it), and with the scene built (the
// stage's track decoded), so that a figure over budget shows where it goes.
void BM_DesktopMemoryStage7(benchmark::State& state) {
    Prepare();
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    long peak = 0;
    long now = 0;
    long opened = 0;
    long built = 0;
    const long start = ResidentKiB("VmRSS:");
    for (auto _ : state) {
        engine::Assets::Instance().Clear();
        engine::SdlHost host;
        if (!host.Open(engine::HostOptions{})) {
            state.SkipWithError("the window could not be opened");
            return;
        }
        host.Run(2);
        opened = ResidentKiB("VmRSS:");
        PlayScreenOptions options;
        options.stage = 7;
        options.autoplayLane = 2;
        auto screen = PlayScreen::BuildStandAlone(options);
        host.Run(1);
        screen->Show();
        built = ResidentKiB("VmRSS:");
        // Ten seconds of play in real time, into the run.
        host.Run(60 * 13);
        now = ResidentKiB("VmRSS:");
        peak = ResidentKiB("VmHWM:");
        if (!GmMng::isPlaying) {
            state.SkipWithError("the run was not under way");
        }
    }
    state.counters["rss_MB"] = static_cast<double>(now) / 1024.0;
    state.counters["start_MB"] = static_cast<double>(start) / 1024.0;
    state.counters["window_MB"] = static_cast<double>(opened) / 1024.0;
    state.counters["built_MB"] = static_cast<double>(built) / 1024.0;
    state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_DesktopMemoryStage7)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
