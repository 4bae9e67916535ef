// bench_webview: the embedded web view on the real engine, offscreen on the
// headless host under Xvfb (one is started when there is no display), with the
// maker's server on loopback:
//   BM_HelpPageFirstView   the first view of the process to the page-finished
//                          callback for the local help page (GTK and the
//                          engine's processes started on the way)
//   BM_HelpPageView        a further view, created to page-finished, as the
//                          web page panel makes one at every opening
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bench_support.h"
#include "platform/headless/headless_host.h"
#include "platform/services/web_view.h"
#include "platform/webkit/gtk_runtime.h"
#include "sdl/xvfb_display.h"
#include "server/server_config.h"
#include "server/server_runner.h"

namespace {

using Clock = std::chrono::steady_clock;

struct World {
    World() {
        bench_support::PrepareOnce("webview");
        if (std::getenv("DISPLAY") == nullptr) {
            display = std::make_unique<tarnhill_test::XvfbDisplay>();
            if (display->Running()) {
                setenv("DISPLAY", display->Name().c_str(), 1);
            }
        }
        srv::ServerConfig config;
        config.listenPort = 0;
        config.dbUrl =
            "sqlite:" + (std::filesystem::temp_directory_path() /
                         ("tarnhill_bench_webview_" + std::to_string(::getpid()) + ".db"))
                            .string();
        config.pagesDir = TARNHILL_BENCH_PAGES;
        config.accessLog = (std::filesystem::temp_directory_path() /
                            ("tarnhill_bench_webview_" + std::to_string(::getpid()) + ".log"))
                               .string();
        config.threads = 4;
        std::string error;
        if (!server.Start(config, &error)) {
            throw std::runtime_error("server did not start: " + error);
        }
        engine::HeadlessHost::Options options;
        options.audio = false;
        options.http = false;
        host = std::make_unique<engine::HeadlessHost>(options);
        url = "http://127.0.0.1:" + std::to_string(server.Port()) +
              "/appli/Tarnhill/help.php?Lang=En";
    }

    // Creation to page-finished, in seconds; negative when it never finished.
    double OpenHelp() {
        const auto start = Clock::now();
        engine::WebViewFactory* factory = engine::WebViewFactory::Active();
        std::unique_ptr<engine::WebView> view = factory ? factory->Create() : nullptr;
        if (view == nullptr) {
            return -1.0;
        }
        bool finished = false;
        engine::WebViewCallbacks callbacks;
        callbacks.pageFinished = [&](const std::string&) { finished = true; };
        view->SetCallbacks(callbacks);
        view->SetFrame({0, 0, 360, 640});
        view->SetSpinner(true);
        view->Load(url);
        const auto deadline = start + std::chrono::seconds(30);
        while (!finished && Clock::now() < deadline) {
            host->Step();
            if (!finished) {
                engine::GtkRuntime::WaitForEvents(1);
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        view.reset();
        host->Step();
        return finished ? seconds : -1.0;
    }

    std::unique_ptr<tarnhill_test::XvfbDisplay> display;
    srv::RunningServer server;
    std::unique_ptr<engine::HeadlessHost> host;
    std::string url;
};

World& TheWorld() {
    static World world;
    return world;
}

void Report(benchmark::State& state, double seconds) {
    if (seconds < 0.0) {
        state.SkipWithError("no page-finished callback (no display or no engine?)");
        return;
    }
    state.SetIterationTime(seconds);
}

void BM_HelpPageFirstView(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state) {
        Report(state, world.OpenHelp());
    }
}
BENCHMARK(BM_HelpPageFirstView)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HelpPageView(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state) {
        Report(state, world.OpenHelp());
    }
}
BENCHMARK(BM_HelpPageView)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
