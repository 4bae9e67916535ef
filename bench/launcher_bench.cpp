// The launcher's budget (see bench/launcher.cmake): the game as `tarnhill`
// builds it, headless, against the real tarnhill-server in this process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/hub.h"
#include "bench/bench_support.h"
#include "frontend/LoadMng.h"
#include "launcher/Marlo.h"
#include "launcher/launcher_server.h"
#include "platform/engine/assets.h"
#include "platform/headless/headless_host.h"
#include "platform/system/config.h"
#include "platform/system/device.h"

namespace {

// Frames until the chain that is running ends; false after 10 s.
bool StepUntilChainEnds(engine::HeadlessHost& host, const Marlo& marlo, int chains) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (marlo.ChainsEnded() < chains) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        host.Step(1);
    }
    return true;
}

// The first iteration's chain is the one of the start (built with the game);
// every later one is the network alert's Retry, the same four requests.
void BM_LauncherChain(benchmark::State& state) {
    bench_support::PrepareOnce("launcher", TARNHILL_BENCH_ASSETS);
    engine::Assets::Instance().Clear();
    engine::Device::ApplyOverride("app-version", "1.0.0");
    ::setenv("TARNHILL_SOURCE_DIR", TARNHILL_SOURCE, 0);
    tarnhill_test::LauncherServer server;
    tarnhill_test::Publication p;
    p.version = "1.0.0";
    server.Publish(p);
    engine::Config::Set("LauncherURL", server.Url());

    engine::HeadlessHost host;
    tarnhill_app::Hub hub;
    hub.Build();
    // The first chain starts inside Build, while the rest of the game is still
    // being built; what it takes once the game is up is the wait a player sees.
    const auto built = std::chrono::steady_clock::now();
    Marlo* marlo = hub.Launcher();
    if (marlo == nullptr || !StepUntilChainEnds(host, *marlo, 1)) {
        state.SkipWithError("the first start-up chain did not end");
        return;
    }
    const double first = marlo->LastChainSeconds();
    const double firstAfterBuild =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - built).count();
    host.Step(60 * 3);
    if (hub.Switch()->Covering()) {
        state.SkipWithError("the title was not revealed");
        return;
    }
    int chains = 1;
    double worst = 0.0;
    for (auto _ : state) {
        marlo->Init();
        if (!StepUntilChainEnds(host, *marlo, ++chains)) {
            state.SkipWithError("a start-up chain did not end");
            return;
        }
        state.SetIterationTime(marlo->LastChainSeconds());
        worst = std::max(worst, marlo->LastChainSeconds());
    }
    state.counters["first_chain_ms"] = first * 1000.0;
    state.counters["first_after_build_ms"] = firstAfterBuild * 1000.0;
    state.counters["worst_chain_ms"] = worst * 1000.0;
}
BENCHMARK(BM_LauncherChain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
