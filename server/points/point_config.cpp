#include "server/points/point_config.h"

#include <charconv>

#include "server/option_table.h"
#include "server/server_config.h"

namespace srv::points {

namespace {

using Table = OptionTable<PointConfig>;

OptionSetter<PointConfig> Text(std::string PointConfig::*field) {
    return {true, [field](const std::string& v, PointConfig* c, std::string*) {
                c->*field = v;
                return true;
            }};
}

OptionSetter<PointConfig> Rate(const char* name, double PointConfig::*field, double least) {
    return {true, [name, field, least](const std::string& v, PointConfig* c, std::string* e) {
                double value = 0;
                if (!ParseOptionNumber(v, &value) || value < least) {
                    *e = std::string("--") + name + " wants a number of at least " +
                         std::to_string(static_cast<int>(least)) + ", got \"" + v + "\"";
                    return false;
                }
                c->*field = value;
                return true;
            }};
}

OptionSetter<PointConfig> Whole(const char* name, int PointConfig::*field, int most) {
    return {true, [name, field, most](const std::string& v, PointConfig* c, std::string* e) {
                int value = 0;
                const auto [end, err] = std::from_chars(v.data(), v.data() + v.size(), value);
                if (v.empty() || err != std::errc() || end != v.data() + v.size() || value < 1 ||
                    value > most) {
                    *e = std::string("--") + name + " wants a whole number from 1 to " +
                         std::to_string(most) + ", got \"" + v + "\"";
                    return false;
                }
                c->*field = value;
                return true;
            }};
}

bool IsHostName(const std::string& host) {
    if (host.empty()) {
        return false;
    }
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '[' ||
                        c == ']';
        if (!ok) {
            return false;
        }
    }
    return true;
}

const Table& Setters() {
    static const Table table = {
        {"listen",
         {true,
          [](const std::string& v, PointConfig* c, std::string* e) {
              if (!ParseHostPort(v, &c->listenHost, &c->listenPort)) {
                  *e = "--listen wants HOST:PORT, got \"" + v + "\"";
                  return false;
              }
              return true;
          }}},
        {"db", Text(&PointConfig::dbUrl)},
        {"tls-cert", Text(&PointConfig::tlsCert)},
        {"tls-key", Text(&PointConfig::tlsKey)},
        {"allow-plain-http",
         {false,
          [](const std::string& v, PointConfig* c, std::string*) {
              c->allowPlainHttp = v != "false" && v != "0";
              return true;
          }}},
        {"public-url",
         {true,
          [](const std::string& v, PointConfig* c, std::string* e) {
              const bool scheme = v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0;
              if (!scheme || v.back() != '/' || v.find_first_of("?#\"<> ") != std::string::npos) {
                  *e = "--public-url wants an http:// or https:// address ending in \"/\", got \"" +
                       v + "\"";
                  return false;
              }
              c->publicUrl = v;
              return true;
          }}},
        {"sign-in-host",
         {true,
          [](const std::string& v, PointConfig* c, std::string* e) {
              if (!IsHostName(v)) {
                  *e =
                      "--sign-in-host wants a host name (with a port if needed), got \"" + v + "\"";
                  return false;
              }
              c->signInHost = v;
              return true;
          }}},
        {"message-scheme",
         {true,
          [](const std::string& v, PointConfig* c, std::string* e) {
              bool ok = !v.empty() && v.size() <= 32 && v[0] >= 'a' && v[0] <= 'z';
              for (char ch : v) {
                  ok = ok && ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '+' ||
                              ch == '-' || ch == '.');
              }
              if (!ok) {
                  *e = "--message-scheme wants a URL scheme such as tarnhill, got \"" + v + "\"";
                  return false;
              }
              c->messageScheme = v;
              return true;
          }}},
        {"day-offset",
         {true,
          [](const std::string& v, PointConfig* c, std::string* e) {
              int hours = 0;
              const char* begin = v.data() + (v.size() > 1 && v[0] == '+' ? 1 : 0);
              const auto [end, err] = std::from_chars(begin, v.data() + v.size(), hours);
              if (v.empty() || err != std::errc() || end != v.data() + v.size() || hours < -12 ||
                  hours > 14) {
                  *e = "--day-offset wants hours from UTC between -12 and 14, got \"" + v + "\"";
                  return false;
              }
              c->dayOffsetSeconds = static_cast<int64_t>(hours) * 3600;
              return true;
          }}},
        {"game-rate", Rate("game-rate", &PointConfig::gamePerMinute, 0)},
        {"game-burst", Rate("game-burst", &PointConfig::gameBurst, 1)},
        {"sign-in-rate", Rate("sign-in-rate", &PointConfig::signInPerMinute, 0)},
        {"sign-in-burst", Rate("sign-in-burst", &PointConfig::signInBurst, 1)},
        {"trust-proxy",
         {true, [](const std::string& v, PointConfig* c,
                   std::string* e) { return AppendNetworks(v, &c->trustedProxies, e); }}},
        {"pages", Text(&PointConfig::pagesDir)},
        {"access-log", Text(&PointConfig::accessLog)},
        {"threads", Whole("threads", &PointConfig::threads, 1024)},
        {"loop-threads", Whole("loop-threads", &PointConfig::loopThreads, 64)},
        {"password-cost",
         {true,
          [](const std::string& v, PointConfig* c, std::string* e) {
              if (v != "interactive" && v != "minimum") {
                  *e = "--password-cost wants interactive or minimum, got \"" + v + "\"";
                  return false;
              }
              c->passwordCost = v;
              return true;
          }}},
        {"clock-file", Text(&PointConfig::clockFile)},
        {"drain",
         {true,
          [](const std::string& v, PointConfig* c, std::string* e) {
              int64_t seconds = 0;
              if (!ParseDuration(v, &seconds) || seconds > 3600) {
                  *e = "--drain wants a duration up to 1h such as 10s, got \"" + v + "\"";
                  return false;
              }
              c->drainMilliseconds = static_cast<int>(seconds * 1000);
              return true;
          }}},
    };
    return table;
}

}  // namespace

