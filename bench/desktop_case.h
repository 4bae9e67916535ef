// What the benchmarks share that run the desktop host (SdlHost) for its
// resident memory.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "platform/sdl/sdl_host.h"
#include "platform/services/host.h"

namespace bench_desktop {

// The desktop host needs a display (make bench runs these cases under Xvfb);
// without one the case is reported as an error and measures nothing. The
// sound goes to SDL's dummy device unless the caller chose a driver.
inline bool HaveDisplay(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return false;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}

// Opens the window and runs two frames, so that the drawing stack behind it
// is up before the first figure is read.
inline bool OpenWindow(engine::SdlHost& host, benchmark::State& state) {
    if (!host.Open(engine::HostOptions{})) {
        state.SkipWithError("the window could not be opened");
        return false;
    }
    host.Run(2);
    return true;
}

// Reports figures read in KiB as counters in MB (counter name, KiB).
inline void CountMB(benchmark::State& state,
                    std::initializer_list<std::pair<const char*, long>> figures) {
    for (const auto& [name, kib] : figures) {
        state.counters[name] = static_cast<double>(kib) / 1024.0;
    }
}

}  // namespace bench_desktop
