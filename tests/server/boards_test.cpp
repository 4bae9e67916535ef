// The leaderboards under /boards, answered by the real server over HTTP on both
// back ends: players, reports, top entries, ranks, and what is refused.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "server/schema.h"
#include "server/store.h"
#include "server/support/server_fixture.h"

using testsupport::Backend;
using testsupport::Fields;
using testsupport::Reply;
using testsupport::ServerFixture;
using Json = nlohmann::json;

namespace {

// These are plain character pointers, so a request line that adds them to a literal has to wrap
// them in a std::string first.
constexpr const char* kSteps = "test.total_steps";
constexpr const char* kTurns = "test.total_turns";

// What registering answers. The token proves who the player is in later reports and renames; the
// server keeps just a hash of it, so it cannot be read back from the Store.
struct Player {
    std::string id, token, name;
};

// A body that is not JSON gives a discarded value. Asking it for is_object or contains answers
// false, so such a reply fails a check and does not throw out of the parser.
Json Body(const Reply& reply) {
    return Json::parse(reply.body, nullptr, false);
}

// Gives each test a new server with two boards and helpers for the usual requests. The helpers
// that return JSON check for status 200 themselves; Report hands back the whole reply, since tests
// also use it for refusals.
class BoardsTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        // Adjust is virtual and is called here and not in a constructor, where a derived class's
        // version would not yet be reached. The change must be known before the server starts.
        server_ = std::make_unique<ServerFixture>(GetParam(), Adjust());
        server().Store().PutBoard({kSteps, "Total steps", 1'000'000});
        server().Store().PutBoard({kTurns, "Total turns", 1'000'000});
    }
    // The empty function stands for no change to the settings. BoardLimitTest overrides it.
    virtual std::function<void(srv::ServerConfig&)> Adjust() { return {}; }
    ServerFixture& server() { return *server_; }

    Player Register(const std::string& name = "") {
        Fields fields;
        // An empty name is left out of the form altogether, which is how a player asks the server
        // to choose one.
        if (!name.empty()) {
            fields.push_back({"name", name});
        }
        const Reply reply = server().Post("/boards/players", fields);
        EXPECT_EQ(reply.status, 200) << reply.body;
        const Json body = Body(reply);
        // The ASSERT macros need a function that returns nothing, so a bad reply is recorded as a
        // failure by hand and an empty Player goes back. Callers can test for an empty id.
        if (!body.is_object() || !body.contains("player")) {
            ADD_FAILURE() << reply.body;
            return {};
        }
        return {body["player"], body["token"], body["name"]};
    }
    // The score is text, as it travels in the form. The headers let a test pretend to come from
    // another client through a proxy.
    Reply Report(const Player& p, const std::string& board, const std::string& score,
                 const httplib::Headers& headers = {}) {
        return server().Post(
            "/boards/scores",
            {{"board", board}, {"player", p.id}, {"token", p.token}, {"score", score}}, headers);
    }
    Json Top(const std::string& board, int count) {
        const Reply reply =
            server().Get("/boards/top?board=" + board + "&count=" + std::to_string(count));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Body(reply);
    }
    // Asking for a rank takes the player's id and no token.
    Json Rank(const Player& p, const std::string& board) {
        const Reply reply = server().Post("/boards/rank", {{"board", board}, {"player", p.id}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Body(reply);
    }

    std::unique_ptr<ServerFixture> server_;
};

// Follows four players through a series of reports. Equal scores share a rank and the next score
// skips ahead: 80, 80, 30 and 0 are ranked 1, 1, 3 and 4.
TEST_P(BoardsTest, OneBestPerPlayerRankedWithTiesInTheOrderReached) {
    const Player ann = Register("Ann"), ben = Register("Ben"), cy = Register("Cy"),
                 dee = Register("Dee");
    ASSERT_FALSE(ann.id.empty());
    EXPECT_NE(ann.id, ben.id);
    EXPECT_NE(ann.token, ben.token);

    // Each report answers the best kept and whether it rose.
    Json first = Body(Report(ann, kSteps, "50"));
    EXPECT_EQ(first["best"], 50);
    EXPECT_EQ(first["improved"], true);
    EXPECT_EQ(first["rank"], 1);
    // Moves the server's clock by hand, so that the times at which scores are reached differ.
    // Without these steps the order within a tie would rest on nothing the test controls.
    server().now += 10;
    EXPECT_EQ(Body(Report(ben, kSteps, "80"))["rank"], 1);
    server().now += 10;
    // At this point the board reads Ben 80, Ann 50, Cy 30.
    EXPECT_EQ(Body(Report(cy, kSteps, "30"))["rank"], 3);
    server().now += 10;
    // Ann climbs to Ben's score later than he did: tied, listed after him.
    Json raised = Body(Report(ann, kSteps, "80"));
    EXPECT_EQ(raised["best"], 80);
    // Sharing the top score is enough for rank 1, though Ann is listed second.
    EXPECT_EQ(raised["rank"], 1);
    // Ben now reports twice more, later than Ann's climb. If a report that does not improve the
    // best renewed its time, Ben would drop behind Ann in the list below.
    server().now += 10;
    // A lower report keeps the best; so does the same score again.
    Json lower = Body(Report(ben, kSteps, "20"));
    EXPECT_EQ(lower["best"], 80);
    EXPECT_EQ(lower["improved"], false);
    EXPECT_EQ(Body(Report(ben, kSteps, "80"))["improved"], false);
    EXPECT_EQ(Body(Report(dee, kSteps, "0"))["best"], 0);  // zero is a score too
    // Another board is another best.
    EXPECT_EQ(Body(Report(cy, kTurns, "7"))["rank"], 1);

    const Json top = Top(kSteps, 10);
    EXPECT_EQ(top["board"], kSteps);
    EXPECT_EQ(top["title"], "Total steps");
    EXPECT_EQ(top["players"], 4);
    const Json expected = Json::parse(R"([
        {"rank": 1, "name": "Ben", "score": 80},
        {"rank": 1, "name": "Ann", "score": 80},
        {"rank": 3, "name": "Cy", "score": 30},
        {"rank": 4, "name": "Dee", "score": 0}])");
    // The comparison is of whole objects, so an entry with an extra field, such as a player's id,
    // would fail it too.
    EXPECT_EQ(top["entries"], expected) << top.dump();
    // Top N is the first N of that order.
    const Json two = Top(kSteps, 2);
    // Stops here if the list is short, because the next line reads its second entry. The cut falls
    // inside the tie, which shows that the limit counts entries and not ranks.
    ASSERT_EQ(two["entries"].size(), 2u);
    EXPECT_EQ(two["entries"][1]["name"], "Ann");
    EXPECT_EQ(Top(kTurns, 10)["entries"].size(), 1u);

    const Json cyRank = Rank(cy, kSteps);
    EXPECT_EQ(cyRank["rank"], 3);
    EXPECT_EQ(cyRank["best"], 30);
    EXPECT_EQ(cyRank["players"], 4);
    EXPECT_EQ(Rank(ann, kSteps)["rank"], 1);
    // A player with no score on a board has no rank there yet.
    const Json none = Rank(dee, kTurns);
    // The answer is null and not zero, since zero is a score that can really be reported.
    EXPECT_TRUE(none["rank"].is_null());
    EXPECT_TRUE(none["best"].is_null());
}

