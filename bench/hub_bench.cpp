// The hub's budgets (see bench/hub.cmake), on the game as `tarnhill` without
// --stage assembles it: common objects, the cover with LoadMng, the play
// screen for every stage and the title screen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/hub.h"
#include "bench/bench_support.h"
#include "bench/desktop_case.h"
#include "bench/resident_memory.h"
#include "frontend/LoadMng.h"
#include "frontend/StartMng.h"
#include "platform/engine/assets.h"
#include "platform/engine/renderer.h"
#include "platform/engine/scene.h"
#include "platform/headless/headless_host.h"
#include "platform/sdl/sdl_host.h"
#include "play/GmMng.h"
#include "play/autopilot.h"

namespace {

using Clock = std::chrono::steady_clock;

void Prepare() {
    bench_support::PrepareOnce("hub", TARNHILL_BENCH_ASSETS);
}

// Forwards the frame to the host's renderer and measures how long it takes:
// the drawing (and a capture's offscreen drawing and PNG writing) is not game
// logic.
class TimedRenderer : public engine::Renderer {
  public:
    explicit TimedRenderer(engine::Renderer* inner) : inner_(inner) {}
    void Render(const engine::DrawList& list) override {
        const auto start = Clock::now();
        inner_->Render(list);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    bool RequestCapture(const std::filesystem::path& file) override {
        return inner_->RequestCapture(file);
    }
    double seconds = 0.0;

  private:
    engine::Renderer* inner_;
};

using bench_memory::ResidentByMapping;
using bench_memory::ResidentKiB;

// Each iteration: a switch from the title into stage `range(0)` (the play
// scene's set-up builds the staircase under the cover) and one back, each
// frame timed without its drawing. The worst frame is the figure.
void BM_SwitchWorstFrame(benchmark::State& state) {
    Prepare();
    engine::Assets::Instance().Clear();
    engine::HeadlessHost host;
    // The switch, not the start-up checks (bench_launcher has those): no
    // launcher, so the title comes without a server.
    tarnhill_app::HubOptions options;
    options.launcher = false;
    tarnhill_app::Hub hub(options);
    hub.Build();
    LoadMng* load = hub.Switch();
    TimedRenderer timed(host.GetScene().GetRenderer());
    host.GetScene().SetRenderer(&timed);
    // The start-up reveal, then a while on the title.
    host.Step(60 * 5);
    if (load->Covering()) {
        state.SkipWithError("the title was not revealed");
        return;
    }
    double worst = 0.0;
    double worstSetUp = 0.0;
    double total = 0.0;
    long frames = 0;
    auto frame = [&](double& into) {
        timed.seconds = 0.0;
        const auto start = Clock::now();
        host.Step();
        const double logic =
            std::chrono::duration<double>(Clock::now() - start).count() - timed.seconds;
        into = std::max(into, logic);
        total += logic;
        ++frames;
    };
    for (auto _ : state) {
        StartMng::SelectNo = static_cast<int>(state.range(0));
        load->toOtherScene(hub.Title().Root(), "setGameScene");
        // The frame the play root is shown (its set-up) is counted apart.
        for (int i = 0; i < 59; ++i) frame(worst);
        frame(worstSetUp);
        for (int i = 0; i < 125; ++i) frame(worst);
        load->toOtherScene(hub.Play().Root(), "setStartScene");
        for (int i = 0; i < 185; ++i) frame(worst);
        if (load->Covering()) {
            state.SkipWithError("a switch did not end");
            return;
        }
    }
    state.counters["worst_frame_us"] = worst * 1e6;
    state.counters["setup_frame_us"] = worstSetUp * 1e6;
    state.counters["mean_frame_us"] = frames > 0 ? total / static_cast<double>(frames) * 1e6 : 0.0;
    // The frame that shows the play root runs the play scene's own set-up
    // (the staircase is built under the cover), which the stage start's
    // budget covers; it is reported beside the switch's figure, not in it.
    std::printf(
        "BM_SwitchWorstFrame/%ld: worst frame %.0f us of game logic (budget 2000 us): %s; "
        "the frame showing the play root (its set-up) %.0f us\n",
        static_cast<long>(state.range(0)), worst * 1e6, worst < 2e-3 ? "met" : "MISSED",
        worstSetUp * 1e6);
}

// The desktop host running the game: through the start-up to the title, then
// into stage 7 (chosen as the title's play button chooses it) and ten
// seconds into the autopilot's climb.
void BM_HubDesktopMemoryStage7(benchmark::State& state) {
    Prepare();
    if (!bench_desktop::HaveDisplay(state)) {
        return;
    }
    long now = 0;
    long peak = 0;
    long title = 0;
    long window = 0;
    long built = 0;
    bench_memory::ResidentSplit split;
    for (auto _ : state) {
        engine::Assets::Instance().Clear();
        engine::SdlHost host;
        if (!bench_desktop::OpenWindow(host, state)) {
            return;
        }
        window = ResidentKiB("VmRSS:");
        tarnhill_app::HubOptions options;
        options.autoplayLane = 2;
        options.launcher = false;  // no server here; the title comes at once
        tarnhill_app::Hub hub(options);
        hub.Build();
        LoadMng* load = hub.Switch();
        built = ResidentKiB("VmRSS:");
        host.Run(60 * 10, [load] { return !load->Covering(); });
        title = ResidentKiB("VmRSS:");
        StartMng::SelectNo = 7;
        load->toOtherScene(hub.Title().Root(), "setGameScene");
        host.Run(60 * 3 + 60 * 13);
        now = ResidentKiB("VmRSS:");
        peak = ResidentKiB("VmHWM:");
        split = ResidentByMapping();

        if (!GmMng::isPlaying || GmMng::stgNo != 7) {
            state.SkipWithError("stage 7 was not under way");
        }
    }
    bench_desktop::CountMB(state, {{"rss_MB", now},
                                   {"peak_rss_MB", peak},
                                   {"window_MB", window},
                                   {"built_MB", built},
                                   {"title_MB", title},
                                   {"gl_MB", split.gl},
                                   {"allocated_MB", split.allocated}});
    std::printf("BM_HubDesktopMemoryStage7: %.1f MB resident (budget 130 MB): %s\n",
                static_cast<double>(now) / 1024.0, now < 130 * 1024 ? "met" : "MISSED");
}
// Registered first so that it runs first, in a process no other case has grown.
BENCHMARK(BM_HubDesktopMemoryStage7)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SwitchWorstFrame)->Arg(0)->Arg(7)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
