// The point service under load: the real tarnhill-points on SQLite, pinned to
// two cores (taskset), answering the game's "Yet" and "Action" requests from
// 64 keep-alive connections driven by wrk on other cores. Each request carries
// a real sign-in token, so the token check is part of every answer.
//   bench_point_load [--seconds N] [--connections N] [--server-cores LIST]
//                    [--client-cores LIST]
#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/points/credentials.h"
#include "server/points/point_store.h"
#include "server/support/process.h"

namespace {

constexpr const char* kApp = "BenchApp00000001";
constexpr const char* kRun = "BenchRunMission00000000000000001";
// A mission that never completes, so that every "Action" writes a new count.
constexpr const char* kCounter = "BenchCounterMission0000000000001";

struct Options {
    int seconds = 10;
    int connections = 64;
    std::string serverCores = "0,1";
    std::string clientCores = "2-5";
};

struct Figures {
    double requestsPerSecond = 0;
    std::string p50, p90, p99;
    long errors = 0;
    long requests = 0;
};

std::string Match(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : "";
}

// wrk prints latencies as "1.23ms" or "850.00us"; as milliseconds.
double Millis(const std::string& text) {
    if (text.empty()) {
        return -1;
    }
    const double value = std::stod(text);
    if (text.find("us") != std::string::npos) {
        return value / 1000;
    }
    if (text.find("ms") != std::string::npos) {
        return value;
    }
    return value * 1000;  // "s"
}

Figures RunWrk(const Options& options, const std::string& scriptPath, int port) {
    std::vector<std::string> argv;
    if (std::thread::hardware_concurrency() > 4) {
        argv = {"taskset", "-c", options.clientCores};
    }
    for (const std::string& a :
         {std::string("wrk"), std::string("-t4"), "-c" + std::to_string(options.connections),
          "-d" + std::to_string(options.seconds) + "s", std::string("--latency"), std::string("-s"),
          scriptPath,
          "http://127.0.0.1:" + std::to_string(port) + "/mysql/post_zelvodata_v2.php"}) {
        argv.push_back(a);
    }
    std::string out;
    if (testsupport::Run(argv, &out) != 0) {
        std::fprintf(stderr, "wrk failed:\n%s\n", out.c_str());
        return {};
    }
    Figures f;
    f.requestsPerSecond = std::stod("0" + Match(out, "Requests/sec:\\s+([0-9.]+)"));
    f.p50 = Match(out, "\\n\\s+50%\\s+([0-9.]+[um]?s)");
    f.p90 = Match(out, "\\n\\s+90%\\s+([0-9.]+[um]?s)");
    f.p99 = Match(out, "\\n\\s+99%\\s+([0-9.]+[um]?s)");
    const std::string non2xx = Match(out, "Non-2xx or 3xx responses:\\s+([0-9]+)");
    const std::string errors = Match(out, "Socket errors:[^\\n]*timeout ([0-9]+)");
    f.errors = (non2xx.empty() ? 0 : std::stol(non2xx)) + (errors.empty() ? 0 : std::stol(errors));
    f.requests = std::stol("0" + Match(out, "\\n\\s+([0-9]+) requests in"));
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--seconds") {
            options.seconds = std::stoi(value);
        } else if (name == "--connections") {
            options.connections = std::stoi(value);
        } else if (name == "--server-cores") {
            options.serverCores = value;
        } else if (name == "--client-cores") {
            options.clientCores = value;
        }
    }
    testsupport::TempDir dir("tarnhill-point-bench");
    const std::string db = "sqlite:" + (dir / "points.db");

    // The app, its missions and one signed-in player, written straight into
    // the database the service then opens.
    using srv::points::Sha256Hex;
    const std::string token = srv::points::RandomAlphanumeric(srv::points::kTokenLength);
    const std::string userId = "BenchPlayer00001";
    {
        srv::points::PointStore store(srv::points::OpenPointDatabase(db, 1));
        store.AddApp({Sha256Hex(kApp), "Benc...", "Bench", "", 1});
        store.AddMission({Sha256Hex(kRun), Sha256Hex(kApp), "Benc...", "run", 1, 10, 0});
        store.AddMission(
            {Sha256Hex(kCounter), Sha256Hex(kApp), "Benc...", "counter", 1000000000, 1, 1});
        store.AddPlayer({userId, "bench", "$argon2id$unused", 1});
        store.AddToken(Sha256Hex(token), userId, 1);
    }

    const int port = testsupport::FreePort();
    std::vector<std::string> server;
    if (std::thread::hardware_concurrency() > 2) {
        server = {"taskset", "-c", options.serverCores};
    }
    for (const std::string& a :
         {std::string(TARNHILL_POINTS_BINARY), std::string("serve"), std::string("--listen"),
          "127.0.0.1:" + std::to_string(port), std::string("--db"), db, std::string("--pages"),
          std::string(TARNHILL_POINT_PAGES), std::string("--access-log"), dir / "access.log",
          std::string("--game-rate"), std::string("0"), std::string("--threads"),
          std::string("64")}) {
        server.push_back(a);
    }
    const pid_t pid = testsupport::Spawn(server, dir / "service.log");
    const bool ready = testsupport::WaitUntil(
        [&] {
            httplib::Client probe("127.0.0.1", port);
            auto r = probe.Get("/health");
            return r && r->status == 200;
        },
        30);
    if (!ready) {
        std::fprintf(stderr, "the service did not start:\n%s\n",
                     testsupport::ReadFile(dir / "service.log").c_str());
        kill(pid, SIGKILL);
        testsupport::WaitFor(pid, 5);
        return 1;
    }

    const std::string tail = "&UserId=" + userId + "&AppOS=Android&Token=" + token;
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"Yet", std::string("mode=Yet&AppSecret=") + kApp + tail},
        {"Action", std::string("mode=Action&AppSecret=") + kApp + "&MissionSecret=" + kCounter +
                       "&Count=1" + tail},
    };
    std::printf("point service, SQLite, server on cores %s, %d connections, %d s each (wrk)\n",
                options.serverCores.c_str(), options.connections, options.seconds);
    bool ok = true;
    for (const Case& c : cases) {
        const std::string script = dir / (std::string(c.name) + ".lua");
        testsupport::WriteFile(script, "wrk.method = \"POST\"\nwrk.body = \"" + c.body +
                                           "\"\nwrk.headers[\"Content-Type\"] = "
                                           "\"application/x-www-form-urlencoded\"\n");
        const Figures f = RunWrk(options, script, port);
        std::printf(
            "  %-7s %9.0f requests/s  p50 %.2f ms  p90 %.2f ms  p99 %.2f ms  (%ld requests, "
            "%ld failed)\n",
            c.name, f.requestsPerSecond, Millis(f.p50), Millis(f.p90), Millis(f.p99), f.requests,
            f.errors);
        ok = ok && f.requests > 0 && f.errors == 0;
    }
    // Every Action the service acknowledged is in the count.
    {
        httplib::Client client("127.0.0.1", port);
        auto r = client.Post(
            "/mysql/post_zelvodata_v2.php",
            std::string("mode=Complete&AppSecret=") + kApp + "&MissionSecret=" + kCounter + tail,
            "application/x-www-form-urlencoded");
        std::printf("  counter after the Action run: %s\n", r ? r->body.c_str() : "(no answer)");
    }
    kill(pid, SIGTERM);
    testsupport::WaitFor(pid, 30);
    return ok ? 0 : 1;
}
