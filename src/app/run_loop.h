// The one run loop of the game, for every host and every first screen.
#pragma once

#include "app/launch_options.h"
#include "app/screens.h"
#include "platform/services/host.h"

namespace tarnhill_app {

// Opens the host, builds the first screen, shows it after the first frame and runs frames until the
// host quits, the frame count is reached, or (headless) the screen's run is over. Prints the
// screen's report when its run is over (a stage's JSON line), and a summary otherwise. Returns the
// exit status: 1 when no window could be opened, a capture failed, or a run that should have ended
// by itself did not.
int RunGame(engine::Host& host, const ScreenBuilder& firstScreen, const LaunchOptions& options);

}  // namespace tarnhill_app
