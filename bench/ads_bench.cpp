// A banner's cost in game logic (see bench/ads.cmake): the same frame of a run
// of stage 7 on the headless host, without and with the full network's banner
// on screen, the banner being a house ad of the build's served by the real
// tarnhill-server on loopback.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "platform/headless/headless_host.h"
#include "platform/services/ad_networks.h"
#include "platform/system/config.h"
#include "play/GmMng.h"
#include "play/PlayScreen.h"
#include "play/autopilot.h"
#include "server/ad_rules.h"
#include "server/store.h"
#include "server/support/process.h"
#include "server/support/server_fixture.h"

namespace {

// The build's banner of one of the seed's apps.
std::string BakedBanner() {
    const std::filesystem::path folder =
        std::filesystem::path(TARNHILL_BENCH_ASSETS) / "server/ads";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().string().ends_with(".banner.png")) {
            return testsupport::ReadFile(entry.path().string());
        }
    }
    return "";
}

void BM_PlayFrame(benchmark::State& state) {
    bench_support::PrepareOnce("ads", TARNHILL_BENCH_ASSETS);
    const bool banner = state.range(0) != 0;
    testsupport::ServerFixture server(testsupport::Backend::Sqlite);
    const std::string png = BakedBanner();
    const auto sniff = srv::SniffCreative(png);
    if (!sniff) {
        state.SkipWithError("no baked banner (bake_ads)");
        return;
    }
    srv::AppRecord app;
    app.bundle = "puddlepost";
    server.Store().PutApp(app);
    server.Store().AddAdCreative(
        {0, "puddlepost", "banner", sniff->mime, sniff->width, sniff->height, 0}, png);
    engine::Config::Set("LauncherURL", "http://127.0.0.1:" + std::to_string(server.Port()) + "/");

    engine::HeadlessHost host;
    PlayScreenOptions options;
    options.stage = 7;
    options.autoplayLane = 2;
    auto screen = PlayScreen::BuildStandAlone(options);
    PlayScreen& scene = *screen;
    if (PlayAutopilot* pilot = scene.Autopilot()) {
        pilot->inject = [&host](bool press, engine::Vec2 world) {
            press ? host.PressAtWorld(world) : host.ReleaseAtWorld(world);
        };
    }
    std::unique_ptr<engine::FullAdUnit> view;
    bool loaded = false;
    if (banner) {
        engine::FullAdEvents events;
        events.loaded = [&loaded](const std::string&) { loaded = true; };
        view = engine::AdNetworks::Active()->Full().CreateBanner(events);
        view->Load("bench-banner");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!loaded && std::chrono::steady_clock::now() < deadline) {
            host.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!loaded) {
            state.SkipWithError("the banner did not load");
            return;
        }
    }
    host.Step();
    scene.Show();
    while (GmMng::stepCnt < 300 && !scene.ResultShown()) {
        host.Step();
    }
    for (auto _ : state) {
        host.Step();
    }
    if (!GmMng::isPlaying) {
        state.SkipWithError("the run ended during the measurement");
    }
    state.counters["banner"] = banner ? 1 : 0;
    engine::Config::Clear();
}
BENCHMARK(BM_PlayFrame)
    ->ArgName("banner")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
