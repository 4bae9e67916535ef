// Load generator for tarnhill-server: 64 keep-alive connections on loopback, each
// sending a mix of transfer loads and saves for a fixed time, against the real
// binary pinned to two cores. Prints throughput and latency per back end and then
// checks that every save answered "success" reads back byte for byte.
//
//   bench_server_load [--seconds N] [--connections N] [--save-percent P]
//                     [--backend sqlite|postgres|both] [--server-cores LIST]
#include <httplib.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/support/postgres_cluster.h"
#include "server/support/process.h"

namespace {

struct Options {
    double seconds = 5;
    int connections = 64;
    int savePercent = 10;
    int seedDocuments = 5000;
    std::string backend = "both";
    std::string serverCores = "0,1";
};

using Clock = std::chrono::steady_clock;

std::string Document(int n) {
    // The shape and size of a real progress document (about 1.3 KB).
    std::string doc = "{\n\"recTotalStep\": " + std::to_string(n) +
                      ",\n\"recTotalTurn\": " + std::to_string(n % 977) +
                      ",\n\"recStoneCnt\": " + std::to_string(n % 5000) +
                      ",\n\"setStageOpen\": "
                      "\"True,True,False,False,False,False,False,False,False,False,False\",\n"
                      "\"recStageData\": [\n";
    for (int s = 0; s < 11; ++s) {
        doc += "{\"recStageStep\":" + std::to_string((n + s) % 1200) +
               ",\"recStageTurn\":" + std::to_string(s * 3) +
               ",\"recStagePlay\":" + std::to_string(s) + ",\"recStageLv\":\"clear,not,not\"}" +
               (s < 10 ? ",\n" : "\n");
    }
    doc +=
        "],\n\"setCharaBodyOpen\": \"True,False,False,False,False,False\",\n"
        "\"setCharaEyeOpen\": \"True,False,False,False,False,False,False,False,False,False\",\n"
        "\"setCharaPartsOpen\": \"True,False,False,False,False,False,False,False\",\n"
        "\"setCharaBody\": 0,\n\"setCharaEye\": 0,\n\"setCharaParts\": 0,\n\"setColorBody\": 3,\n"
        "\"setColorEye\": 1,\n\"setColorParts\": 2,\n\"setColorPalleteOpen\": \"False\"\n}";
    return doc;
}

std::string IdFor(int n) {
    std::string id = "B";
    id += std::to_string(n);
    while (id.size() < 6) {
        id += 'x';
    }
    return id;
}

double Percentile(std::vector<double>& values, double p) {
    if (values.empty()) {
        return 0;
    }
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(index), values.end());
    return values[index];
}

std::string SaveBody(int n) {
    return "orderType=save2&fileName=" + IdFor(n) +
           "&data=" + httplib::detail::encode_query_param(Document(n));
}

struct Result {
    size_t loads = 0, saves = 0, failures = 0;
    std::vector<double> loadMs, saveMs;
    std::vector<int> acknowledged;
};

