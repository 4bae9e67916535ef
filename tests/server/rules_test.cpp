// The small pieces the handlers stand on: form decoding, IDs and documents,
// addresses and networks, configuration words, the load limiter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "server/admin_rules.h"
#include "server/country_table.h"
#include "server/db_url.h"
#include "server/form.h"
#include "server/ip_address.h"
#include "server/launcher_answers.h"
#include "server/rate_limiter.h"
#include "server/server_config.h"
#include "server/support/process.h"
#include "server/transfer_rules.h"

namespace {

TEST(Form, DecodesFieldsAndRefusesWhatItCannotRead) {
    auto fields = srv::ParseForm("orderType=save2&fileName=abc123&data=%7B%22a%22%3A+1%7D&empty=");
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->at("orderType"), "save2");
    EXPECT_EQ(fields->at("data"), "{\"a\": 1}");
    EXPECT_EQ(fields->at("empty"), "");
    EXPECT_TRUE(srv::ParseForm(""));
    EXPECT_TRUE(srv::ParseForm("a=1&&b=2"));
    for (const char* bad : {"a=%", "a=%4", "a=%zz", "a=1&a=2", "=value", "a%=1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(srv::ParseForm(bad));
    }
}

TEST(TransferRules, IdsAreSixToTenAsciiLettersAndDigits) {
    for (const char* good : {"abc123", "ABCDEFGHIJ", "0000000", "aZ09bY"}) {
        EXPECT_TRUE(srv::IsValidTransferId(good)) << good;
    }
    for (const char* bad : {"", "abc12", "abcdefghijk", "abc-123", "abc 123", "abc_123",
                            "ａｂｃ１２３", "abc12\n", "abc%31"}) {
        EXPECT_FALSE(srv::IsValidTransferId(bad)) << bad;
    }
}

// A document as the game writes it, as JSON to take apart.
nlohmann::json GameDocument() {
    nlohmann::json stages = nlohmann::json::array();
    for (int s = 0; s < 11; ++s) {
        stages.push_back({{"recStageStep", 40},
                          {"recStageTurn", 9},
                          {"recStagePlay", 2},
                          {"recStageLv", "clear,not,not"}});
    }
    return {{"recTotalStep", 120},
            {"recTotalTurn", 33},
            {"recStoneCnt", 250},
            {"setStageOpen", "True,True,False,False,False,False,False,False,False,False,False"},
            {"recStageData", stages},
            {"setCharaBodyOpen", "True,False,False,False,False,False"},
            {"setCharaEyeOpen", "True,False"},
            {"setCharaPartsOpen", "True"},
            {"setCharaBody", 0},
            {"setCharaEye", 1},
            {"setCharaParts", 0},
            {"setColorBody", 3},
            {"setColorEye", 0},
            {"setColorParts", 15},
            {"setColorPalleteOpen", "False"}};
}

TEST(TransferRules, OnlyTransferDocumentsUpTo64KiBAreKept) {
    using Json = nlohmann::json;
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"as the game writes it", [](Json&) {}, true},
        {"from before the palette",
         [](Json& d) {
             for (const char* m :
                  {"setColorBody", "setColorEye", "setColorParts", "setColorPalleteOpen"}) {
                 d.erase(m);
             }
         },
         true},
        {"with fewer stages",
         [](Json& d) {
             auto& stages = d["recStageData"];
             stages.erase(stages.begin() + 3, stages.end());
         },
         true},
        {"with a member the game does not know",
         [](Json& d) {
             d["later"] = {1, 2};
         },
         true},
        {"words in any letter case", [](Json& d) { d["setCharaPartsOpen"] = "TRUE,false"; }, true},
        {"no totals", [](Json& d) { d.erase("recStoneCnt"); }, false},
        {"a total as text", [](Json& d) { d["recTotalStep"] = "120"; }, false},
        {"a total beyond 32 bits", [](Json& d) { d["recTotalTurn"] = 4294967296LL; }, false},
        {"a fraction", [](Json& d) { d["recStoneCnt"] = 2.5; }, false},
        {"no stage array", [](Json& d) { d.erase("recStageData"); }, false},
        {"an empty stage array", [](Json& d) { d["recStageData"] = Json::array(); }, false},
        {"a stage that is no object", [](Json& d) { d["recStageData"][4] = 7; }, false},
        {"a stage without its play count",
         [](Json& d) { d["recStageData"][0].erase("recStagePlay"); }, false},
        {"two lane marks", [](Json& d) { d["recStageData"][2]["recStageLv"] = "not,not"; }, false},
        {"a strange lane mark", [](Json& d) { d["recStageData"][2]["recStageLv"] = "not,won,not"; },
         false},
        {"an unlock list with a strange word", [](Json& d) { d["setStageOpen"] = "True,yes"; },
         false},
        {"an empty unlock list", [](Json& d) { d["setCharaEyeOpen"] = ""; }, false},
        {"an unlock list as an array", [](Json& d) { d["setCharaBodyOpen"] = {true}; }, false},
        {"no look choice", [](Json& d) { d.erase("setCharaEye"); }, false},
        {"a negative look choice", [](Json& d) { d["setCharaBody"] = -1; }, false},
        {"a colour as text", [](Json& d) { d["setColorEye"] = "red"; }, false},
        {"a palette flag that is no word", [](Json& d) { d["setColorPalleteOpen"] = "maybe"; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json document = GameDocument();
        c.change(document);
        const std::string problem = srv::DocumentProblem(document.dump());
        EXPECT_EQ(problem.empty(), c.kept) << problem;
    }
    for (const std::string junk :
         {"", "[]", "{}", "{\"a\": 1", "{\"recStoneCnt\": 3}", "{\"a\": \"\xff\"}"}) {
        EXPECT_NE(srv::DocumentProblem(junk), "") << junk;
    }
    // The size limit holds for documents that are otherwise fine.
    Json padded = GameDocument();
    const size_t base = padded.dump().size();
    padded["pad"] = std::string(srv::kMaxDocumentBytes - base - 9, 'a');
    ASSERT_EQ(padded.dump().size(), srv::kMaxDocumentBytes);
    EXPECT_EQ(srv::DocumentProblem(padded.dump()), "");
    padded["pad"] = padded["pad"].get<std::string>() + "a";
    EXPECT_NE(srv::DocumentProblem(padded.dump()), "");
}

TEST(IpAddress, ParsesBothFamiliesAndMatchesNetworks) {
    auto v4 = srv::IpAddress::Parse("192.0.2.44");
    ASSERT_TRUE(v4);
    EXPECT_TRUE(v4->IsV4Mapped());
    EXPECT_EQ(v4->ToString(), "192.0.2.44");
    EXPECT_EQ(srv::IpAddress::Parse("[2001:db8::1]")->ToString(), "2001:db8::1");
    EXPECT_TRUE(srv::IpAddress::Parse("127.8.0.1")->IsLoopback());
    EXPECT_TRUE(srv::IpAddress::Parse("::1")->IsLoopback());
    EXPECT_FALSE(srv::IpAddress::Parse("10.0.0.1")->IsLoopback());
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "300.1.1.1", "host.example", "1.2.3.4 "}) {
        EXPECT_FALSE(srv::IpAddress::Parse(bad)) << bad;
    }

    auto net = srv::IpNetwork::Parse("10.20.0.0/14");
    ASSERT_TRUE(net);
    EXPECT_TRUE(net->Contains(*srv::IpAddress::Parse("10.23.255.255")));
    EXPECT_FALSE(net->Contains(*srv::IpAddress::Parse("10.24.0.0")));
    EXPECT_TRUE(srv::IpNetwork::Parse("0.0.0.0/0")->Contains(*v4));
    EXPECT_FALSE(
        srv::IpNetwork::Parse("0.0.0.0/0")->Contains(*srv::IpAddress::Parse("2001:db8::1")));
    EXPECT_TRUE(srv::IpNetwork::Parse("2001:db8::/33")
                    ->Contains(*srv::IpAddress::Parse("2001:db8:7fff::")));
    EXPECT_FALSE(srv::IpNetwork::Parse("2001:db8::/33")
                     ->Contains(*srv::IpAddress::Parse("2001:db8:8000::")));
    for (const char* bad : {"10.0.0.0/33", "10.0.0.0/", "10.0.0.0/-1", "::/129", "x/8"}) {
        EXPECT_FALSE(srv::IpNetwork::Parse(bad)) << bad;
    }
}

