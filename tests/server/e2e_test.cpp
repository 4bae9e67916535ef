// The tarnhill-server binary as an operator runs it: help texts, the admin tool,
// HTTPS, a graceful stop and a hard kill in the middle of a save storm.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/support/process.h"
#include "server/support/server_fixture.h"

using testsupport::Backend;
using testsupport::TempDir;

namespace {

const std::string kBinary = TARNHILL_SERVER_BINARY;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int Admin(const std::string& db, std::vector<std::string> args, std::string* output = nullptr) {
    std::vector<std::string> argv = {kBinary, "admin", "--db", db};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string local;
    return testsupport::Run(argv, output ? output : &local);
}

std::string SeedFile() {
    const char* source = std::getenv("TARNHILL_SOURCE_DIR");
    return std::string(source ? source : ".") + "/server/seed/dev-seed.json";
}

// A tarnhill-server serve process on a free loopback port.
class ServeProcess {
  public:
    ServeProcess(const std::string& db, const TempDir& dir, std::vector<std::string> extra = {},
                 bool tls = false)
        : log_(dir / ("serve-" + std::to_string(++count_) + ".log")), tls_(tls) {
        port_ = testsupport::FreePort();
        std::vector<std::string> argv = {kBinary,        "serve",
                                         "--listen",     "127.0.0.1:" + std::to_string(port_),
                                         "--db",         db,
                                         "--pages",      testsupport::PagesDir(),
                                         "--access-log", dir / "access.log",
                                         "--load-rate",  "0",
                                         "--save-rate",  "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        pid_ = testsupport::Spawn(argv, log_);
    }
    ~ServeProcess() {
        if (pid_ > 0 && testsupport::WaitFor(pid_, 0) == -2) {
            kill(pid_, SIGKILL);
            testsupport::WaitFor(pid_, 10);
        }
    }
    // Polls until the server answers, or the process has ended.
    bool WaitReady() {
        for (int i = 0; i < 400; ++i) {
            if (tls_) {
                httplib::SSLClient client("127.0.0.1", port_);
                client.enable_server_certificate_verification(false);
                if (client.Get("/healthz")) {
                    return true;
                }
            } else {
                httplib::Client client("127.0.0.1", port_);
                if (client.Get("/healthz")) {
                    return true;
                }
            }
            if (testsupport::WaitFor(pid_, 0.025) != -2) {
                return false;
            }
        }
        return false;
    }
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    std::string Log() const { return testsupport::ReadFile(log_); }
    int Stop(int signal, double seconds = 20) {
        kill(pid_, signal);
        const int status = testsupport::WaitFor(pid_, seconds);
        if (status != -2) {
            pid_ = -1;
        }
        return status;
    }

  private:
    static inline int count_ = 0;
    std::string log_;
    bool tls_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A document in the form the game writes, different for every n.
std::string Doc(int n) {
    std::string doc = "{\n\"recTotalStep\": " + std::to_string(n) +
                      ",\n\"recTotalTurn\": 4,\n\"recStoneCnt\": " + std::to_string(n * 7) +
                      ",\n\"setStageOpen\": \"True,False\",\n\"recStageData\": [\n";
    for (int s = 0; s < 11; ++s) {
        doc += "{\"recStageStep\":" + std::to_string(s) +
               ",\"recStageTurn\":0,\"recStagePlay\":1,\"recStageLv\":\"clear,not,not\"}";
        doc += s < 10 ? ",\n" : "\n";
    }
    doc += "],\n\"setCharaBodyOpen\": \"True\",\n\"setCharaEyeOpen\": \"True\",\n";
    doc += "\"setCharaPartsOpen\": \"True\",\n\"setCharaBody\": 0,\n\"setCharaEye\": 0,\n";
    doc += "\"setCharaParts\": 0,\n\"setColorPalleteOpen\": \"True\"\n}";
    return doc;
}

TEST(Binary, EveryCommandExplainsItselfWithHelp) {
    std::string out;
    EXPECT_EQ(testsupport::Run({kBinary, "--help"}, &out), 0);
    EXPECT_TRUE(Contains(out, "serve") && Contains(out, "admin"));
    out.clear();
    EXPECT_EQ(testsupport::Run({kBinary, "serve", "--help"}, &out), 0);
    for (const char* option : {"--listen", "--db", "--tls-cert", "--country-table", "--expiry",
                               "--load-rate", "--board-rate", "--board-burst", "--trust-proxy"}) {
        EXPECT_TRUE(Contains(out, option)) << option;
    }
    out.clear();
    EXPECT_EQ(testsupport::Run({kBinary, "admin", "--help"}, &out), 0);
    const std::vector<std::vector<std::string>> commands = {{"migrate"},
                                                            {"seed"},
                                                            {"app", "list"},
                                                            {"app", "show"},
                                                            {"app", "set"},
                                                            {"app", "delete"},
                                                            {"platform", "set"},
                                                            {"platform", "delete"},
                                                            {"tuning", "show"},
                                                            {"tuning", "set"},
                                                            {"notice", "list"},
                                                            {"notice", "add"},
                                                            {"notice", "delete"},
                                                            {"commoninfo", "list"},
                                                            {"commoninfo", "add"},
                                                            {"commoninfo", "delete"},
                                                            {"transfer", "list"},
                                                            {"transfer", "delete"},
                                                            {"transfer", "purge"},
                                                            {"board", "list"},
                                                            {"board", "add"},
                                                            {"board", "show"},
                                                            {"board", "delete"},
                                                            {"board"},
                                                            {"app"},
                                                            {"notice"}};
    for (const auto& command : commands) {
        std::vector<std::string> argv = {kBinary, "admin"};
        argv.insert(argv.end(), command.begin(), command.end());
        argv.push_back("--help");
        std::string help;
        EXPECT_EQ(testsupport::Run(argv, &help), 0) << command[0];
        EXPECT_TRUE(Contains(help, command[0])) << help;
    }
    out.clear();
    EXPECT_NE(testsupport::Run({kBinary, "frobnicate"}, &out), 0);
    EXPECT_TRUE(Contains(out, "unknown command"));
}

class AdminTest : public testing::TestWithParam<Backend> {};

TEST_P(AdminTest, OperatorChangesReachTheGame) {
    TempDir dir;
    const std::string db = testsupport::FreshDatabase(GetParam(), dir);
    std::string out;
    ASSERT_EQ(Admin(db, {"seed", SeedFile()}, &out), 0) << out;
    const auto seed = nlohmann::json::parse(testsupport::ReadFile(SeedFile()));
    EXPECT_TRUE(Contains(out, "seeded " + std::to_string(seed["apps"].size()) + " apps")) << out;
    out.clear();
    ASSERT_EQ(Admin(db, {"seed", SeedFile()}, &out), 0) << out;  // again: nothing doubles
    ASSERT_EQ(Admin(db, {"app", "set", "All", "--maintenance", "true"}), 0);
    ASSERT_EQ(Admin(db, {"app", "set", "tarnhill", "--review-ver", "0.2.0"}), 0);
    ASSERT_EQ(Admin(db, {"platform", "set", "tarnhill", "Android", "--version", "0.3.0",
                         "--full-ad", "yes"}),
              0);
    ASSERT_EQ(Admin(db, {"tuning", "set", "RewardCnt", "5"}), 0);
    ASSERT_EQ(Admin(db, {"notice", "add", "--bundle", "tarnhill", "--os", "Android", "--jp",
                         "メンテナンス予定", "--en", "Maintenance ahead", "--link",
                         "https://example.org/m"}),
              0);
    ASSERT_EQ(Admin(db, {"commoninfo", "add", "iPhoneSize", "1206,2622"}), 0);

    struct Refused {
        std::vector<std::string> args;
        const char* says;
    };
    for (const Refused& r :
         {Refused{{"tuning", "set", "StoneRate0", "0"}, "StoneRate0"},
          Refused{{"tuning", "set", "Luck", "3"}, "unknown tuning"},
          Refused{{"app", "set", "tarnhill", "--maintenance", "perhaps"}, "true or false"},
          Refused{{"app", "set", "tarnhill", "--review-ver", "1.0-rc"}, "digits and dots"},
          Refused{{"platform", "set", "ghost", "Android"}, "no app"},
          Refused{{"notice", "add", "--bundle", "tarnhill", "--jp", "x", "--en", "y", "--link",
                   "javascript:alert(1)"},
                  "https://"},
          Refused{{"notice", "add", "--bundle", "tarnhill"}, "--jp"},
          Refused{{"commoninfo", "add", "iPhoneSize", "big"}, "WIDTH,HEIGHT"},
          Refused{{"app", "delete", "All"}, "stays"},
          Refused{{"transfer", "delete", "nobody1"}, "no transfer"},
          Refused{{"app", "set"}, "Usage"},
          Refused{{"app", "set", "tarnhill", "--colour", "red"}, "unknown option"}}) {
        std::string message;
        EXPECT_NE(Admin(db, r.args, &message), 0) << r.args[0];
        EXPECT_TRUE(Contains(message, r.says)) << message;
    }

    ServeProcess serve(db, dir);
    ASSERT_TRUE(serve.WaitReady()) << serve.Log();
    httplib::Client client("127.0.0.1", serve.Port());
    auto property =
        client.Post("/appli/AppProperty/mysql_GetData.php", "Mode=Property&Bundle=tarnhill",
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(property);
    EXPECT_TRUE(Contains(property->body, R"({"Bundle":"All","Maintenance":"True"})"))
        << property->body;
    EXPECT_TRUE(Contains(property->body, R"("ReviewVer":"0.2.0")"));
    EXPECT_TRUE(Contains(property->body, R"("AndroidVer":"0.3.0","AndroidFullAd":"True")"));
    auto notice = client.Post("/appli/AppProperty/mysql_GetData.php",
                              "Mode=Nortification&OS=Android&Bundle=tarnhill",
                              "application/x-www-form-urlencoded");
    ASSERT_TRUE(notice);
    EXPECT_EQ(
        notice->body,
        R"([{"DiscriptJP":"メンテナンス予定","DiscriptEN":"Maintenance ahead","LinkURL":"https://example.org/m"}])");
    auto common = client.Post("/appli/AppProperty/mysql_GetData.php", "Mode=CommonInfo",
                              "application/x-www-form-urlencoded");
    ASSERT_TRUE(common);
    EXPECT_TRUE(Contains(common->body, R"({"Kind":"iPhoneSize","Data":"1206,2622"})"));
    EXPECT_EQ(std::count(common->body.begin(), common->body.end(), '{'),
              6);  // seeded twice, stored once
    auto tuning = client.Get("/appli/Tarnhill/PropertyV3.php");
    ASSERT_TRUE(tuning);
    EXPECT_TRUE(Contains(tuning->body, R"("RewardCnt":"5")"));
    auto saved = client.Post(
        "/appli/Tarnhill/TransferCheck.php",
        "orderType=save2&fileName=Admin001&data=" + httplib::detail::encode_query_param(Doc(1)),
        "application/x-www-form-urlencoded");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->body, "success");
    EXPECT_EQ(serve.Stop(SIGTERM), 0);

    out.clear();
    ASSERT_EQ(Admin(db, {"transfer", "list"}, &out), 0);
    EXPECT_TRUE(Contains(out, "Admin001") && Contains(out, "1 shown of 1 stored")) << out;
    EXPECT_FALSE(Contains(out, "recStoneCnt"));  // the listing shows no contents
    out.clear();
    ASSERT_EQ(Admin(db, {"notice", "list"}, &out), 0);
    EXPECT_TRUE(Contains(out, "#1 for tarnhill on Android"));
    ASSERT_EQ(Admin(db, {"notice", "delete", "1"}), 0);
    ASSERT_EQ(Admin(db, {"transfer", "delete", "Admin001"}), 0);
    out.clear();
    ASSERT_EQ(Admin(db, {"transfer", "purge"}, &out), 0);
    EXPECT_TRUE(Contains(out, "deleted 0"));
    out.clear();
    ASSERT_EQ(Admin(db, {"app", "show", "tarnhill"}, &out), 0);
    EXPECT_TRUE(Contains(out, "Android: store id org.tarnhill.game, version 0.3.0, full ad yes"));
}

TEST_P(AdminTest, OperatorListsTheBoardsTheGameReportsTo) {
    TempDir dir;
    const std::string db = testsupport::FreshDatabase(GetParam(), dir);
    std::string out;
    ASSERT_EQ(Admin(db, {"seed", SeedFile()}, &out), 0) << out;
    EXPECT_TRUE(Contains(out, "2 boards")) << out;
    // The seed lists the boards the shipped configuration names.
    const std::string config = testsupport::ReadFile(
        std::string(std::getenv("TARNHILL_SOURCE_DIR")) + "/assets/config/default.json");
    out.clear();
    ASSERT_EQ(Admin(db, {"board", "list"}, &out), 0);
    for (const char* id : {"dev.leaderboard.total_steps", "dev.leaderboard.total_turns"}) {
        EXPECT_TRUE(Contains(config, id)) << id;
        EXPECT_TRUE(Contains(out, id)) << out;
    }
    ASSERT_EQ(Admin(db, {"board", "add", "weekly.steps", "--title", "Weekly", "--max", "500"}), 0);
    out.clear();
    ASSERT_EQ(Admin(db, {"board", "add", "weekly.steps", "--max", "900"}, &out), 0);
    EXPECT_TRUE(Contains(out, "title: Weekly") && Contains(out, "accepted: 900")) << out;

    struct Refused {
        std::vector<std::string> args;
        const char* says;
    };
    for (const Refused& r : {Refused{{"board", "add", "bad id!"}, "letters, digits"},
                             Refused{{"board", "add", "ok", "--max", "0"}, "--max"},
                             Refused{{"board", "add", "ok", "--max", "-3"}, "--max"},
                             Refused{{"board", "show", "ghost"}, "no board"},
                             Refused{{"board", "delete", "ghost"}, "no board"}}) {
        std::string message;
        EXPECT_NE(Admin(db, r.args, &message), 0) << r.args[1];
        EXPECT_TRUE(Contains(message, r.says)) << message;
    }

    ServeProcess serve(db, dir);
    ASSERT_TRUE(serve.WaitReady()) << serve.Log();
    httplib::Client client("127.0.0.1", serve.Port());
    auto registered = client.Post("/boards/players", "name=%3Cb%3EZed%3C%2Fb%3E",
                                  "application/x-www-form-urlencoded");
    ASSERT_TRUE(registered);
    const auto player = nlohmann::json::parse(registered->body);
    auto reported =
        client.Post("/boards/scores",
                    "board=weekly.steps&score=640&player=" + player["player"].get<std::string>() +
                        "&token=" + player["token"].get<std::string>(),
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->status, 200) << reported->body;
    EXPECT_EQ(serve.Stop(SIGTERM), 0);

    out.clear();
    ASSERT_EQ(Admin(db, {"board", "show", "weekly.steps"}, &out), 0);
    EXPECT_TRUE(Contains(out, "1. <b>Zed</b>") && Contains(out, "640")) << out;
    out.clear();
    ASSERT_EQ(Admin(db, {"board", "delete", "weekly.steps"}, &out), 0);
    EXPECT_TRUE(Contains(out, "with 1 scores")) << out;
}

INSTANTIATE_TEST_SUITE_P(Backends, AdminTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendParamName);

TEST(Binary, RefusesPlainHttpOffLoopbackAndBadCertificates) {
    TempDir dir;
    std::string out;
    EXPECT_EQ(testsupport::Run({kBinary, "serve", "--listen", "0.0.0.0:0", "--db",
                                "sqlite:" + dir / "a.db", "--pages", testsupport::PagesDir()},
                               &out),
              1);
    EXPECT_TRUE(Contains(out, "refusing plain HTTP")) << out;
    testsupport::WriteFile(dir / "bad.pem", "not a certificate");
    out.clear();
    EXPECT_EQ(testsupport::Run({kBinary, "serve", "--listen", "127.0.0.1:0", "--db",
                                "sqlite:" + dir / "a.db", "--pages", testsupport::PagesDir(),
                                "--tls-cert", dir / "bad.pem", "--tls-key", dir / "bad.pem"},
                               &out),
              1);
    EXPECT_TRUE(Contains(out, "TLS certificate")) << out;
    out.clear();
    EXPECT_EQ(
        testsupport::Run(
            {kBinary, "serve", "--db", "oracle://x", "--pages", testsupport::PagesDir()}, &out),
        1);
    EXPECT_TRUE(Contains(out, "unknown database address")) << out;
}

TEST(Binary, ServesHttpsWithTheGivenCertificate) {
    TempDir dir;
    ASSERT_EQ(
        testsupport::Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                          dir / "key.pem", "-out", dir / "cert.pem", "-days", "1", "-subj",
                          "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}),
        0);
    ServeProcess serve("sqlite:" + dir / "tls.db", dir,
                       {"--tls-cert", dir / "cert.pem", "--tls-key", dir / "key.pem"}, true);
    ASSERT_TRUE(serve.WaitReady()) << serve.Log();
    httplib::SSLClient client("127.0.0.1", serve.Port());
    client.set_ca_cert_path((dir / "cert.pem").c_str());
    client.enable_server_certificate_verification(true);
    auto reply = client.Get("/appli/Tarnhill/PropertyV3.php");
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_TRUE(Contains(reply->body, "StoneRate0"));
    // Plain HTTP to the TLS port gets no answer.
    httplib::Client plain("127.0.0.1", serve.Port());
    plain.set_read_timeout(2, 0);
    auto refused = plain.Get("/appli/Tarnhill/PropertyV3.php");
    EXPECT_TRUE(!refused || refused->status >= 400);
}

// SIGTERM while a save is still arriving: the save completes and is answered, the
// server then exits cleanly.
TEST(Binary, SigtermLetsTheRequestInFlightFinish) {
    TempDir dir;
    const std::string db = "sqlite:" + dir / "drain.db";
    ServeProcess serve(db, dir);
    ASSERT_TRUE(serve.WaitReady()) << serve.Log();

    const std::string body =
        "orderType=save2&fileName=Drain001&data=" + httplib::detail::encode_query_param(Doc(3));
    const std::string head =
        "POST /appli/Tarnhill/TransferCheck.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(serve.Port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string first = head + body.substr(0, 10);
    ASSERT_EQ(send(fd, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
    // The server is reading the body now: it has accepted the connection and
    // taken everything sent so far off it.
    sockaddr_in own{};
    socklen_t ownSize = sizeof own;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize), 0);
    const int clientPort = ntohs(own.sin_port);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            const auto unaccepted =
                testsupport::TcpReceiveQueue(serve.Port(), 0, testsupport::kTcpListen);
            const auto unread = testsupport::TcpReceiveQueue(serve.Port(), clientPort,
                                                             testsupport::kTcpEstablished);
            return unaccepted == 0 && unread == 0;
        },
        20))
        << "the server never read the start of the request";

