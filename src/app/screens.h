// The game's screens, and which one a start shows first. This is the one place
// in the app that knows them; each screen's objects are its own subsystem's.
#pragma once

#include <functional>
#include <memory>

#include "app/launch_options.h"
#include "platform/engine/game_screen.h"

namespace tarnhill_app {

struct FirstScreen {
    std::unique_ptr<engine::GameScreen> screen;
    // The screen's run ends by itself (a stage's result); one that does not
    // runs for `unattendedFrames` when nobody watches (headless, or a capture
    // without a frame count).
    bool endsByItself = false;
    long long unattendedFrames = 0;
};

// Builds a first screen into the host's scene, with the objects it stands on.
// The screen is not shown yet: the run loop shows it after the first frame,
// once the layout pass has run.
using ScreenBuilder = std::function<FirstScreen()>;

// The game: the title, the stages chosen on it, the scene switch between them
// (what `tarnhill` shows without --stage).
ScreenBuilder HubScreen(const LaunchOptions& options);
// A stage played on its own (--stage N, with the autopilot if asked).
ScreenBuilder StageScreen(const LaunchOptions& options);
// The engine's demo (--demo).
ScreenBuilder DemoScreen(const LaunchOptions& options);

}  // namespace tarnhill_app