TEST(CountryTable, LongestPrefixWinsAndBadLinesAreNamed) {
    testsupport::TempDir dir;
    testsupport::WriteFile(
        dir / "ok.csv",
        "# comment\n\n203.0.113.0/24, jp\n203.0.113.128/25,KR\n2001:db8::/32,GB\r\n");
    srv::CountryTable table;
    std::string error;
    ASSERT_TRUE(table.LoadCsv(dir / "ok.csv", &error)) << error;
    EXPECT_EQ(table.Size(), 3u);
    EXPECT_EQ(table.Lookup(*srv::IpAddress::Parse("203.0.113.5")), "JP");
    EXPECT_EQ(table.Lookup(*srv::IpAddress::Parse("203.0.113.200")), "KR");
    EXPECT_EQ(table.Lookup(*srv::IpAddress::Parse("2001:db8:1::9")), "GB");
    EXPECT_EQ(table.Lookup(*srv::IpAddress::Parse("198.51.100.1")), "");

    testsupport::WriteFile(dir / "bad.csv", "203.0.113.0/24,JP\n203.0.113.0/24,JPN\n");
    srv::CountryTable bad;
    EXPECT_FALSE(bad.LoadCsv(dir / "bad.csv", &error));
    EXPECT_NE(error.find(":2:"), std::string::npos) << error;
    EXPECT_FALSE(bad.LoadCsv(dir / "missing.csv", &error));
}

