// tarnhill: the game. It opens the desktop window, or with --headless runs in
// virtual time without one; with --stage N it plays that stage on its own,
// with --demo it shows the engine's demo, otherwise the game itself (the title
// and its stages). It picks the host and the first screen; everything
// else is in the run loop (run_loop.h) and the screens (screens.h).
#include <cstdio>
#include <memory>

#include "app/app_options.h"
#include "app/command_line.h"
#include "app/launch_options.h"
#include "app/run_loop.h"
#include "app/screens.h"
#include "platform/headless/headless_host.h"
#include "platform/sdl/sdl_host.h"
#include "platform/system/files.h"

int main(int argc, char** argv) {
    tarnhill_app::CommandLine cl;
    tarnhill_app::AddLaunchOptions(cl);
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
    // The shipped configuration lies with the assets, so they are found first.
    engine::Files::LocateAssetsFromExecutable();
    if (const auto done = tarnhill_app::ApplyCommonOptions(cl)) {
        return *done;
    }
    const auto options = tarnhill_app::ReadLaunchOptions(cl);
    if (!options) {
        return 2;
    }

    std::unique_ptr<engine::Host> host;
    if (options->headless) {
        host = std::make_unique<engine::HeadlessHost>(engine::HeadlessHost::Unopened{});
    } else {
        host = std::make_unique<engine::SdlHost>();
    }
    const tarnhill_app::ScreenBuilder first = options->stage  ? tarnhill_app::StageScreen(*options)
                                              : options->demo ? tarnhill_app::DemoScreen(*options)
                                                              : tarnhill_app::HubScreen(*options);
    return tarnhill_app::RunGame(*host, first, *options);
}
