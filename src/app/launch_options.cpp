#include "app/launch_options.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/app_options.h"
#include "data/DataMng.h"
#include "play/autopilot.h"

namespace tarnhill_app {

void AddLaunchOptions(CommandLine& cl) {
    cl.AddOption("help", "", "show this help");
    cl.AddOption("headless", "", "run without a window, in virtual time (1/60 s per frame)");
    cl.AddOption("frames", "N",
                 "frames to run (default: until the run ends with --headless, or until the "
                 "window is closed; the demo runs 600 headless frames)");
    cl.AddOption("screenshot", "FILE",
                 "capture the screen to a PNG file after the last frame, or of the result board");
    cl.AddOption("fullscreen", "", "open the window fullscreen (F11 toggles)");
    cl.AddOption("stage", "N", "play stage N (0 to 10) on its own");
    cl.AddOption("demo", "", "show the engine's demo instead of the game");
    cl.AddOption("autoplay", "LANE",
                 "a perfect player climbs every run to LANE (easy, normal, hard); none "
                 "starts the run and never turns");
    cl.AddOption("script", "COMMANDS",
                 "run an input script: commands separated by ';' or line breaks (press NAME, "
                 "wait SECONDS, wait NAME, screenshot FILE, type TEXT, page help; see the "
                 "README)");
    cl.AddOption("script-file", "FILE", "run the input script in FILE");
    cl.AddOption("data-dir", "DIR", "keep settings, records and logs in DIR");
    AddCommonOptions(cl);
}

std::optional<int> ParseAutoplayLane(const std::string& text) {
    if (text == "easy") {
        return 0;
    }
    if (text == "normal") {
        return 1;
    }
    if (text == "hard") {
        return 2;
    }
    if (text == "none") {
        return PlayAutopilot::kNoLane;
    }
    return std::nullopt;
}

std::optional<LaunchOptions> ReadLaunchOptions(CommandLine& cl) {
    LaunchOptions options;
    options.headless = cl.Has("headless");
    options.fullscreen = cl.Has("fullscreen");
    if (cl.Has("stage")) {
        const auto stage = cl.Integer("stage", 0, 0, DataMng::StageCnt - 1);
        if (!stage) {
            std::fprintf(stderr, "tarnhill: %s\n", cl.Error().c_str());
            return std::nullopt;
        }
        options.stage = static_cast<int>(*stage);
    }
    options.demo = cl.Has("demo");
    if (options.demo && options.stage) {
        std::fprintf(stderr, "tarnhill: --demo and --stage do not go together\n");
        return std::nullopt;
    }
    if (const auto lane = cl.Value("autoplay")) {
        if (options.demo) {
            std::fprintf(stderr, "tarnhill: the demo has no stage to autoplay\n");
            return std::nullopt;
        }
        options.autoplayLane = ParseAutoplayLane(*lane);
        if (!options.autoplayLane) {
            std::fprintf(stderr,
                         "tarnhill: --autoplay takes easy, normal, hard or none, not '%s'\n",
                         lane->c_str());
            return std::nullopt;
        }
    }
    const auto frames = cl.Integer("frames", 0, 0, 100'000'000);
    if (!frames) {
        std::fprintf(stderr, "tarnhill: %s\n", cl.Error().c_str());
        return std::nullopt;
    }
    options.frames = *frames;
    options.screenshot = cl.Value("screenshot");
    if (cl.Has("script") && cl.Has("script-file")) {
        std::fprintf(stderr, "tarnhill: give --script or --script-file, not both\n");
        return std::nullopt;
    }
    options.script = cl.Value("script");
    if (const auto file = cl.Value("script-file")) {
        std::ifstream in(*file);
        if (!in) {
            std::fprintf(stderr, "tarnhill: can't read the script file '%s'\n", file->c_str());
            return std::nullopt;
        }
        std::ostringstream text;
        text << in.rdbuf();
        options.script = text.str();
    }
    if (options.screenshot && options.screenshot->empty()) {
        std::fprintf(stderr, "tarnhill: --screenshot needs a file name\n");
        return std::nullopt;
    }
    return options;
}

}  // namespace tarnhill_app