TEST(DbUrl, KnowsBothBackEndsAndHidesPasswords) {
    std::string error;
    auto sqlite = srv::DbUrl::Parse("sqlite:data/t.db", &error);
    ASSERT_TRUE(sqlite);
    EXPECT_EQ(sqlite->kind, srv::DbUrl::Kind::Sqlite);
    EXPECT_EQ(sqlite->target, "data/t.db");
    EXPECT_EQ(srv::DbUrl::Parse("sqlite:///var/t.db", &error)->target, "/var/t.db");
    EXPECT_EQ(srv::DbUrl::Parse("postgresql://u@h/db", &error)->kind, srv::DbUrl::Kind::Postgres);
    EXPECT_FALSE(srv::DbUrl::Parse("sqlite:", &error));
    EXPECT_FALSE(srv::DbUrl::Parse("mysql://root:hunter2@h/db", &error));
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
    EXPECT_EQ(srv::RedactDbUrl("postgresql://app:s3cret@db:5432/t"),
              "postgresql://app:***@db:5432/t");
    EXPECT_EQ(srv::RedactDbUrl("postgresql://db/t?password=s3cret&sslmode=require"),
              "postgresql://db/t?password=***&sslmode=require");
}

TEST(ServeArguments, DurationsAndAddresses) {
    int64_t seconds = 0;
    EXPECT_TRUE(srv::ParseDuration("30d", &seconds));
    EXPECT_EQ(seconds, 30 * 86400);
    EXPECT_TRUE(srv::ParseDuration("90s", &seconds));
    EXPECT_EQ(seconds, 90);
    EXPECT_TRUE(srv::ParseDuration("7", &seconds));
    EXPECT_EQ(seconds, 7 * 86400);
    for (const char* bad : {"", "0d", "-1d", "d", "3w", "1.5h"}) {
        EXPECT_FALSE(srv::ParseDuration(bad, &seconds)) << bad;
    }
    std::string host;
    int port = 0;
    EXPECT_TRUE(srv::ParseHostPort("[::1]:8443", &host, &port));
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 8443);
    EXPECT_FALSE(srv::ParseHostPort("localhost", &host, &port));
    EXPECT_FALSE(srv::ParseHostPort("localhost:99999", &host, &port));
}