// Ann's 100 is the yardstick: after all the refusals it must still be her best and the one score
// on the board.
TEST_P(BoardsTest, ReportsThatCannotCountAreRefusedAndChangeNothing) {
    const Player ann = Register("Ann");
    const Player ben = Register("Ben");
    ASSERT_EQ(Report(ann, kSteps, "100").status, 200);
    std::string forged = ann.token;
    // Changes the first character to one that is certain to differ, so the token keeps its length
    // and is wrong in a single place.
    forged[0] = forged[0] == 'a' ? 'b' : 'a';
    struct Case {
        const char* what;
        Fields fields;
        int status;
    };
    // The statuses fall into three groups: 400 for a field that is absent, malformed or out of
    // range, 404 for a well-formed board that does not exist, and 401 when player and token do not
    // belong together. An unknown player gets the same 401 as a wrong token. The bad tokens come
    // with a score of 5000, above Ann's 100, so one let through would change her best. Forty nines
    // are far more than 64 bits can hold, and 9e9 would pass as 9 if reading stopped at the
    // letter.
    const std::vector<Case> cases = {
        {"above the board's maximum",
         {{"board", kSteps}, {"player", ann.id}, {"token", ann.token}, {"score", "1000001"}},
         400},
        {"negative",
         {{"board", kSteps}, {"player", ann.id}, {"token", ann.token}, {"score", "-5"}},
         400},
        {"not a number",
         {{"board", kSteps}, {"player", ann.id}, {"token", ann.token}, {"score", "9e9"}},
         400},
        {"fraction",
         {{"board", kSteps}, {"player", ann.id}, {"token", ann.token}, {"score", "5.5"}},
         400},
        {"huge",
         {{"board", kSteps},
          {"player", ann.id},
          {"token", ann.token},
          {"score", std::string(40, '9')}},
         400},
        {"no score", {{"board", kSteps}, {"player", ann.id}, {"token", ann.token}}, 400},
        {"unknown board",
         {{"board", "test.nobody"}, {"player", ann.id}, {"token", ann.token}, {"score", "5000"}},
         404},
        {"malformed board",
         {{"board", "x' OR '1'='1"}, {"player", ann.id}, {"token", ann.token}, {"score", "5000"}},
         400},
        {"wrong token",
         {{"board", kSteps}, {"player", ann.id}, {"token", forged}, {"score", "5000"}},
         401},
        {"another player's token",
         {{"board", kSteps}, {"player", ann.id}, {"token", ben.token}, {"score", "5000"}},
         401},
        {"unknown player",
         {{"board", kSteps},
          {"player", std::string(32, 'f')},
          {"token", ann.token},
          {"score", "5000"}},
         401},
        {"no token", {{"board", kSteps}, {"player", ann.id}, {"score", "5000"}}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = server().Post("/boards/scores", c.fields);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        // Refusals are JSON as well, with the reason under error.
        EXPECT_TRUE(Body(reply).contains("error")) << reply.body;
    }
    EXPECT_EQ(Rank(ann, kSteps)["best"], 100);
    EXPECT_EQ(server().Store().CountScores(kSteps), 1);
    EXPECT_EQ(server().Get("/boards/top?board=test.nobody").status, 404);
    // The count must be from 1 to 100; these two requests stand just outside either end.
    EXPECT_EQ(server().Get("/boards/top?board=" + std::string(kSteps) + "&count=0").status, 400);
    EXPECT_EQ(server().Get("/boards/top?board=" + std::string(kSteps) + "&count=101").status, 400);
    // The listed maximum itself still counts.
    EXPECT_EQ(Body(Report(ann, kSteps, "1000000"))["best"], 1'000'000);
}

TEST_P(BoardsTest, NamesAreTextLimitedInLengthAndChangedOnlyWithTheToken) {
    // Markup and quotes are kept exactly as typed and come back as JSON text.
    const std::string markup = "<b>\"Ann\"</b>&<i>";
    // The quotes are the delicate part: they have to be escaped in the JSON answer, or the body
    // could not be parsed back to the same text.
    const Player ann = Register(markup);
    EXPECT_EQ(ann.name, markup);
    ASSERT_EQ(Report(ann, kSteps, "10").status, 200);
    const Reply top = server().Get("/boards/top?board=" + std::string(kSteps));
    EXPECT_EQ(Body(top)["entries"][0]["name"], markup);
    EXPECT_NE(top.headers.find("Content-Type"), top.headers.end());
    EXPECT_EQ(top.headers.find("Content-Type")->second, "application/json; charset=utf-8");
    // Tells a browser to keep to the declared type, so that a name with markup in it is not taken
    // for a page.
    EXPECT_EQ(top.headers.find("X-Content-Type-Options")->second, "nosniff");

    // A player who names nobody gets a name, and can change it.
    const Player anon = Register();
    // The name the server picks starts with this word; the rest is left open here.
    EXPECT_EQ(anon.name.rfind("Climber", 0), 0u) << anon.name;
    const Reply renamed =
        server().Post("/boards/players/name",
                      {{"player", anon.id}, {"token", anon.token}, {"name", "かいだん王"}});
    EXPECT_EQ(renamed.status, 200) << renamed.body;
    // Reads the name back in a second request, which shows that it was stored and not merely
    // echoed.
    EXPECT_EQ(Body(server().Post("/boards/players/check",
                                 {{"player", anon.id}, {"token", anon.token}}))["name"],
              "かいだん王");

    // Length is counted in characters: 21 of the wide ones are 63 bytes. The NUL needs its
    // explicit length of 4, or the string would end after two letters. The direction override
    // would make the rest display backwards, so that gnp.exe reads as exe.png. The byte FF occurs
    // nowhere in UTF-8, and C0 AF is a two-byte spelling of the slash, 2F, which has to be written
    // as one byte.
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"21 characters", std::string(21, 'a')},
        {"21 wide characters",
         [] {
             std::string s;
             for (int i = 0; i < 21; ++i) s += "段";
             return s;
         }()},
        {"a line break", "Ann\nBen"},
        {"a tab", "Ann\tBen"},
        {"a NUL", std::string("An\0n", 4)},
        {"a direction override", "Ann\u202Egnp.exe"},
        {"invalid UTF-8", "Ann\xff"},
        {"an overlong slash", "Ann\xc0\xaf"},
        {"a leading blank", " Ann"},
        {"a trailing blank", "Ann "},
        {"nothing but a blank", " "},
    };
    // Both ways of setting a name are tried, so that registering and renaming keep to the same
    // rules.
    for (const auto& [what, name] : refused) {
        SCOPED_TRACE(what);
        EXPECT_EQ(server().Post("/boards/players", {{"name", name}}).status, 400);
        EXPECT_EQ(server()
                      .Post("/boards/players/name",
                            {{"player", anon.id}, {"token", anon.token}, {"name", name}})
                      .status,
                  400);
    }
    // Twenty characters fit, however many bytes they take.
    std::string twenty;
    // Twenty times three bytes makes 60, so a limit counted in bytes would show itself here.
    for (int i = 0; i < 20; ++i) twenty += "段";
    EXPECT_EQ(server()
                  .Post("/boards/players/name",
                        {{"player", anon.id}, {"token", anon.token}, {"name", twenty}})
                  .status,
              200);
    // Someone else's token renames nobody.
    EXPECT_EQ(server()
                  .Post("/boards/players/name",
                        {{"player", anon.id}, {"token", ann.token}, {"name", "Thief"}})
                  .status,
              401);
    // The name is still the one from the last accepted change, which covers the attempt with Ann's
    // token.
    EXPECT_EQ(server().Store().Player(anon.id)->name, twenty);
    // The server keeps only the token's hash.
    EXPECT_NE(server().Store().Player(anon.id)->tokenHash, anon.token);
    EXPECT_EQ(server().Store().Player(anon.id)->tokenHash.size(), 64u);
}

