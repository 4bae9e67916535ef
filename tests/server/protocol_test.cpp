// The game's paths answered by the real server over HTTP, on both back ends.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/store.h"
#include "server/support/server_fixture.h"

using testsupport::Backend;
using testsupport::Fields;
using testsupport::Reply;
using testsupport::ServerFixture;

namespace {

constexpr const char* kTransfer = "/appli/Tarnhill/TransferCheck.php";
constexpr const char* kLauncher = "/appli/AppProperty/mysql_GetData.php";

// A document as the game writes it: one member a line, no escaping.
std::string Document(int stones) {
    std::string doc = "{\n\"recTotalStep\": 120,\n\"recTotalTurn\": 33,\n\"recStoneCnt\": " +
                      std::to_string(stones) + ",\n\"setStageOpen\": \"True,True,False\",\n";
    doc += "\"recStageData\": [\n";
    for (int s = 0; s < 11; ++s) {
        doc +=
            "{\"recStageStep\":0,\"recStageTurn\":0,\"recStagePlay\":0,\"recStageLv\":\"not,not,"
            "not\"}";
        doc += s < 10 ? ",\n" : "\n";
    }
    doc += "],\n\"setCharaBodyOpen\": \"True,False,False,False,False,False\",\n";
    doc += "\"setCharaEyeOpen\": \"True,False\",\n\"setCharaPartsOpen\": \"True\",\n";
    doc += "\"setCharaBody\": 0,\n\"setCharaEye\": 1,\n\"setCharaParts\": 0,\n";
    doc += "\"setColorPalleteOpen\": \"False\"\n}";
    return doc;
}

Reply Save(ServerFixture& server, const std::string& id, const std::string& doc) {
    return server.Post(kTransfer, {{"orderType", "save2"}, {"fileName", id}, {"data", doc}});
}

Reply Load(ServerFixture& server, const std::string& id, const httplib::Headers& headers = {}) {
    return server.Post(kTransfer, {{"orderType", "load"}, {"fileName", id}}, headers);
}

bool IsError(const Reply& reply) {
    return reply.status >= 400 && reply.body.find("Error") != std::string::npos;
}

class ProtocolTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { server_ = std::make_unique<ServerFixture>(GetParam(), Adjust()); }
    virtual std::function<void(srv::ServerConfig&)> Adjust() { return {}; }
    ServerFixture& server() { return *server_; }
    std::unique_ptr<ServerFixture> server_;
};

TEST_P(ProtocolTest, SaveThenLoadReturnsTheDocumentByteForByte) {
    const std::string doc = Document(250);
    const Reply saved = Save(server(), "Player01", doc);
    EXPECT_EQ(saved.status, 200);
    EXPECT_EQ(saved.body, "success");

    const Reply loaded = Load(server(), "Player01");
    EXPECT_EQ(loaded.status, 200);
    EXPECT_EQ(loaded.body, doc);  // no trailing newline, nothing re-encoded
}

TEST_P(ProtocolTest, SecondSaveUnderOneIdIsOverlapAndKeepsTheFirst) {
    ASSERT_EQ(Save(server(), "abc123", Document(1)).body, "success");
    const Reply second = Save(server(), "abc123", Document(2));
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "overlap");
    EXPECT_EQ(Load(server(), "abc123").body, Document(1));
    // IDs are case-sensitive: another spelling is another ID.
    EXPECT_EQ(Save(server(), "ABC123", Document(3)).body, "success");
}

TEST_P(ProtocolTest, LoadOfUnknownIdIsNothing) {
    const Reply reply = Load(server(), "NoSuch99");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "nothing");
}

