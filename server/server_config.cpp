#include "server/server_config.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "server/option_table.h"

namespace srv {

std::string LocateServerFile(const std::filesystem::path& executable, const std::string& relative) {
    if (!executable.is_absolute()) {
        return "";  // without a real location, guessing would read the working directory
    }
    const std::filesystem::path bin = executable.parent_path();
    for (const std::filesystem::path& candidate :
         {bin.parent_path() / "assets" / "server",
          bin.parent_path() / "share" / "tarnhill" / "server"}) {
        std::error_code ec;
        if (std::filesystem::exists(candidate / relative, ec)) {
            return (candidate / relative).lexically_normal().string();
        }
    }
    return "";
}

namespace {

std::filesystem::path Self() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self;
}

// "10s", "500ms", "1m"; a bare number counts seconds. From 1 ms to 1 hour.
bool ParseDrain(const std::string& text, int64_t* milliseconds) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    if (digits == 0 || digits > 9) {
        return false;
    }
    const int64_t number = std::stoll(text.substr(0, digits));
    const std::string unit = text.substr(digits);
    int64_t ms = 0;
    if (unit.empty() || unit == "s") {
        ms = number * 1000;
    } else if (unit == "ms") {
        ms = number;
    } else if (unit == "m") {
        ms = number * 60000;
    } else {
        return false;
    }
    if (ms < 1 || ms > 3600 * 1000) {
        return false;
    }
    *milliseconds = ms;
    return true;
}

}  // namespace

std::string DefaultPagesDir() {
    return LocateServerFile(Self(), "pages");
}

std::string DefaultSeedFile() {
    return LocateServerFile(Self(), "seed/dev-seed.json");
}

bool ParseDuration(const std::string& text, int64_t* seconds) {
    if (text.empty()) {
        return false;
    }
    int64_t unit = 86400;
    std::string number = text;
    switch (text.back()) {
        case 's':
            unit = 1;
            number.pop_back();
            break;
        case 'm':
            unit = 60;
            number.pop_back();
            break;
        case 'h':
            unit = 3600;
            number.pop_back();
            break;
        case 'd':
            unit = 86400;
            number.pop_back();
            break;
        default:
            break;
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || value <= 0 ||
        value > 100LL * 365 * 86400 / unit) {
        return false;
    }
    *seconds = value * unit;
    return true;
}

bool ParseHostPort(const std::string& text, std::string* host, int* port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string h = text.substr(0, colon);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') {
        h = h.substr(1, h.size() - 2);
    }
    const std::string p = text.substr(colon + 1);
    int value = 0;
    auto [end, error] = std::from_chars(p.data(), p.data() + p.size(), value);
    if (h.empty() || error != std::errc() || end != p.data() + p.size() || value < 0 ||
        value > 65535) {
        return false;
    }
    *host = h;
    *port = value;
    return true;
}

