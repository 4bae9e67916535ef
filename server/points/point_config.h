#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/ip_address.h"

namespace srv::points {

// Everything `tarnhill-points serve` can be told. Sources, weakest first: the
// defaults below, a JSON file (--config), TARNHILL_POINTS_* environment
// variables, then the command line.
struct PointConfig {
    std::string listenHost = "127.0.0.1";
    int listenPort = 8091;
    std::string dbUrl = "sqlite:tarnhill-points.db";
    std::string tlsCert;
    std::string tlsKey;
    bool allowPlainHttp = false;
    std::string publicUrl = "http://127.0.0.1:8091/";
    std::string signInHost = "localhost:8091";
    std::string messageScheme = "tarnhill";
    int64_t dayOffsetSeconds = 9 * 3600;
    double gamePerMinute = 600;
    double gameBurst = 120;
    double signInPerMinute = 10;
    double signInBurst = 5;
    std::vector<IpNetwork> trustedProxies;
    std::string pagesDir;
    std::string accessLog = "-";
    int threads = 16;
    int loopThreads = 2;
    int drainMilliseconds = 10000;
    std::string passwordCost = "interactive";  // or "minimum", for tests only
    // A file holding the Unix time the service takes for now; for tests of
    // the day rule only, refused on addresses other than loopback.
    std::string clockFile;
};

bool ParsePointArguments(const std::vector<std::string>& args, PointConfig* config, bool* help,
                         std::string* error);
std::string PointServeUsage();

// The portal's pages shipped with the program, when none are configured.
std::string DefaultPointPagesDir();

}  // namespace srv::points