bool RunBackend(const std::string& name, const std::string& db, const Options& options) {
    testsupport::TempDir dir("tarnhill-bench");
    const int port = testsupport::FreePort();
    std::vector<std::string> argv;
    if (!options.serverCores.empty() && std::thread::hardware_concurrency() > 2) {
        argv = {"taskset", "-c", options.serverCores};
    }
    for (const std::string& a :
         {std::string(TARNHILL_SERVER_BINARY), std::string("serve"), std::string("--listen"),
          "127.0.0.1:" + std::to_string(port), std::string("--db"), db, std::string("--pages"),
          std::string(TARNHILL_SERVER_PAGES), std::string("--access-log"), dir / "access.log",
          std::string("--load-rate"), std::string("0"), std::string("--save-rate"),
          std::string("0"), std::string("--threads"), std::to_string(options.connections)}) {
        argv.push_back(a);
    }
    const pid_t pid = testsupport::Spawn(argv, dir / "server.log");
    bool ready = false;
    for (int i = 0; i < 400 && !ready; ++i) {
        httplib::Client probe("127.0.0.1", port);
        ready = static_cast<bool>(probe.Get("/healthz"));
        if (!ready) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    if (!ready) {
        std::fprintf(stderr, "%s: server did not start:\n%s\n", name.c_str(),
                     testsupport::ReadFile(dir / "server.log").c_str());
        kill(pid, SIGKILL);
        testsupport::WaitFor(pid, 5);
        return false;
    }

    // Seed documents to load, from all connections at once.
    std::atomic<int> nextSeed{0};
    {
        std::vector<std::thread> seeders;
        for (int c = 0; c < options.connections; ++c) {
            seeders.emplace_back([&] {
                httplib::Client client("127.0.0.1", port);
                client.set_tcp_nodelay(true);
                for (int n; (n = nextSeed++) < options.seedDocuments;) {
                    auto reply = client.Post("/appli/Tarnhill/TransferCheck.php", SaveBody(n),
                                             "application/x-www-form-urlencoded");
                    if (!reply || reply->body != "success") {
                        std::fprintf(
                            stderr, "seed %d: %s\n", n,
                            reply ? (std::to_string(reply->status) + " " + reply->body).c_str()
                                  : httplib::to_string(reply.error()).c_str());
                    }
                }
            });
        }
        for (auto& t : seeders) {
            t.join();
        }
    }

    std::atomic<int> nextNew{options.seedDocuments};
    std::vector<Result> results(static_cast<size_t>(options.connections));
    std::atomic<bool> go{false};
    const auto deadline = [&] {
        return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(options.seconds));
    };
    Clock::time_point end;
    std::vector<std::thread> workers;
    for (int c = 0; c < options.connections; ++c) {
        workers.emplace_back([&, c] {
            Result& r = results[static_cast<size_t>(c)];
            std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1);
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            while (!go) {
                std::this_thread::yield();
            }
            while (Clock::now() < end) {
                const bool save = static_cast<int>(random() % 100) < options.savePercent;
                const int n =
                    save
                        ? nextNew++
                        : static_cast<int>(random() % static_cast<unsigned>(options.seedDocuments));
                const auto start = Clock::now();
                auto reply = save ? client.Post("/appli/Tarnhill/TransferCheck.php", SaveBody(n),
                                                "application/x-www-form-urlencoded")
                                  : client.Post("/appli/Tarnhill/TransferCheck.php",
                                                "orderType=load&fileName=" + IdFor(n),
                                                "application/x-www-form-urlencoded");
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (!reply || reply->status != 200) {
                    if (r.failures++ < 3) {
                        std::fprintf(
                            stderr, "%s failed: %s\n", save ? "save" : "load",
                            reply ? (std::to_string(reply->status) + " " + reply->body).c_str()
                                  : httplib::to_string(reply.error()).c_str());
                    }
                    continue;
                }
                if (save) {
                    ++r.saves;
                    r.saveMs.push_back(ms);
                    if (reply->body == "success") {
                        r.acknowledged.push_back(n);
                    }
                } else {
                    ++r.loads;
                    r.loadMs.push_back(ms);
                    if (reply->body != Document(n)) {
                        if (r.failures++ < 3) {
                            std::fprintf(stderr, "load %d answered %.40s\n", n,
                                         reply->body.c_str());
                        }
                    }
                }
            }
        });
    }
    const auto started = Clock::now();
    end = deadline();
    go = true;
    for (auto& t : workers) {
        t.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

    Result all;
    for (Result& r : results) {
        all.loads += r.loads;
        all.saves += r.saves;
        all.failures += r.failures;
        all.loadMs.insert(all.loadMs.end(), r.loadMs.begin(), r.loadMs.end());
        all.saveMs.insert(all.saveMs.end(), r.saveMs.begin(), r.saveMs.end());
        all.acknowledged.insert(all.acknowledged.end(), r.acknowledged.begin(),
                                r.acknowledged.end());
    }

    // Every acknowledged save must read back intact.
    size_t broken = 0;
    {
        httplib::Client client("127.0.0.1", port);
        for (int n : all.acknowledged) {
            auto reply = client.Post("/appli/Tarnhill/TransferCheck.php",
                                     "orderType=load&fileName=" + IdFor(n),
                                     "application/x-www-form-urlencoded");
            if (!reply || reply->body != Document(n)) {
                ++broken;
            }
        }
    }
    kill(pid, SIGTERM);
    testsupport::WaitFor(pid, 30);

    const double loadsPerSecond = static_cast<double>(all.loads) / elapsed;
    const double loadP99 = Percentile(all.loadMs, 0.99);
    std::printf("%-9s %d connections, %.1f s, server on cores %s\n", name.c_str(),
                options.connections, elapsed, options.serverCores.c_str());
    std::printf("  requests/s      %10.0f\n", static_cast<double>(all.loads + all.saves) / elapsed);
    std::printf("  loads/s         %10.0f   p50 %.2f ms  p99 %.2f ms\n", loadsPerSecond,
                Percentile(all.loadMs, 0.50), loadP99);
    std::printf("  saves/s         %10.0f   p50 %.2f ms  p99 %.2f ms\n",
                static_cast<double>(all.saves) / elapsed, Percentile(all.saveMs, 0.50),
                Percentile(all.saveMs, 0.99));
    std::printf("  failed requests %10zu\n", all.failures);
    std::printf("  acknowledged saves read back intact: %zu of %zu\n",
                all.acknowledged.size() - broken, all.acknowledged.size());
    if (name == "sqlite") {
        std::printf("  budget (>= 10000 loads/s, p99 < 10 ms): %s\n",
                    loadsPerSecond >= 10000 && loadP99 < 10 ? "met" : "MISSED");
    }
    return broken == 0 && all.failures == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--seconds") {
            options.seconds = std::clamp(std::atof(value.c_str()), 1.0, 120.0);
        } else if (flag == "--connections") {
            options.connections = std::clamp(std::atoi(value.c_str()), 1, 256);
        } else if (flag == "--save-percent") {
            options.savePercent = std::clamp(std::atoi(value.c_str()), 0, 100);
        } else if (flag == "--backend") {
            options.backend = value;
        } else if (flag == "--server-cores") {
            options.serverCores = value;
        } else {
            std::fprintf(stderr, "unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    // The generator keeps off the server's cores so that the server really has two.
    if (std::thread::hardware_concurrency() > 4) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (unsigned c = 2; c < std::thread::hardware_concurrency(); ++c) {
            CPU_SET(c, &set);
        }
        sched_setaffinity(0, sizeof set, &set);
    }
    bool ok = true;
    if (options.backend == "sqlite" || options.backend == "both") {
        testsupport::TempDir dir("tarnhill-bench-db");
        ok = RunBackend("sqlite", "sqlite:" + dir / "bench.db", options) && ok;
    }
    if (options.backend == "postgres" || options.backend == "both") {
        try {
            ok = RunBackend("postgres", testsupport::PostgresCluster::Instance().NewDatabase(),
                            options) &&
                 ok;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "postgres: %s\n", e.what());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