// Registers, reports and asks for a rank, so that the name, the id and the token have all passed
// through the server before the log is searched for them.
TEST_P(BoardsTest, AccessLogNamesBoardsButNeverPlayersOrTokens) {
    const Player ann = Register("SecretName");
    ASSERT_EQ(Report(ann, kSteps, "4242").status, 200);
    Rank(ann, kSteps);
    // The server is stopped before its log is read, so that the file is complete.
    server().Stop();
    const std::string log = testsupport::ReadFile(server().AccessLogPath());
    EXPECT_NE(log.find("\"POST /boards/scores\" 200"), std::string::npos) << log;
    // The board and the outcome are logged; the two words stand side by side in this exact form.
    EXPECT_NE(log.find("board=test.total_steps result=improved"), std::string::npos) << log;
    EXPECT_EQ(log.find(ann.id), std::string::npos) << log;
    EXPECT_EQ(log.find(ann.token), std::string::npos) << log;
    EXPECT_EQ(log.find("SecretName"), std::string::npos) << log;
}

TEST_P(BoardsTest, ListsTheBoardsTheOperatorKnows) {
    const Json boards = Body(server().Get("/boards"));
    // Both boards come from SetUp, and the test expects the steps board first.
    ASSERT_EQ(boards["boards"].size(), 2u);
    EXPECT_EQ(boards["boards"][0]["board"], kSteps);
    EXPECT_EQ(boards["boards"][0]["max"], 1'000'000);
    // Deleting a board takes its scores with it.
    const Player ann = Register("Ann");
    ASSERT_EQ(Report(ann, kTurns, "3").status, 200);
    // True means there was a board to delete. A later report for it gets 404, so reporting does
    // not create a board.
    EXPECT_TRUE(server().Store().DeleteBoard(kTurns));
    EXPECT_EQ(server().Store().CountScores(kTurns), 0);
    EXPECT_EQ(Report(ann, kTurns, "3").status, 404);
}