TEST(ServeArguments, FileThenEnvironmentThenFlags) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "server.json",
                           R"({"listen": "0.0.0.0:9000", "expiry": "10d", "load-rate": 12,
                               "trust-proxy": ["10.0.0.0/8", "fd00::/8"], "allow-plain-http": true})");
    setenv("TARNHILL_SERVER_EXPIRY", "5d", 1);
    srv::ServerConfig config;
    bool help = false;
    std::string error;
    ASSERT_TRUE(srv::ParseServeArguments(
        {"--config", dir / "server.json", "--load-rate=4", "--db", "sqlite:x.db"}, &config, &help,
        &error))
        << error;
    unsetenv("TARNHILL_SERVER_EXPIRY");
    EXPECT_EQ(config.listenHost, "0.0.0.0");
    EXPECT_EQ(config.listenPort, 9000);
    EXPECT_EQ(config.expirySeconds, 5 * 86400);  // environment over file
    EXPECT_EQ(config.loadsPerMinute, 4);         // flag over file
    EXPECT_EQ(config.trustedProxies.size(), 2u);
    EXPECT_TRUE(config.allowPlainHttp);
    EXPECT_EQ(config.dbUrl, "sqlite:x.db");

    struct Bad {
        std::vector<std::string> args;
        const char* mentions;
    };
    for (const Bad& bad :
         {Bad{{"--listen", "nowhere"}, "--listen"}, Bad{{"--expiry", "soon"}, "--expiry"},
          Bad{{"--frobnicate"}, "--frobnicate"}, Bad{{"--tls-cert", "c.pem"}, "--tls-key"},
          Bad{{"--threads", "0"}, "--threads"},
          Bad{{"--trust-proxy", "10.0.0.0/40"}, "10.0.0.0/40"}, Bad{{"--db"}, "needs a value"},
          // strtod reads these, but a limit of NaN or infinity is no limit at all.
          Bad{{"--load-rate", "nan"}, "--load-rate"},
          Bad{{"--board-burst", "inf"}, "--board-burst"}}) {
        srv::ServerConfig c;
        EXPECT_FALSE(srv::ParseServeArguments(bad.args, &c, &help, &error));
        EXPECT_NE(error.find(bad.mentions), std::string::npos) << error;
    }
    testsupport::WriteFile(dir / "typo.json", R"({"expiri": "1d"})");
    srv::ServerConfig c;
    EXPECT_FALSE(srv::ParseServeArguments({"--config", dir / "typo.json"}, &c, &help, &error));
    EXPECT_NE(error.find("expiri"), std::string::npos);
}

// Values are written back out recursively; a file nested thousands deep used to
// overflow the stack. It is refused and named instead.
TEST(ServeArguments, DeeplyNestedConfigFileIsRefused) {
    testsupport::TempDir dir;
    for (const auto& [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
        std::string nested;
        for (int i = 0; i < 100000; ++i) nested += open == '[' ? "[" : "{\"a\":";
        nested += "1";
        for (int i = 0; i < 100000; ++i) nested += close;
        testsupport::WriteFile(dir / "deep.json", "{\"trust-proxy\": " + nested + "}");
        srv::ServerConfig c;
        bool help = false;
        std::string error;
        EXPECT_FALSE(srv::ParseServeArguments({"--config", dir / "deep.json"}, &c, &help, &error));
        EXPECT_NE(error.find("deep.json nests objects or arrays deeper than"), std::string::npos)
            << error;
    }
}

TEST(ServeArguments, ShippedFilesAreFoundBesideTheBuildOrTheInstalledProgram) {
    testsupport::TempDir dir;
    const std::filesystem::path root = dir.Path();
    std::filesystem::create_directories(root / "build" / "assets" / "server" / "pages");
    std::filesystem::create_directories(root / "usr" / "share" / "tarnhill" / "server" / "seed");
    testsupport::WriteFile(dir / "usr/share/tarnhill/server/seed/dev-seed.json", "{}");
    struct Case {
        std::filesystem::path program;
        std::string relative;
        std::string expected;
    };
    for (const Case& c : {
             Case{root / "build" / "server" / "tarnhill-server", "pages",
                  dir / "build/assets/server/pages"},
             Case{root / "usr" / "bin" / "tarnhill-server", "seed/dev-seed.json",
                  dir / "usr/share/tarnhill/server/seed/dev-seed.json"},
             Case{root / "build" / "server" / "tarnhill-server", "seed/dev-seed.json", ""},
             Case{root / "usr" / "bin" / "tarnhill-server", "pages", ""},
             Case{"bin/tarnhill-server", "pages", ""},  // no real location: no guess
         }) {
        EXPECT_EQ(srv::LocateServerFile(c.program, c.relative), c.expected)
            << c.program << " " << c.relative;
    }
}

TEST(RateLimiter, BurstThenRefillPerClient) {
    srv::RateLimiter limiter(60, 3);  // one a second after three
    const auto t0 = srv::RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(limiter.Allow("a", t0));
    }
    EXPECT_FALSE(limiter.Allow("a", t0));
    EXPECT_EQ(limiter.RetryAfterSeconds("a", t0), 1);
    EXPECT_TRUE(limiter.Allow("b", t0));
    EXPECT_FALSE(limiter.Allow("a", t0 + std::chrono::milliseconds(500)));
    EXPECT_TRUE(limiter.Allow("a", t0 + std::chrono::milliseconds(1600)));
    // A long pause refills to the burst, not beyond it.
    const auto later = t0 + std::chrono::hours(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(limiter.Allow("a", later));
    }
    EXPECT_FALSE(limiter.Allow("a", later));

    srv::RateLimiter off(0, 1);
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(off.Allow("a", t0));
    }
}

