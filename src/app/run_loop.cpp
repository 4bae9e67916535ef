#include "app/run_loop.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/input_script.h"
#include "app/screens.h"
#include "platform/system/files.h"
#include "platform/system/game_time.h"
#include "platform/system/settings.h"

namespace tarnhill_app {

namespace {

// After the result board shows, its last animation (a newly cleared lane's
// ball fading in after 0.2 s over 1 s) is let finish before a capture.
constexpr long long kResultSettleFrames = 75;
// The result's own short routine (it resets the climber after 0.2 s) is let
// finish before a headless run stops.
constexpr long long kAfterResultFrames = 30;

void PrintReport(const std::string& report) {
    if (!report.empty()) {
        std::printf("%s\n", report.c_str());
        std::fflush(stdout);
    }
}

}  // namespace

int RunGame(engine::Host& host, const ScreenBuilder& firstScreen, const LaunchOptions& options) {
    std::optional<InputScript> script;
    if (options.script) {
        std::string error;
        script = InputScript::Parse(*options.script, &error);
        if (!script) {
            std::fprintf(stderr, "tarnhill: script: %s\n", error.c_str());
            return 1;
        }
    }
    engine::Files::EnsureDirectory(engine::Files::DataDir());
    engine::Settings::EnsureOpen();

    engine::HostOptions hostOptions;
    hostOptions.fullscreen = options.fullscreen;
    if (!host.Open(hostOptions)) {
        std::fprintf(stderr,
                     "tarnhill: no window could be opened; on a machine without a display run "
                     "it under Xvfb (xvfb-run -a tarnhill ...) or use --headless\n");
        return 1;
    }
    FirstScreen first = firstScreen();
    engine::GameScreen& screen = *first.screen;

    const bool unattended = host.Kind() == "headless";
    long long limit = options.frames;
    // A script ends the run itself (its waits have time-outs).
    if (limit == 0 && !script && (unattended || (options.screenshot && !first.endsByItself))) {
        limit = first.unattendedFrames;
    }
    // With a frame count, the capture is of the last frame; without one, of
    // the finished run.
    const bool captureLast =
        options.screenshot && limit > 0 && !(first.endsByItself && options.frames == 0);
    const bool captureOver = options.screenshot && !captureLast;

    long long frame = 0;
    bool over = false;
    bool reported = false;
    bool captured = false;
    bool failed = false;
    bool scriptDone = false;
    while (limit == 0 || frame < limit) {
        if (captureLast && frame + 1 == limit) {
            captured = host.RequestCapture(*options.screenshot);
        }
        if (!host.RunFrame()) {
            break;
        }
        ++frame;
        if (frame == 1) {
            // The layout pass has run in the first frame: the screen can show.
            screen.Show();
        }
        if (const std::string failure = screen.Failure(); !failure.empty()) {
            std::fprintf(stderr, "tarnhill: %s\n", failure.c_str());
            failed = true;
            break;
        }
        if (script) {
            const InputScript::State state = script->Tick(host);
            if (state == InputScript::State::Failed) {
                std::fprintf(stderr, "tarnhill: script: %s\n", script->Error().c_str());
                failed = true;
                break;
            }
            if (state == InputScript::State::Done) {
                scriptDone = true;
                break;
            }
        }
        const bool nowOver = screen.RunOver();
        if (nowOver && !over) {
            PrintReport(screen.Report());
            reported = true;
            if (captureOver && !captured) {
                frame += host.Run(kResultSettleFrames);
                captured = host.RequestCapture(*options.screenshot);
                frame += host.Run(1);
            }
            // Nobody plays on (headless), or the run was started to capture
            // its result: the session ends here. A script plays on.
            if (!script && (unattended || captureOver)) {
                frame += host.Run(kAfterResultFrames);
                break;
            }
        }
        over = nowOver;
    }
    host.Quit();
    engine::Settings::Save();

    if (!first.endsByItself) {
        std::printf("tarnhill: %lld frames, %.3f s of game time\n", frame,
                    engine::Time::GameTime());
        PrintReport(screen.Report());
    }
    int status = failed ? 1 : 0;
    if (script && !scriptDone && !failed) {
        std::fprintf(stderr, "tarnhill: script: the game ended before the script did\n");
        status = 1;
    }
    if (first.endsByItself && !reported && !failed && unattended && options.frames == 0 &&
        !script) {
        std::fprintf(stderr, "tarnhill: the run did not end within %lld frames\n", limit);
        status = 1;
    }
    if (options.screenshot && (!captured || !std::filesystem::exists(*options.screenshot))) {
        std::fprintf(stderr, "tarnhill: no screenshot was written to %s\n",
                     options.screenshot->c_str());
        status = 1;
    }
    return status;
}

}  // namespace tarnhill_app