std::string ServeUsage() {
    return R"(Usage: tarnhill-server serve [options]

Answers the game's launcher checks, save-data transfers, tuning values, leaderboards
and web pages.

Options (each also as TARNHILL_SERVER_<NAME> in the environment, for example
TARNHILL_SERVER_DB, or as a member of the JSON file given with --config):
  --listen HOST:PORT       address to listen on (default 127.0.0.1:8080)
  --db URL                 sqlite:PATH (default sqlite:tarnhill-server.db, made on first
                           start) or postgresql://USER@HOST:PORT/DB; keep passwords out of
                           the command line with TARNHILL_SERVER_DB or PGPASSWORD
  --tls-cert FILE          certificate chain (PEM); with --tls-key the server speaks HTTPS
  --tls-key FILE           private key (PEM)
  --allow-plain-http       serve plain HTTP on a non-loopback address (behind a proxy
                           that ends TLS)
  --country-table FILE     CSV lines NETWORK,CC (for example 203.0.113.0/24,JP)
  --geoip FILE             MaxMind DB country database, asked after the table (found on
                           its own under /usr/share/GeoIP or /var/lib/GeoIP; "none" for none)
  --expiry DURATION        how long transfer documents are kept: 30d (default), 12h, ...
  --load-rate N            transfer loads per minute per client address (default 30;
                           0 turns the limit off)
  --load-burst N           loads a client may make at once before the rate applies
                           (default 10)
  --board-rate N           leaderboard requests per minute per client address (default
                           60; 0 turns the limit off)
  --board-burst N          leaderboard requests a client may make at once (default 30)
  --save-rate N            transfer saves per minute per client address (default 30;
                           0 turns the limit off)
  --save-burst N           saves a client may make at once (default 10)
  --trust-proxy NETWORK    a proxy whose X-Forwarded-For names the client; repeatable
  --pages DIR              folder of the web pages
  --access-log FILE        access log ("-" for stdout, the default; "" for none)
  --threads N              worker threads for requests that wait on the database
                           (default 64)
  --loop-threads N         threads reading and writing the connections (default 2)
  --max-connections N      open connections in all; more are refused with 503
                           (default 10000)
  --max-connections-per-client N
                           open connections from one address (default 256; a
                           --trust-proxy address counts only towards the total)
  --drain DURATION         how long SIGTERM waits for requests in flight: 10s
                           (default), 500ms, 1m; a bare number counts seconds
  --purge-interval DUR     how often expired documents are deleted (default 1h)
  --config FILE            JSON file with any of the options above
  --help                   this text
)";
}