TEST_P(ProtocolTest, MalformedTransferRequestsAreRefusedAndStoreNothing) {
    const std::string doc = Document(5);
    struct Case {
        const char* what;
        Fields fields;
        int status;
    };
    const std::vector<Case> cases = {
        {"ID too short", {{"orderType", "save2"}, {"fileName", "abc12"}, {"data", doc}}, 400},
        {"ID too long", {{"orderType", "save2"}, {"fileName", "abcdefghijk"}, {"data", doc}}, 400},
        {"ID with a blank", {{"orderType", "save2"}, {"fileName", "abc 123"}, {"data", doc}}, 400},
        {"ID with non-ASCII",
         {{"orderType", "save2"}, {"fileName", "abcd\xc3\xa9"}, {"data", doc}},
         400},
        {"ID with a path", {{"orderType", "save2"}, {"fileName", "../etc1"}, {"data", doc}}, 400},
        {"no ID", {{"orderType", "save2"}, {"data", doc}}, 400},
        {"no data", {{"orderType", "save2"}, {"fileName", "abc123"}}, 400},
        {"empty data", {{"orderType", "save2"}, {"fileName", "abc123"}, {"data", ""}}, 400},
        {"data not JSON", {{"orderType", "save2"}, {"fileName", "abc123"}, {"data", "hello"}}, 400},
        {"data a JSON array",
         {{"orderType", "save2"}, {"fileName", "abc123"}, {"data", "[1]"}},
         400},
        // Junk cannot take an ID: only what the game writes is kept.
        {"data any JSON object",
         {{"orderType", "save2"}, {"fileName", "abc123"}, {"data", "{\"a\": 1}"}},
         400},
        {"data without the stages",
         {{"orderType", "save2"},
          {"fileName", "abc123"},
          {"data",
           [&] {
               auto partial = nlohmann::json::parse(doc);
               partial.erase("recStageData");
               return partial.dump();
           }()}},
         400},
        {"data over 64 KiB",
         {{"orderType", "save2"},
          {"fileName", "abc123"},
          {"data", "{\"x\": \"" + std::string(64 * 1024, 'a') + "\"}"}},
         413},
        {"old save order", {{"orderType", "save"}, {"fileName", "abc123"}, {"data", doc}}, 400},
        {"no order", {{"fileName", "abc123"}, {"data", doc}}, 400},
        // The transfer screen sends whatever was typed and tells the player the ID is
        // wrong only for "nothing" or a "Not Found" status, so an ID that no save
        // could have used is not found rather than a bad request.
        {"load with bad ID", {{"orderType", "load"}, {"fileName", "a'--"}}, 404},
        {"load with a short ID", {{"orderType", "load"}, {"fileName", "abc12"}}, 404},
        {"load with an empty ID", {{"orderType", "load"}, {"fileName", ""}}, 404},
        {"load without ID", {{"orderType", "load"}}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = server().Post(kTransfer, c.fields);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_NE(reply.body.find("Error"), std::string::npos) << reply.body;
    }
    EXPECT_EQ(server().Store().CountTransfers(), 0);

    // A document of exactly 64 KiB still fits (a member the game does not know
    // pads it).
    std::string big = Document(5);
    big.insert(1, "\"pad\": \"\",");
    big.insert(9, std::string(64 * 1024 - big.size(), 'b'));
    ASSERT_EQ(big.size(), 64u * 1024);
    EXPECT_EQ(Save(server(), "abc123", big).body, "success");
    EXPECT_TRUE(Load(server(), "abc123").body == big);
}

TEST_P(ProtocolTest, UnreadableFormsAreRefused) {
    // A field twice, a broken escape: the handler cannot tell what was meant.
    EXPECT_TRUE(
        IsError(server().PostRaw(kTransfer, "orderType=load&fileName=abc123&fileName=xyz789",
                                 "application/x-www-form-urlencoded")));
    EXPECT_TRUE(IsError(server().PostRaw(kTransfer, "orderType=load&fileName=abc%2",
                                         "application/x-www-form-urlencoded")));
    EXPECT_TRUE(
        IsError(server().PostRaw(kLauncher, "Mode=%ZZ", "application/x-www-form-urlencoded")));
    // Fields in the address instead of the body are not a form post.
    EXPECT_TRUE(IsError(server().PostRaw(std::string(kTransfer) + "?orderType=load&fileName=abc123",
                                         "", "application/x-www-form-urlencoded")));
}

TEST_P(ProtocolTest, MultipartFormsAreReadToo) {
    httplib::Client client("127.0.0.1", server().Port());
    httplib::MultipartFormDataItems items = {{"orderType", "save2", "", ""},
                                             {"fileName", "multi42", "", ""},
                                             {"data", Document(9), "", ""}};
    auto saved = client.Post(kTransfer, items);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->body, "success");
    EXPECT_EQ(Load(server(), "multi42").body, Document(9));
}

