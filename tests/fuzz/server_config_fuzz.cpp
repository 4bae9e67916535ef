// The server's --config file, and the load limiter it configures.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "server/rate_limiter.h"
#include "server/server_config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // TARNHILL_SERVER_* would override what the file says.
    ::clearenv();
    return 0;
}

namespace {

// A client that has spent its burst is told a wait it can act on.
void CheckLimiter(double perMinute, double burst) {
    srv::RateLimiter limiter(perMinute, burst);
    if (!limiter.Enabled()) {
        return;
    }
    const auto now = srv::RateLimiter::Clock::now();
    for (int i = 0; i < 2 + static_cast<int>(std::min(burst, 64.0)) && limiter.Allow("c", now);
         ++i) {
    }
    FUZZ_CHECK(limiter.RetryAfterSeconds("c", now) >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFile file("tarnhill-fuzz-server-config");
    const std::string path = file.Write(fuzz::AsText(data, size)).string();

    srv::ServerConfig config;
    bool help = false;
    std::string error;
    if (!srv::ParseServeArguments({"--config", path}, &config, &help, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(!help);
    // What the server goes on to use: a port, sane limits and counts.
    FUZZ_CHECK(config.listenPort >= 0 && config.listenPort <= 65535);
    FUZZ_CHECK(config.threads >= 1 && config.threads <= 1024);
    FUZZ_CHECK(config.expirySeconds >= 0);
    FUZZ_CHECK(config.purgeIntervalSeconds >= 0);
    for (const double rate : {config.loadsPerMinute, config.boardsPerMinute}) {
        FUZZ_CHECK(std::isfinite(rate) && rate >= 0);
    }
    for (const double burst : {config.loadBurst, config.boardBurst}) {
        FUZZ_CHECK(std::isfinite(burst) && burst >= 1);
    }
    for (const srv::IpNetwork& network : config.trustedProxies) {
        FUZZ_CHECK(network.bits >= 0 && network.bits <= 128);
    }
    CheckLimiter(config.loadsPerMinute, config.loadBurst);
    CheckLimiter(config.boardsPerMinute, config.boardBurst);
    return 0;
}
