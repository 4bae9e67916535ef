// What one start of `tarnhill` asks for, read from the command line: which
// host, which first screen, how long to run and what to capture.
#pragma once

#include <optional>
#include <string>

#include "app/command_line.h"

namespace tarnhill_app {

struct LaunchOptions {
    bool headless = false;
    bool fullscreen = false;
    // Frames to run; 0 runs until the screen's run is over (headless) or the
    // window is closed.
    long long frames = 0;
    // Capture after the last frame (with frames), or of the finished run.
    std::optional<std::string> screenshot;
    // A stage to play on its own; none shows the game (or the demo).
    std::optional<int> stage;
    bool demo = false;
    // The autopilot's lane (0..2, or PlayAutopilot::kNoLane); none: the player plays.
    std::optional<int> autoplayLane;
    // An input script (input_script.h): its text, from --script or read from
    // --script-file.
    std::optional<std::string> script;
};

// Declares every option of the game (with the common ones of app_options.h).
void AddLaunchOptions(CommandLine& cl);

// Reads the options once parsed. On a bad value prints the reason and returns
// nullopt (the caller exits with 2).
std::optional<LaunchOptions> ReadLaunchOptions(CommandLine& cl);

// Parses "easy", "normal", "hard" or "none"; nullopt for anything else.
std::optional<int> ParseAutoplayLane(const std::string& text);

}  // namespace tarnhill_app