TEST_P(ProtocolTest, RacingSavesForOneIdStoreExactlyOnce) {
    constexpr int kRacers = 16;
    std::vector<std::string> bodies(kRacers);
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int i = 0; i < kRacers; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            bodies[i] = Save(server(), "RaceID7", Document(i)).body;
        });
    }
    go = true;
    for (auto& t : threads) {
        t.join();
    }
    int winner = -1;
    int overlaps = 0;
    for (int i = 0; i < kRacers; ++i) {
        if (bodies[i] == "success") {
            EXPECT_EQ(winner, -1) << "two saves stored";
            winner = i;
        } else {
            EXPECT_EQ(bodies[i], "overlap");
            ++overlaps;
        }
    }
    ASSERT_NE(winner, -1);
    EXPECT_EQ(overlaps, kRacers - 1);
    EXPECT_EQ(Load(server(), "RaceID7").body, Document(winner));
}

TEST_P(ProtocolTest, DocumentsExpireAndFreeTheirId) {
    // The fixture keeps documents 30 days.
    ASSERT_EQ(Save(server(), "Expire01", Document(1)).body, "success");
    server().now += 30 * 86400;  // the last second of its life
    EXPECT_EQ(Load(server(), "Expire01").body, Document(1));
    EXPECT_EQ(Save(server(), "Expire01", Document(2)).body, "overlap");
    server().now += 1;
    EXPECT_EQ(Load(server(), "Expire01").body, "nothing");
    EXPECT_EQ(Save(server(), "Expire01", Document(3)).body, "success");
    EXPECT_EQ(Load(server(), "Expire01").body, Document(3));
}

TEST_P(ProtocolTest, CountryCheckAnswersTwoLettersOnlyWhenKnown) {
    // Loopback is in no table by default: the body must not be two characters.
    const Reply unknown = server().Get("/appli/ipcheck_v2.php");
    EXPECT_EQ(unknown.status, 200);
    EXPECT_NE(unknown.body.size(), 2u);
}

