// The game's screens, and which one a start shows first. This is the one place
// in the app that knows them; each screen's objects are its own subsystem's.
#pragma once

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

// Builds the objects every screen stands on and then the first screen, into
// the host's scene. The screen is not shown yet: the run loop shows it after
// the first frame, once the layout pass has run.
FirstScreen BuildScreens(const LaunchOptions& options);

}  // namespace tarnhill_app