    kill(serve.Pid(), SIGTERM);
    // The rest goes once the server is draining: it has taken the signal and
    // closed its listening socket.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            return Contains(serve.Log(), "finishing requests in flight") &&
                   !testsupport::TcpReceiveQueue(serve.Port(), 0, testsupport::kTcpListen);
        },
        20))
        << serve.Log();
    const std::string rest = body.substr(10);
    ASSERT_EQ(send(fd, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
    std::string answer;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    EXPECT_TRUE(Contains(answer, "200 OK")) << answer;
    EXPECT_TRUE(Contains(answer, "\r\n\r\nsuccess")) << answer;
    EXPECT_EQ(serve.Stop(0), 0) << serve.Log();  // already asked to stop; wait for the exit
    EXPECT_TRUE(Contains(serve.Log(), "finishing requests in flight"));

    std::string out;
    ASSERT_EQ(Admin(db, {"transfer", "list"}, &out), 0);
    EXPECT_TRUE(Contains(out, "Drain001")) << out;
}

class KillTest : public testing::TestWithParam<Backend> {};

// kill -9 in the middle of many saves: every save that was answered "success" is
// there afterwards, byte for byte.
TEST_P(KillTest, HardKillDuringASaveStormLosesNoAcknowledgedSave) {
    TempDir dir;
    const std::string db = testsupport::FreshDatabase(GetParam(), dir);
    ServeProcess serve(db, dir);
    ASSERT_TRUE(serve.WaitReady()) << serve.Log();

    std::mutex mutex;
    std::vector<int> acknowledged;
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
        writers.emplace_back([&, w] {
            httplib::Client client("127.0.0.1", serve.Port());
            client.set_connection_timeout(1, 0);
            client.set_read_timeout(5, 0);
            for (int i = 0; !stop && i < 100000; ++i) {
                const int n = w * 100000 + i;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12 -O3 wrongly sees an overlap in std::string
                const std::string id = "K" + std::to_string(n);
#pragma GCC diagnostic pop
                auto reply = client.Post(
                    "/appli/Tarnhill/TransferCheck.php",
                    testsupport::EncodeForm(
                        {{"orderType", "save2"},
                         {"fileName", id.size() < 6 ? id + std::string(6 - id.size(), 'x') : id},
                         {"data", Doc(n)}}),
                    "application/x-www-form-urlencoded");
                if (!reply) {
                    break;  // the server is gone
                }
                if (reply->status == 200 && reply->body == "success") {
                    std::lock_guard lock(mutex);
                    acknowledged.push_back(n);
                }
            }
        });
    }
    // Let the storm run until a good number of saves were answered.
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(mutex);
        if (acknowledged.size() >= 300) {
            break;
        }
    }
    serve.Stop(SIGKILL);
    stop = true;
    for (auto& t : writers) {
        t.join();
    }
    ASSERT_GE(acknowledged.size(), 50u);

    ServeProcess again(db, dir);
    ASSERT_TRUE(again.WaitReady()) << again.Log();
    httplib::Client client("127.0.0.1", again.Port());
    size_t missing = 0;
    for (int n : acknowledged) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12 -O3 wrongly sees an overlap in std::string
        std::string id = "K" + std::to_string(n);
#pragma GCC diagnostic pop
        if (id.size() < 6) {
            id += std::string(6 - id.size(), 'x');
        }
        auto reply =
            client.Post("/appli/Tarnhill/TransferCheck.php", "orderType=load&fileName=" + id,
                        "application/x-www-form-urlencoded");
        if (!reply || reply->body != Doc(n)) {
            ++missing;
        }
    }
    EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged saves";
    std::printf("kill -9 after %zu acknowledged saves: %zu missing afterwards\n",
                acknowledged.size(), missing);
}

INSTANTIATE_TEST_SUITE_P(Backends, KillTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendParamName);

}  // namespace
