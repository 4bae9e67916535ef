// The process set-up the game's benchmarks share.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/system/files.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"

namespace bench_support {

// Once per process: only errors on stderr, and a data folder and settings
// store of their own under the temporary folder (tarnhill_bench_<name>_<pid>),
// so that a run neither reads nor changes a player's progress. `assetsDir`,
// when given, is where the baked assets are read from. Returns true on the
// call that did the set-up, for a benchmark's own one-time steps.
inline bool PrepareOnce(const std::string& name, const char* assetsDir = nullptr) {
    static bool done = false;
    if (done) {
        return false;
    }
    done = true;
    engine::SetStderrLevel(engine::LogLevel::Error);
    if (assetsDir != nullptr) {
        engine::Files::SetAssetsDir(assetsDir);
    }
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tarnhill_bench_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    engine::Files::SetDataDir(dir);
    engine::Settings::Open(dir / "settings.db");
    return true;
}

}  // namespace bench_support
