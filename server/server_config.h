#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "server/ip_address.h"

namespace srv {

// Everything `tarnhill-server serve` can be told. Sources, weakest first: the
// defaults below, a JSON file (--config), TARNHILL_SERVER_* environment variables,
// then the command line.
struct ServerConfig {
    std::string listenHost = "127.0.0.1";
    int listenPort = 8080;
    std::string dbUrl = "sqlite:tarnhill-server.db";
    std::string tlsCert;
    std::string tlsKey;
    // Plain HTTP is for loopback development, or behind a proxy that ends TLS.
    bool allowPlainHttp = false;
    std::string countryTable;   // CSV of NETWORK,CC
    std::string geoipDatabase;  // a MaxMind DB country database
    int64_t expirySeconds = 30 * 86400;
    double loadsPerMinute = 30;
    double loadBurst = 10;
    // Leaderboard requests per minute per client, and how many at once.
    double boardsPerMinute = 60;
    double boardBurst = 30;
    // Transfer saves per minute per client, and how many at once: a save spends
    // an ID, and its answer tells whether the ID is taken.
    double savesPerMinute = 30;
    double saveBurst = 10;
    std::vector<IpNetwork> trustedProxies;
    std::string pagesDir;
    std::string accessLog = "-";
    int threads = 64;     // the worker pool, for handlers that wait on the store
    int loopThreads = 2;  // the event loops reading and writing every connection
    int maxConnections = 10000;
    int maxConnectionsPerClient = 256;
    // How long a SIGTERM waits for requests in flight before the process exits.
    int64_t drainMilliseconds = 10000;
    int purgeIntervalSeconds = 3600;

    // Unix seconds now; tests move time forward to see documents expire.
    std::function<int64_t()> clock;
};

// Fills `config` from argv (the words after "serve"), the environment and an
// optional config file. Returns false with a message; sets *help when --help was
// asked for.
bool ParseServeArguments(const std::vector<std::string>& args, ServerConfig* config, bool* help,
                         std::string* error);
std::string ServeUsage();

// "30d", "12h", "15m", "45s"; a bare number counts days.
bool ParseDuration(const std::string& text, int64_t* seconds);
bool ParseHostPort(const std::string& text, std::string* host, int* port);

// The server's shipped files for a program at `executable`: <build>/assets/server
// for a build's <build>/server/tarnhill-server (the build copies them there), else
// an installed copy's <prefix>/share/tarnhill/server for <prefix>/bin/tarnhill-server.
// The path of `relative` inside the first that holds it; empty when neither does.
std::string LocateServerFile(const std::filesystem::path& executable, const std::string& relative);
// The page folder when none is configured, and the development seed, for this
// program (empty when not found).
std::string DefaultPagesDir();
std::string DefaultSeedFile();

}  // namespace srv