TEST_P(ProtocolTest, CommonInfoRowsAreKindAndData) {
    EXPECT_EQ(server().Post(kLauncher, {{"Mode", "CommonInfo"}}).body, "[]");
    server().Store().AddCommonInfo("iPadModel", "iPad8");
    server().Store().AddCommonInfo("iPhoneSize", "1170,2532");
    const Reply reply = server().Post(kLauncher, {{"Mode", "CommonInfo"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body,
              R"([{"Kind":"iPadModel","Data":"iPad8"},{"Kind":"iPhoneSize","Data":"1170,2532"}])");
}

TEST_P(ProtocolTest, PropertyRowsCarryAllAndTheAppWithPlatformMembers) {
    srv::Store& store = server().Store();
    srv::AppRecord all{"All"};
    all.maintenance = true;
    store.PutApp(all);
    srv::AppRecord app{"tarnhill"};
    app.reviewVer = "1.2.0";
    store.PutApp(app);
    store.PutPlatform({"tarnhill", "Android", "org.example.tarnhill", "1.3.0", true, false});

    const Reply reply = server().Post(kLauncher, {{"Mode", "Property"}, {"Bundle", "tarnhill"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"([{"Bundle":"All","Maintenance":"True"},)"
                          R"({"Bundle":"tarnhill","Maintenance":"False","ReviewVer":"1.2.0",)"
                          R"("AndroidID":"org.example.tarnhill","AndroidVer":"1.3.0",)"
                          R"("AndroidFullAd":"True","AndroidFullAdVideo":"False"}])");

    // An app the server does not know still learns about maintenance.
    EXPECT_EQ(server().Post(kLauncher, {{"Mode", "Property"}, {"Bundle", "other"}}).body,
              R"([{"Bundle":"All","Maintenance":"True"}])");
}

TEST_P(ProtocolTest, NoticesAreNullOrTheArrayForThisAppAndPlatform) {
    const Fields ask = {{"Mode", "Nortification"}, {"OS", "Android"}, {"Bundle", "tarnhill"}};
    EXPECT_EQ(server().Post(kLauncher, ask).body, "null");

    srv::Store& store = server().Store();
    store.AddNotice({0, "tarnhill", "", "お知らせ", "News", std::nullopt});
    store.AddNotice({0, "All", "Android", "更新", "Update", "https://example.org/news"});
    store.AddNotice({0, "tarnhill", "iOS", "iOSのみ", "iOS only", std::nullopt});
    store.AddNotice({0, "another", "", "別アプリ", "Other app", std::nullopt});

    const Reply reply = server().Post(kLauncher, ask);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(
        reply.body,
        R"([{"DiscriptJP":"お知らせ","DiscriptEN":"News"},)"
        R"({"DiscriptJP":"更新","DiscriptEN":"Update","LinkURL":"https://example.org/news"}])");
}

TEST_P(ProtocolTest, OperatorTextsThatSayErrorStillReadAsAnswers) {
    // The launcher takes any body containing "Error" for a server failure, so a
    // notice that merely mentions an error must not put the game behind its network
    // alert.
    srv::Store& store = server().Store();
    store.AddNotice({0, "Errorland", "", "Errorを修正", "Error fixed on the result screen",
                     "https://example.org/Error"});
    store.AddCommonInfo("iPadModel", "ErrorPad1");
    store.PutApp(srv::AppRecord{"Errorland"});
    store.PutPlatform({"Errorland", "Android", "org.example.Error", "1.0.0", false, false});

    const Reply notice = server().Post(
        kLauncher, {{"Mode", "Nortification"}, {"OS", "Android"}, {"Bundle", "Errorland"}});
    const Reply info = server().Post(kLauncher, {{"Mode", "CommonInfo"}});
    const Reply property =
        server().Post(kLauncher, {{"Mode", "Property"}, {"Bundle", "Errorland"}});
    for (const Reply* reply : {&notice, &info, &property}) {
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body.find("Error"), std::string::npos) << reply->body;
    }
    const auto notices = nlohmann::json::parse(notice.body);
    EXPECT_EQ(notices.at(0).at("DiscriptJP"), "Errorを修正");
    EXPECT_EQ(notices.at(0).at("DiscriptEN"), "Error fixed on the result screen");
    EXPECT_EQ(notices.at(0).at("LinkURL"), "https://example.org/Error");
    EXPECT_EQ(nlohmann::json::parse(info.body).at(0).at("Data"), "ErrorPad1");
    const auto rows = nlohmann::json::parse(property.body);
    EXPECT_EQ(rows.at(1).at("Bundle"), "Errorland");
    EXPECT_EQ(rows.at(1).at("AndroidID"), "org.example.Error");
}

TEST_P(ProtocolTest, LauncherRequestsWithoutTheirFieldsAreErrors) {
    const std::vector<Fields> bad = {
        {},
        {{"Mode", "Unknown"}},
        {{"Mode", "Property"}},
        {{"Mode", "Property"}, {"Bundle", ""}},
        {{"Mode", "Nortification"}, {"Bundle", "tarnhill"}},
        {{"Mode", "Nortification"}, {"OS", "Android"}},
        {{"Mode", "commoninfo"}},
    };
    for (const Fields& fields : bad) {
        SCOPED_TRACE(testsupport::EncodeForm(fields));
        EXPECT_TRUE(IsError(server().Post(kLauncher, fields)));
    }
}

TEST_P(ProtocolTest, PropertyCheckGivesTuningValuesAsDecimalStrings) {
    EXPECT_EQ(
        server().Get("/appli/Tarnhill/PropertyV3.php").body,
        R"({"StoneRate0":"30","StoneRate1":"20","StoneRate2":"10","InstWaitCnt":"3","RewardCnt":"3"})");
    server().Store().SetTuning("RewardCnt", 5);
    server().Store().SetTuning("StoneRate2", 7);
    // The answer is made at most once a second: the change shows within one.
    const std::string changed =
        R"({"StoneRate0":"30","StoneRate1":"20","StoneRate2":"7","InstWaitCnt":"3","RewardCnt":"5"})";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    Reply reply = server().Get("/appli/Tarnhill/PropertyV3.php");
    while (reply.body != changed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reply = server().Get("/appli/Tarnhill/PropertyV3.php");
    }
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, changed);
}

TEST_P(ProtocolTest, WrongMethodsAndPathsAreErrors) {
    EXPECT_TRUE(IsError(server().Post("/appli/ipcheck_v2.php", {})));
    EXPECT_TRUE(IsError(server().Post("/appli/Tarnhill/PropertyV3.php", {})));
    EXPECT_EQ(server().Get(kTransfer).status, 404);
    const Reply missing = server().Post("/appli/Tarnhill/Nope.php", {});
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.body.find("Error"), std::string::npos);
}

TEST_P(ProtocolTest, InjectionAttemptsInEveryFieldChangeNothing) {
    const std::string doc = Document(77);
    ASSERT_EQ(Save(server(), "Keeper01", doc).body, "success");
    server().Store().AddCommonInfo("iPadModel", "iPad8");
    const std::vector<std::string> attacks = {"x' OR '1'='1",
                                              "'; DROP TABLE transfers; --",
                                              "\"); DELETE FROM apps; --",
                                              "1; UPDATE tuning SET value=0",
                                              "$1",
                                              "%' --",
                                              "Robert'); DROP TABLE notices;--"};
    for (const std::string& attack : attacks) {
        SCOPED_TRACE(attack);
        EXPECT_TRUE(IsError(Save(server(), attack, doc)));
        EXPECT_TRUE(IsError(Load(server(), attack)));
        EXPECT_TRUE(
            IsError(server().Post(kTransfer, {{"orderType", attack}, {"fileName", "Keeper01"}})));
        EXPECT_TRUE(IsError(server().Post(kLauncher, {{"Mode", attack}})));
        EXPECT_EQ(server().Post(kLauncher, {{"Mode", "Property"}, {"Bundle", attack}}).body,
                  R"([{"Bundle":"All","Maintenance":"False"}])");
        EXPECT_EQ(
            server()
                .Post(kLauncher, {{"Mode", "Nortification"}, {"OS", attack}, {"Bundle", attack}})
                .body,
            "null");
        // SQL in a document is just text, stored and returned as it is.
        auto withAttack = nlohmann::json::parse(Document(1));
        withAttack["note"] = attack;
        const std::string sqlDoc = withAttack.dump();
        const std::string id = "Inj" + std::to_string(&attack - &attacks[0]) + "xx";
        EXPECT_EQ(Save(server(), id, sqlDoc).body, "success");
        EXPECT_EQ(Load(server(), id).body, sqlDoc);
        EXPECT_EQ(server()
                      .Get("/applist/all.php?Name=" + httplib::detail::encode_query_param(attack))
                      .status,
                  200);
    }
    EXPECT_EQ(Load(server(), "Keeper01").body, doc);
    EXPECT_EQ(server().Store().CountTransfers(), 1 + static_cast<int64_t>(attacks.size()));
    EXPECT_EQ(server().Store().CommonInfo().size(), 1u);
    EXPECT_EQ(server().Store().Tuning().at("StoneRate0"), 30);
    EXPECT_TRUE(server().Store().App("All").has_value());
}

TEST_P(ProtocolTest, AccessLogNamesRequestsButNeverDocumentsOrIds) {
    ASSERT_EQ(Save(server(), "Secret77", Document(424242)).body, "success");
    ASSERT_EQ(Load(server(), "Secret77").status, 200);
    // A request cannot forge a log line of its own.
    server().Post(kLauncher, {{"Mode", "x\n2026-01-01T00:00:00Z 1.2.3.4 \"GET /forged\" 200"}});
    server().Get("/appli/Tarnhill/help.php%0Aforged");
    server().Stop();  // flushes the log
    const std::string log = testsupport::ReadFile(server().AccessLogPath());
    EXPECT_NE(log.find("\"POST /appli/Tarnhill/TransferCheck.php\" 200"), std::string::npos) << log;
    EXPECT_NE(log.find("order=save2 result=stored"), std::string::npos) << log;
    EXPECT_NE(log.find("order=load result=found"), std::string::npos) << log;
    EXPECT_EQ(log.find("Secret77"), std::string::npos) << log;
    EXPECT_EQ(log.find("424242"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n2026-01-01"), std::string::npos) << log;
    EXPECT_EQ(log.find("\nforged"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
}

INSTANTIATE_TEST_SUITE_P(Backends, ProtocolTest,
                         testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendParamName);

// Loads are limited per client; behind a trusted proxy the client is the address the
// proxy reports, and the proxy's own address is not limited as one client.
class RateLimitTest : public ProtocolTest {
  protected:
    std::function<void(srv::ServerConfig&)> Adjust() override {
        return [](srv::ServerConfig& c) {
            c.loadsPerMinute = 6;
            c.loadBurst = 3;
            c.trustedProxies = {*srv::IpNetwork::Parse("127.0.0.0/8")};
        };
    }
};

TEST_P(RateLimitTest, LoadsBeyondTheBurstAreRefusedPerClient) {
    const httplib::Headers alice = {{"X-Forwarded-For", "198.51.100.7"}};
    const httplib::Headers bob = {{"X-Forwarded-For", "203.0.113.9, 127.0.0.1"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Load(server(), "Guess00" + std::to_string(i), alice).body, "nothing");
    }
    const Reply refused = Load(server(), "Guess009", alice);
    EXPECT_EQ(refused.status, 429);
    EXPECT_NE(refused.body.find("Error"), std::string::npos);
    EXPECT_TRUE(refused.headers.count("Retry-After"));
    // Invalid IDs are counted too, and do not reveal anything once limited.
    EXPECT_EQ(Load(server(), "bad", alice).status, 429);

    EXPECT_EQ(Load(server(), "Guess001", bob).body, "nothing");
    // Saves have a limit of their own, which the loads have not used up.
    EXPECT_EQ(
        server()
            .Post(kTransfer,
                  {{"orderType", "save2"}, {"fileName", "Saved001"}, {"data", Document(1)}}, alice)
            .body,
        "success");
}

// Saves spend IDs and tell which are taken, so they are limited per client like
// loads; refused saves, junk ones included, count and store nothing.
TEST_P(RateLimitTest, SavesBeyondTheBurstAreRefusedPerClient) {
    ServerFixture limited(GetParam(), [](srv::ServerConfig& c) {
        c.savesPerMinute = 6;
        c.saveBurst = 3;
        c.trustedProxies = {*srv::IpNetwork::Parse("127.0.0.0/8")};
    });
    const httplib::Headers mallory = {{"X-Forwarded-For", "198.51.100.66"}};
    const httplib::Headers carol = {{"X-Forwarded-For", "203.0.113.20"}};
    EXPECT_EQ(Save(limited, "Taken001", Document(1)).body, "success");
    EXPECT_EQ(limited
                  .Post(kTransfer,
                        {{"orderType", "save2"}, {"fileName", "Junk0001"}, {"data", "{\"a\":1}"}},
                        mallory)
                  .status,
              400);
    EXPECT_EQ(limited
                  .Post(kTransfer,
                        {{"orderType", "save2"}, {"fileName", "Taken001"}, {"data", Document(2)}},
                        mallory)
                  .body,
              "overlap");
    EXPECT_EQ(limited
                  .Post(kTransfer,
                        {{"orderType", "save2"}, {"fileName", "Guess002"}, {"data", Document(3)}},
                        mallory)
                  .body,
              "success");
    const Reply refused = limited.Post(
        kTransfer, {{"orderType", "save2"}, {"fileName", "Taken001"}, {"data", Document(4)}},
        mallory);
    EXPECT_EQ(refused.status, 429);
    EXPECT_NE(refused.body.find("Error"), std::string::npos);
    EXPECT_TRUE(refused.headers.count("Retry-After"));
    EXPECT_EQ(
        limited
            .Post(kTransfer,
                  {{"orderType", "save2"}, {"fileName", "Carol001"}, {"data", Document(5)}}, carol)
            .body,
        "success");
    EXPECT_EQ(limited.Store().CountTransfers(), 3);
}

TEST_P(RateLimitTest, ForwardedForIsIgnoredFromUntrustedPeers) {
    // The same check through the limiter key: with no trusted proxy configured, a
    // client cannot pick a fresh address per request.
    ServerFixture direct(GetParam(), [](srv::ServerConfig& c) {
        c.loadsPerMinute = 6;
        c.loadBurst = 2;
    });
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(
            Load(direct, "Guess000", {{"X-Forwarded-For", "192.0.2." + std::to_string(i)}}).status,
            200);
    }
    EXPECT_EQ(Load(direct, "Guess000", {{"X-Forwarded-For", "192.0.2.99"}}).status, 429);
}

INSTANTIATE_TEST_SUITE_P(Backends, RateLimitTest, testing::Values(Backend::Sqlite),
                         testsupport::BackendParamName);

// The country table answers for the client's address, also behind a proxy.
TEST(CountryCheck, AnswersTheTableCodeForTheClientBehindATrustedProxy) {
    testsupport::TempDir dir;
    const std::string table = dir / "countries.csv";
    testsupport::WriteFile(table,
                           "# test\n198.51.100.0/24,jp\n198.51.100.128/25,US\n2001:db8::/32,GB\n");
    ServerFixture server(Backend::Sqlite, [&](srv::ServerConfig& c) {
        c.countryTable = table;
        c.trustedProxies = {*srv::IpNetwork::Parse("127.0.0.1")};
    });
    struct Case {
        const char* forwarded;
        const char* body;
    };
    for (const Case& c :
         {Case{"198.51.100.5", "JP"}, Case{"198.51.100.200", "US"}, Case{"2001:db8::1", "GB"},
          Case{"192.0.2.1", "unknown"}, Case{"not-an-address", "unknown"}}) {
        SCOPED_TRACE(c.forwarded);
        EXPECT_EQ(server.Get("/appli/ipcheck_v2.php", {{"X-Forwarded-For", c.forwarded}}).body,
                  c.body);
    }
}

// A second server started on the port of one that runs fails with a clear
// reason instead of sharing the port (and splitting the players) with it.
TEST(ServerStart, APortInUseByARunningServerIsRefused) {
    ServerFixture first(Backend::Sqlite);
    try {
        ServerFixture second(Backend::Sqlite,
                             [&](srv::ServerConfig& c) { c.listenPort = first.Port(); });
        FAIL() << "a second server started on port " << first.Port();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    EXPECT_EQ(first.Get("/appli/ipcheck_v2.php").status, 200);
}

}  // namespace