std::string DefaultPointPagesDir() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : LocateServerFile(self, "points/pages");
}

bool ParsePointArguments(const std::vector<std::string>& args, PointConfig* config, bool* help,
                         std::string* error) {
    const auto replaceProxies = [](const std::string& name, PointConfig* c) {
        if (name == "trust-proxy") {
            c->trustedProxies.clear();
        }
    };
    if (!ParseOptions<PointConfig>(args, Setters(), "TARNHILL_POINTS_", config, help, error,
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
        config->pagesDir = DefaultPointPagesDir();
    }
    return true;
}

std::string PointServeUsage() {
    return R"(Usage: tarnhill-points serve [options]

The point service: players' accounts and sign-in, the daily missions of the
maker's apps, points earned and collected, and the portal pages the games show.

Options (each also as TARNHILL_POINTS_<NAME> in the environment, for example
TARNHILL_POINTS_DB, or as a member of the JSON file given with --config):
  --listen HOST:PORT       address to listen on (default 127.0.0.1:8091)
  --db URL                 sqlite:PATH (default sqlite:tarnhill-points.db, made on first
                           start) or postgresql://USER@HOST:PORT/DB; keep passwords out of
                           the command line with TARNHILL_POINTS_DB or PGPASSWORD
  --tls-cert FILE          certificate chain (PEM); with --tls-key the service speaks HTTPS
  --tls-key FILE           private key (PEM)
  --allow-plain-http       serve plain HTTP on a non-loopback address (behind a proxy
                           that ends TLS)
  --public-url URL         the portal's address as the games have it, ending in "/"
                           (default http://127.0.0.1:8091/)
  --sign-in-host HOST      host (and port) under which the sign-in pages are reached,
                           /ap/signin and /ap/register (default localhost:8091)
  --message-scheme NAME    the scheme the games' web view turns into messages
                           (default tarnhill)
  --day-offset HOURS       the missions' day starts at midnight of UTC+HOURS (default 9)
  --game-rate N            the games' requests per minute per client address
                           (default 600; 0 turns the limit off)
  --game-burst N           requests a client may make at once (default 120)
  --sign-in-rate N         sign-in and registration attempts per minute per client
                           address (default 10; 0 turns the limit off)
  --sign-in-burst N        attempts a client may make at once (default 5)
  --trust-proxy NETWORK    a proxy whose X-Forwarded-For names the client; repeatable
  --pages DIR              folder of the portal's pages
  --access-log FILE        access log ("-" for stdout, the default; "" for none)
  --threads N              worker threads for requests and database connections
                           (default 16)
  --loop-threads N         threads that read and write connections (default 2)
  --drain DURATION         how long SIGTERM waits for requests in flight (default 10s)
  --password-cost NAME     interactive (default) or minimum (tests only)
  --clock-file FILE        take the time from FILE (Unix seconds); tests only, loopback
                           only
  --config FILE            JSON file with any of the options above
  --help                   this text
)";
}

}  // namespace srv::points
