// Options every run of the game shares, whichever host and scene it runs: the
// device it pretends to be, and the support commands that read the data folder
// and exit.
#pragma once

#include <optional>

#include "app/command_line.h"

namespace tarnhill_app {

void AddCommonOptions(CommandLine& cl);

// Applies the device overrides and starts the configuration, the debug log
// file and the random source. Returns an exit code when the run is over
// already (a bad value: 2; --dump-settings done: 0), nothing when it goes on.
std::optional<int> ApplyCommonOptions(const CommandLine& cl);

}  // namespace tarnhill_app