// An operator may set a load rate near zero; the wait it implies is far beyond an
// int, and the client is told a day.
TEST(RateLimiter, RetryAfterIsCappedForRatesNearZero) {
    const auto t0 = srv::RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    struct Case {
        double perMinute;
        int retry;
    };
    for (const Case c : {Case{1e-9, 86400}, Case{1e-300, 86400}, Case{0.5, 120}}) {
        srv::RateLimiter limiter(c.perMinute, 1);
        EXPECT_TRUE(limiter.Allow("a", t0));
        EXPECT_FALSE(limiter.Allow("a", t0));
        EXPECT_EQ(limiter.RetryAfterSeconds("a", t0), c.retry) << c.perMinute;
    }
}

TEST(RateLimiter, ForgetsClientsWhoseBucketsAreFull) {
    srv::RateLimiter limiter(60, 2);
    const auto t0 = srv::RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 5000; ++i) {
        limiter.Allow("client" + std::to_string(i), t0);
    }
    // A minute later every bucket is full again; the next sweep drops them.
    for (int i = 0; i < 4096; ++i) {
        limiter.Allow("late", t0 + std::chrono::minutes(1));
    }
    EXPECT_LE(limiter.TrackedClients(), 2u);
}

TEST(AdminRules, RefuseWhatTheGameCouldNotUse) {
    EXPECT_EQ(srv::VersionProblem("1.10.2"), "");
    EXPECT_NE(srv::VersionProblem("1.2-beta"), "");
    EXPECT_NE(srv::VersionProblem("..."), "");
    EXPECT_EQ(srv::LinkProblem("https://example.org/news?id=3"), "");
    EXPECT_NE(srv::LinkProblem("javascript:alert(1)"), "");
    EXPECT_NE(srv::LinkProblem("https://example.org/a b"), "");
    EXPECT_EQ(srv::OsProblem("Android"), "");
    EXPECT_NE(srv::OsProblem("And roid"), "");
    EXPECT_NE(srv::BundleProblem("a'b"), "");
    EXPECT_NE(srv::PathProblem("../x"), "");
    EXPECT_NE(srv::TextProblem("\xc3", "text"), "");
    EXPECT_EQ(srv::CommonInfoProblem("iPhoneSize", "1170,2532"), "");
    for (const char* bad : {"1170", "1170,", "a,b", "0,100", "1170,2532,1"}) {
        EXPECT_NE(srv::CommonInfoProblem("iPhoneSize", bad), "") << bad;
    }
    EXPECT_NE(srv::CommonInfoProblem("Tablet", "x"), "");
    bool value = false;
    EXPECT_TRUE(srv::ParseBool("TRUE", &value) && value);
    EXPECT_TRUE(srv::ParseBool("off", &value) && !value);
    EXPECT_FALSE(srv::ParseBool("maybe", &value));
}

}  // namespace
