// The operator's admin command and the service's options, in process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "server/points/credentials.h"
#include "server/points/point_admin.h"
#include "server/points/point_config.h"
#include "server/points/point_store.h"
#include "server/support/process.h"

namespace {

using srv::points::Sha256Hex;

class PointAdminTest : public testing::Test {
  protected:
    int Admin(std::vector<std::string> args, std::string* out = nullptr) {
        args.insert(args.begin(), {"--db", db_});
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = srv::points::PointAdminMain(args);
        const std::string o = testing::internal::GetCapturedStdout();
        last_error_ = testing::internal::GetCapturedStderr();
        if (out) {
            *out = o;
        }
        return code;
    }
    // The word after `label` in the output.
    static std::string After(const std::string& out, const std::string& label) {
        const size_t at = out.find(label + " ");
        return at == std::string::npos
                   ? ""
                   : out.substr(at + label.size() + 1, out.find('\n', at) - at - label.size() - 1);
    }
    srv::points::PointStore Store() {
        return srv::points::PointStore(srv::points::OpenPointDatabase(db_, 1));
    }

    testsupport::TempDir dir_{"tarnhill-points-admin"};
    std::string db_ = "sqlite:" + (dir_ / "points.db");
    std::string last_error_;
};

TEST_F(PointAdminTest, AppsMissionsAndPlayersAreAddedListedAndRevoked) {
    std::string out;
    ASSERT_EQ(Admin({"apps", "add", "Tarnhill", "--store-id", "jp.example.tarnhill"}, &out), 0)
        << last_error_;
    const std::string app = After(out, "app secret");
    ASSERT_TRUE(srv::points::IsSecret(app, 16)) << out;
    ASSERT_EQ(Admin({"missions", "add", app, "Play one run", "--points", "10"}, &out), 0)
        << last_error_;
    const std::string mission = After(out, "mission secret");
    ASSERT_TRUE(srv::points::IsSecret(mission, 32)) << out;
    EXPECT_EQ(Admin({"missions", "add", app, "Watch", "--secret", "tooShort"}), 1);
    EXPECT_EQ(Admin({"missions", "add", app, "Watch", "--actions", "0"}), 1);

    // The database holds the hashes of the secrets, never the secrets.
    auto store = Store();
    ASSERT_TRUE(store.App(Sha256Hex(app)));
    EXPECT_EQ(store.Missions(Sha256Hex(app)).at(0).points, 10);
    ASSERT_EQ(Admin({"apps", "list"}, &out), 0);
    EXPECT_NE(out.find("Tarnhill"), std::string::npos);
    EXPECT_EQ(out.find(app), std::string::npos);
    EXPECT_NE(out.find(app.substr(0, 4) + "..."), std::string::npos);
    ASSERT_EQ(Admin({"missions", "list", app}, &out), 0);
    EXPECT_NE(out.find("Play one run  actions=1  points=10"), std::string::npos);

    setenv("TARNHILL_POINTS_PASSWORD", "correct horse", 1);
    ASSERT_EQ(Admin({"players", "add", "hanako"}, &out), 0) << last_error_;
    const std::string id = After(out, "user id");
    EXPECT_EQ(Admin({"players", "add", "hanako"}), 1);
    setenv("TARNHILL_POINTS_PASSWORD", "short", 1);
    EXPECT_EQ(Admin({"players", "add", "taro"}), 1);
    unsetenv("TARNHILL_POINTS_PASSWORD");
    const auto player = store.Player(id);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->passwordHash.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(srv::points::VerifyPassword(player->passwordHash, "correct horse"));

    // Points as the player earned and collected them.
    store.AddToken(Sha256Hex("token-one"), id, 1);
    store.AddToken(Sha256Hex("token-two"), id, 1);
    const auto m = store.Missions(Sha256Hex(app)).at(0);
    store.Act(id, m, "2026-12-24", 1, 1);
    ASSERT_EQ(Admin({"players", "show", id}, &out), 0);
    EXPECT_NE(out.find("signed in  2"), std::string::npos) << out;
    EXPECT_NE(out.find("uncollected 10"), std::string::npos) << out;
    ASSERT_EQ(Admin({"players", "list"}, &out), 0);
    EXPECT_NE(out.find(id + "  hanako"), std::string::npos);
    ASSERT_EQ(Admin({"players", "revoke", id}, &out), 0);
    EXPECT_EQ(out, "revoked 2 tokens\n");
    EXPECT_FALSE(store.TokenPlayer(Sha256Hex("token-one")));
    EXPECT_EQ(Admin({"players", "revoke", "nobody"}), 1);
}

TEST_F(PointAdminTest, UnknownCommandsAndOptionsAreRefusedWithUsage) {
    EXPECT_EQ(Admin({"apps", "fly"}), 2);
    EXPECT_NE(last_error_.find("players revoke USER_ID"), std::string::npos);
    EXPECT_EQ(Admin({"apps", "list", "--colour", "red"}), 1);
    EXPECT_EQ(Admin({"missions", "list"}), 2);
    std::string out;
    EXPECT_EQ(Admin({"--help"}, &out), 0);
    EXPECT_NE(out.find("missions add APP_SECRET TITLE"), std::string::npos);
}

TEST(PointConfigTest, OptionsAreCheckedAsTheyAreRead) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {{"--listen", "0.0.0.0:9000", "--public-url", "https://points.example/", "--sign-in-host",
          "signin.example", "--day-offset", "+9", "--drain", "5s"},
         true,
         ""},
        {{"--public-url", "https://points.example"}, false, "ending in \"/\""},
        {{"--public-url", "ftp://points.example/"}, false, "--public-url"},
        {{"--sign-in-host", "evil.example/ap/"}, false, "--sign-in-host"},
        {{"--message-scheme", "Tarn hill"}, false, "--message-scheme"},
        {{"--day-offset", "15"}, false, "--day-offset"},
        {{"--game-burst", "0"}, false, "--game-burst"},
        {{"--password-cost", "none"}, false, "--password-cost"},
        {{"--frobnicate"}, false, "unknown option"},
        {{"--tls-cert", "a.pem"}, false, "go together"},
    };
    for (const Case& c : cases) {
        srv::points::PointConfig config;
        bool help = false;
        std::string error;
        EXPECT_EQ(srv::points::ParsePointArguments(c.args, &config, &help, &error), c.ok)
            << c.args[0];
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (c.ok) {
            EXPECT_EQ(config.listenPort, 9000);
            EXPECT_EQ(config.publicUrl, "https://points.example/");
            EXPECT_EQ(config.dayOffsetSeconds, 9 * 3600);
            EXPECT_EQ(config.drainMilliseconds, 5000);
        }
    }
}

}  // namespace