INSTANTIATE_TEST_SUITE_P(Backends, BoardsTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendParamName);

// Board requests are limited per client: behind a trusted proxy per forwarded
// address, and registering counts as much as reporting.
class BoardLimitTest : public BoardsTest {
  protected:
    // Three requests may come at once, and six a minute after that. The test's own connection
    // comes from this machine, so the loopback range has to be trusted; otherwise the forwarded
    // header would not count and both clients would share one allowance.
    std::function<void(srv::ServerConfig&)> Adjust() override {
        return [](srv::ServerConfig& c) {
            c.boardsPerMinute = 6;
            c.boardBurst = 3;
            c.trustedProxies = {*srv::IpNetwork::Parse("127.0.0.0/8")};
        };
    }
};

TEST_P(BoardLimitTest, RequestsBeyondTheBurstAreRefusedPerClient) {
    const httplib::Headers alice = {{"X-Forwarded-For", "198.51.100.7"}};
    const httplib::Headers bob = {{"X-Forwarded-For", "203.0.113.9"}};
    const Reply registered = server().Post("/boards/players", {{"name", "Alice"}}, alice);
    ASSERT_EQ(registered.status, 200);
    const Json body = Body(registered);
    // Built by hand because Register has no way to send the header.
    const Player a{body["player"], body["token"], body["name"]};
    EXPECT_EQ(Report(a, kSteps, "1", alice).status, 200);
    EXPECT_EQ(Report(a, kSteps, "2", alice).status, 200);
    // The fourth request of this client: registering and two reports have used up the burst of
    // three.
    const Reply refused = Report(a, kSteps, "3", alice);
    EXPECT_EQ(refused.status, 429);
    EXPECT_TRUE(refused.headers.count("Retry-After"));
    EXPECT_TRUE(Body(refused).contains("error"));
    // Reading the list draws on the same allowance as reporting.
    EXPECT_EQ(server().Get("/boards/top?board=" + std::string(kSteps), alice).status, 429);
    // The refused report of 3 was not stored; the best is still the 2 before it.
    EXPECT_EQ(server().Store().Standing(kSteps, a.id)->best, 2);
    // Another client is not held up, even through the same proxy.
    EXPECT_EQ(server().Get("/boards/top?board=" + std::string(kSteps), bob).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, BoardLimitTest, testing::Values(Backend::Sqlite),
                         testsupport::BackendParamName);

// A database made by the previous server (schema version 1, before the boards)
// is brought up to date at start and keeps what it held.
void CreateVersionOne(Backend backend, const std::string& url) {
    // Takes the real first migration for the chosen dialect, so the old layout is not copied into
    // this test. The check that follows stops if the list no longer begins with version 1.
    const auto& first = srv::Migrations(backend == Backend::Sqlite ? srv::SqlDialect::Sqlite
                                                                   : srv::SqlDialect::Postgres)
                            .front();
    ASSERT_EQ(first.version, 1);
    // The version table and its single row are added by hand around the migration's own
    // statements. The row is what tells the server where to continue.
    std::vector<std::string> statements = {
        "CREATE TABLE schema_version (version INTEGER NOT NULL)"};
    statements.insert(statements.end(), first.statements.begin(), first.statements.end());
    statements.push_back("INSERT INTO schema_version (version) VALUES (1)");
    // This row is the witness: the test loads it through the server after the upgrade.
    statements.push_back(
        "INSERT INTO transfers (id, document, created_at) VALUES ('Before01', '{}', "
        "1800000000)");
    if (backend == Backend::Sqlite) {
        sqlite3* db = nullptr;
        // SQLite wants a plain path, so the prefix is cut off. Opening creates the file if it is
        // not there.
        ASSERT_EQ(sqlite3_open(url.substr(std::string("sqlite:").size()).c_str(), &db), SQLITE_OK);
        for (const std::string& sql : statements) {
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        }
        // The connection is closed before the caller starts the server on the same file.
        sqlite3_close(db);
        return;
    }
    PGconn* conn = PQconnectdb(url.c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    for (const std::string& sql : statements) {
        PGresult* result = PQexec(conn, sql.c_str());
        // None of the statements returns rows, so success is COMMAND_OK and not TUPLES_OK. libpq
        // leaves it to the caller to free every result, failed ones included.
        EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << sql << PQerrorMessage(conn);
        PQclear(result);
    }
    PQfinish(conn);
}

// Does not build on BoardsTest, whose SetUp starts a server at once: here the old database has to
// be filled first.
class BoardMigrationTest : public testing::TestWithParam<Backend> {};

TEST_P(BoardMigrationTest, VersionOneDatabaseGainsTheBoardsAndKeepsItsData) {
    // Declared before the server, so it is destroyed after it and the database folder outlasts its
    // user.
    testsupport::TempDir dir;
    const std::string url = testsupport::FreshDatabase(GetParam(), dir);
    CreateVersionOne(GetParam(), url);
    // There must be a newer version than the one just written, or the test would have nothing to
    // upgrade to.
    ASSERT_GE(srv::LatestSchemaVersion(), 2);
    // Points the server at the prepared database; starting it is what runs the upgrade.
    ServerFixture server(GetParam(), [&](srv::ServerConfig& c) { c.dbUrl = url; });
    const Reply loaded = server.Post("/appli/Tarnhill/TransferCheck.php",
                                     {{"orderType", "load"}, {"fileName", "Before01"}});
    EXPECT_EQ(loaded.body, "{}");
    // From here on the new tables are put to use: a board, a player and a score must all be stored
    // in the upgraded database.
    server.Store().PutBoard({kSteps, "", 100});
    const Reply registered = server.Post("/boards/players", {{"name", "Ann"}});
    ASSERT_EQ(registered.status, 200) << registered.body;
    const Json p = Body(registered);
    EXPECT_EQ(server
                  .Post("/boards/scores", {{"board", kSteps},
                                           {"player", p["player"].get<std::string>()},
                                           {"token", p["token"].get<std::string>()},
                                           {"score", "12"}})
                  .status,
              200);
    // at throws when the list is empty, where an index would read past the end.
    EXPECT_EQ(server.Store().TopScores(kSteps, 5).at(0).score, 12);
}

INSTANTIATE_TEST_SUITE_P(Backends, BoardMigrationTest,
                         testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendParamName);

}  // namespace