namespace {

using Setter = OptionSetter<ServerConfig>;

bool ParseNumber(const std::string& text, double* value) {
    return ParseOptionNumber(text, value);
}

const std::map<std::string, Setter>& Setters() {
    static const std::map<std::string, Setter> setters = {
        {"listen",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              if (!ParseHostPort(v, &c->listenHost, &c->listenPort)) {
                  *e = "--listen wants HOST:PORT, got \"" + v + "\"";
                  return false;
              }
              return true;
          }}},
        {"db",
         {true,
          [](const std::string& v, ServerConfig* c, std::string*) {
              c->dbUrl = v;
              return true;
          }}},
        {"tls-cert",
         {true,
          [](const std::string& v, ServerConfig* c, std::string*) {
              c->tlsCert = v;
              return true;
          }}},
        {"tls-key",
         {true,
          [](const std::string& v, ServerConfig* c, std::string*) {
              c->tlsKey = v;
              return true;
          }}},
        {"allow-plain-http",
         {false,
          [](const std::string& v, ServerConfig* c, std::string*) {
              c->allowPlainHttp = v != "false" && v != "0";
              return true;
          }}},
        {"country-table",
         {true,
          [](const std::string& v, ServerConfig* c, std::string*) {
              c->countryTable = v;
              return true;
          }}},
        {"geoip",
         {true,
          [](const std::string& v, ServerConfig* c, std::string*) {
              c->geoipDatabase = v;
              return true;
          }}},
        {"expiry",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              if (!ParseDuration(v, &c->expirySeconds)) {
                  *e = "--expiry wants a duration such as 30d, 12h or 90s, got \"" + v + "\"";
                  return false;
              }
              return true;
          }}},
        {"purge-interval",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              int64_t seconds = 0;
              if (!ParseDuration(v, &seconds)) {
                  *e = "--purge-interval wants a duration such as 1h, got \"" + v + "\"";
                  return false;
              }
              c->purgeIntervalSeconds = static_cast<int>(std::min<int64_t>(seconds, 86400));
              return true;
          }}},
        {"load-rate",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              if (!ParseNumber(v, &c->loadsPerMinute)) {
                  *e = "--load-rate wants a number of loads per minute, got \"" + v + "\"";
                  return false;
              }
              return true;
          }}},
        {"load-burst",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              if (!ParseNumber(v, &c->loadBurst) || c->loadBurst < 1) {
                  *e = "--load-burst wants a number of at least 1, got \"" + v + "\"";
                  return false;
              }
              return true;
          }}},
        {"save-rate",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              if (!ParseNumber(v, &c->savesPerMinute)) {
                  *e = "--save-rate wants a number of saves per minute, got \"" + v + "\"";
                  return false;
              }
              return true;
          }}},
        {"save-burst",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              if (!ParseNumber(v, &c->saveBurst) || c->saveBurst < 1) {
                  *e = "--save-burst wants a number of at least 1, got \"" + v + "\"";
                  return false;
              }
              return true;
          }}},
        {"loop-threads",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              double n = 0;
              if (!ParseNumber(v, &n) || n < 1 || n > 64 || n != static_cast<int>(n)) {
                  *e = "--loop-threads wants a whole number from 1 to 64, got \"" + v + "\"";
                  return false;
              }
              c->loopThreads = static_cast<int>(n);
              return true;
          }}},
        {"max-connections",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              double n = 0;
              if (!ParseNumber(v, &n) || n < 1 || n > 1000000 || n != static_cast<int>(n)) {
                  *e =
                      "--max-connections wants a whole number from 1 to 1000000, got \"" + v + "\"";
                  return false;
              }
              c->maxConnections = static_cast<int>(n);
              return true;
          }}},
        {"max-connections-per-client",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              double n = 0;
              if (!ParseNumber(v, &n) || n < 1 || n > 1000000 || n != static_cast<int>(n)) {
                  *e = "--max-connections-per-client wants a whole number from 1 to 1000000, "
                       "got \"" +
                       v + "\"";
                  return false;
              }
              c->maxConnectionsPerClient = static_cast<int>(n);
              return true;
          }}},
        {"drain",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              if (!ParseDrain(v, &c->drainMilliseconds)) {
                  *e = "--drain wants a duration such as 10s, 500ms or 1m, got \"" + v + "\"";
                  return false;
              }
              return true;
          }}},
        {"board-rate",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              if (!ParseNumber(v, &c->boardsPerMinute)) {
                  *e = "--board-rate wants a number of requests per minute, got \"" + v + "\"";
                  return false;
              }
              return true;
          }}},
        {"board-burst",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              if (!ParseNumber(v, &c->boardBurst) || c->boardBurst < 1) {
                  *e = "--board-burst wants a number of at least 1, got \"" + v + "\"";
                  return false;
              }
              return true;
          }}},
        {"trust-proxy",
         {true, [](const std::string& v, ServerConfig* c,
                   std::string* e) { return AppendNetworks(v, &c->trustedProxies, e); }}},
        {"pages",
         {true,
          [](const std::string& v, ServerConfig* c, std::string*) {
              c->pagesDir = v;
              return true;
          }}},
        {"access-log",
         {true,
          [](const std::string& v, ServerConfig* c, std::string*) {
              c->accessLog = v;
              return true;
          }}},
        {"threads",
         {true,
          [](const std::string& v, ServerConfig* c, std::string* e) {
              double n = 0;
              if (!ParseNumber(v, &n) || n < 1 || n > 1024 || n != static_cast<int>(n)) {
                  *e = "--threads wants a whole number from 1 to 1024, got \"" + v + "\"";
                  return false;
              }
              c->threads = static_cast<int>(n);
              return true;
          }}},
    };
    return setters;
}

}  // namespace

bool ParseServeArguments(const std::vector<std::string>& args, ServerConfig* config, bool* help,
                         std::string* error) {
    // Proxies named on the command line replace those from elsewhere rather
    // than adding to them, like every other option.
    const auto replaceProxies = [](const std::string& name, ServerConfig* c) {
        if (name == "trust-proxy") {
            c->trustedProxies.clear();
        }
    };
    if (!ParseOptions<ServerConfig>(args, Setters(), "TARNHILL_SERVER_", config, help, error,
                                    replaceProxies)) {
        return false;
    }
    if (*help) {
        return true;
    }
    if (config->tlsCert.empty() != config->tlsKey.empty()) {
        *error = "--tls-cert and --tls-key go together";
        return false;
    }
    if (config->pagesDir.empty()) {
        config->pagesDir = DefaultPagesDir();
    }
    return true;
}

}  // namespace srv
