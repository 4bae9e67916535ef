// The play screen's budgets (see bench/play.cmake). Every figure is taken on the
// real scene: the common objects (managers, layout, sounds) and the play
// screen (music object, play root), assembled as `tarnhill --stage` does it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "bench/bench_support.h"
#include "bench/desktop_case.h"
#include "bench/resident_memory.h"
#include "frontend/CommonObjects.h"
#include "frontend/SoundMng.h"
#include "platform/engine/assets.h"
#include "platform/engine/scene.h"
#include "platform/engine/touch_area.h"
#include "platform/headless/headless_host.h"
#include "platform/sdl/sdl_host.h"
#include "platform/system/application.h"
#include "play/GmMng.h"
#include "play/PlayScreen.h"
#include "play/autopilot.h"

namespace {

void Prepare() {
    bench_support::PrepareOnce("play", TARNHILL_BENCH_ASSETS);
}

// The autopilot taps through the headless host, as in `--headless --autoplay`.
void Connect(PlayScreen& scene, engine::HeadlessHost& host) {
    if (PlayAutopilot* pilot = scene.Autopilot()) {
        pilot->inject = [&host](bool press, engine::Vec2 world) {
            press ? host.PressAtWorld(world) : host.ReleaseAtWorld(world);
        };
    }
}

using bench_memory::ResidentByMapping;
using bench_memory::ResidentKiB;
using bench_memory::ResidentSplit;

// Besides the figure itself: the process before the window opens, with the
// window (and the drawing stack behind it), and with the scene built (the
// stage's track opened as a stream, the effects decoded), and at the end how
// much of it is the software OpenGL stack and how much is allocated, so that a
// figure over budget shows where it goes.
void BM_DesktopMemoryStage7(benchmark::State& state) {
    Prepare();
    if (!bench_desktop::HaveDisplay(state)) {
        return;
    }
    long peak = 0;
    long now = 0;
    long opened = 0;
    long built = 0;
    ResidentSplit split;
    const long start = ResidentKiB("VmRSS:");
    for (auto _ : state) {
        engine::Assets::Instance().Clear();
        engine::SdlHost host;
        if (!bench_desktop::OpenWindow(host, state)) {
            return;
        }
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
        split = ResidentByMapping();
        if (!GmMng::isPlaying) {
            state.SkipWithError("the run was not under way");
        }
    }
    bench_desktop::CountMB(state, {{"rss_MB", now},
                                   {"start_MB", start},
                                   {"window_MB", opened},
                                   {"built_MB", built},
                                   {"peak_rss_MB", peak},
                                   {"gl_MB", split.gl},
                                   {"allocated_MB", split.allocated}});
}
// Budget: rss_MB under 130 (with the track decoded whole it was 177).
// Registered first so that it runs first, in a process that no other case has
// grown yet.
BENCHMARK(BM_DesktopMemoryStage7)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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

// From building and showing the play screen of stage 7 (its track is opened
// there, the staircase is set up when it shows) to the first frame in which a
// tap starts the run: the music's warm-up and the start prompt's three seconds,
// which the headless host runs as fast as they compute. The common objects
// (managers, layout, sound effects) are up beforehand, as the title has them
// in a running game; the stage's track is not loaded.
void BM_StageStartToFirstTap(benchmark::State& state) {
    Prepare();
    double buildMs = 0.0;
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::Assets::Instance().Clear();
        for (std::string_view effect : SoundMng::kEffectNames) {
            engine::Assets::Instance().LoadClip("music/effects/" + std::string(effect), nullptr);
        }
        engine::Assets::Instance().WaitForClips(60.0);
        {
            engine::HeadlessHost host;
            frontend::BuildCommonObjects();
            host.Step();  // the layout pass
            PlayScreenOptions options;
            options.stage = 7;
            PlayScreen scene(options);
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            scene.Build();
            scene.Show();
            buildMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            frames = 0;
            const engine::TouchArea* tap = nullptr;
            while (frames < 60 * 10 && (tap == nullptr || !tap->IsActiveAndEnabled())) {
                host.Step();
                ++frames;
                GmMng* gm = scene.Manager();
                tap = gm != nullptr ? gm->TapPoint.Get() : nullptr;
            }
            state.PauseTiming();
            if (tap == nullptr || !tap->IsActiveAndEnabled()) {
                state.SkipWithError("the start prompt never took taps");
            }
        }
        state.ResumeTiming();
    }
    state.counters["build_ms"] = buildMs;
    state.counters["frames"] = static_cast<double>(frames);
}
// Budget: under 30 ms (the track streams; decoding it whole took about 220 ms).
BENCHMARK(BM_StageStartToFirstTap)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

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

}  // namespace

BENCHMARK_MAIN();
