// The real tarnhill-points on loopback, driven with a real HTTP client: the
// operator's admin, sign-in through the pages under the sign-in host, the
// game's three modes, the day rule through the service's clock file, token
// revocation, a forged request, the access log and the drain on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <regex>

#include "point_fixture.h"
#include "server/support/process.h"

namespace {

using pointtest::kAppSecret;
using pointtest::kNoonInJapan;
using pointtest::kRunSecret;
using pointtest::kVideoSecret;
using pointtest::PageMessage;
using pointtest::QueryValue;

class PointE2ETest : public testing::Test {
  protected:
    void SetUp() override {
        Admin({"apps", "add", "Tarnhill", "--secret", kAppSecret, "--store-id", "jp.example"});
        Admin({"missions", "add", kAppSecret, "ゲームを1回プレイ", "--secret", kRunSecret,
               "--points", "10"});
        Admin({"missions", "add", kAppSecret, "動画を1回見る", "--secret", kVideoSecret, "--points",
               "25"});
        SetClock(kNoonInJapan);
        port_ = testsupport::FreePort();
        const std::string host = "127.0.0.1:" + std::to_string(port_);
        pid_ = testsupport::Spawn(
            {TARNHILL_POINTS_BINARY, "serve", "--listen", host, "--db", db_, "--public-url",
             "http://" + host + "/", "--sign-in-host", "localhost:" + std::to_string(port_),
             "--clock-file", dir_ / "now", "--password-cost", "minimum", "--access-log",
             dir_ / "access.log", "--game-rate", "0"},
            dir_ / "service.log");
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                httplib::Client probe("127.0.0.1", port_);
                auto r = probe.Get("/health");
                return r && r->status == 200;
            },
            60))
            << testsupport::ReadFile(dir_ / "service.log");
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            testsupport::WaitFor(pid_, 10);
        }
    }

    std::string Admin(std::vector<std::string> args, int expect = 0) {
        args.insert(args.begin(), {TARNHILL_POINTS_BINARY, "admin", "--db", db_});
        std::string out;
        EXPECT_EQ(testsupport::Run(args, &out, {"TARNHILL_POINTS_PASSWORD=correct horse"}), expect)
            << out;
        return out;
    }
    void SetClock(int64_t unix) { testsupport::WriteFile(dir_ / "now", std::to_string(unix)); }

    httplib::Client Portal() { return httplib::Client("127.0.0.1", port_); }

    std::string Game(const std::string& mode, const std::string& userId, const std::string& token,
                     const std::string& mission = "", int* status = nullptr) {
        std::string body = "mode=" + mode + "&AppSecret=" + kAppSecret;
        if (mode != "Yet") {
            body += "&MissionSecret=" + mission;
        }
        if (mode == "Action") {
            body += "&Count=0";
        }
        body += "&UserId=" + userId + "&AppOS=Android";
        if (!token.empty()) {
            body += "&Token=" + token;
        }
        auto client = Portal();
        auto r = client.Post("/mysql/post_zelvodata_v2.php",
                             {{"referer", "http://127.0.0.1:" + std::to_string(port_) + "/"}}, body,
                             "application/x-www-form-urlencoded");
        EXPECT_TRUE(r);
        if (status) {
            *status = r ? r->status : 0;
        }
        return r ? r->body : "";
    }

    // The whole sign-in as the portal's web view goes through it: the entry
    // page, the sign-in host's form, the redirect to the portal, the message.
    std::pair<std::string, std::string> SignInThroughPages(const std::string& login,
                                                           bool registering) {
        auto portal = Portal();
        auto entry =
            portal.Get(std::string("/login_check.php?AppSecret=") + kAppSecret +
                       "&AdId=&AppBundle=jp.example&RewardVideo=False&Token=&AppOS=Android");
        EXPECT_TRUE(entry && entry->status == 200);
        std::smatch link;
        const std::string page = entry ? entry->body : "";
        const std::string wanted = registering ? "register" : "signin";
        EXPECT_TRUE(std::regex_search(
            page, link,
            std::regex("href=\"http://(localhost:[0-9]+)(/ap/" + wanted + "\\?[^\"]*)\"")))
            << page;
        if (link.empty()) {
            return {};
        }
        httplib::Client signInHost("localhost", port_);
        auto form = signInHost.Get(link[2].str());
        EXPECT_TRUE(form && form->status == 200);
        EXPECT_NE(form->body.find("action=\"/ap/" + wanted + "\""), std::string::npos);
        httplib::Params fields{{"AppSecret", kAppSecret},
                               {"login", login},
                               {"password", "correct horse"},
                               {"password2", "correct horse"}};
        auto sent = signInHost.Post("/ap/" + wanted, fields);
        EXPECT_TRUE(sent && sent->status == 303) << (sent ? sent->body : "");
        const std::string location = sent ? sent->get_header_value("Location") : "";
        const std::string prefix = "http://127.0.0.1:" + std::to_string(port_);
        EXPECT_EQ(location.rfind(prefix + "/login_complete.php?", 0), 0u) << location;
        auto complete = portal.Get(location.substr(prefix.size()));
        EXPECT_TRUE(complete && complete->status == 200);
        const std::string message = PageMessage(complete ? complete->body : "");
        EXPECT_EQ(message.rfind("tarnhill://userdata?", 0), 0u) << message;
        return {QueryValue(message, "userid"), QueryValue(message, "token")};
    }

    testsupport::TempDir dir_{"tarnhill-points-e2e"};
    std::string db_ = "sqlite:" + (dir_ / "points.db");
    int port_ = 0;
    pid_t pid_ = -1;
};

TEST_F(PointE2ETest, APlayerSignsInPlaysTheMissionsAndIsSignedOutByTheOperator) {
    const auto [userId, token] = SignInThroughPages("hanako", true);
    ASSERT_FALSE(token.empty());

    // The three modes, in the words the game reads.
    EXPECT_EQ(Game("Complete", userId, token, kRunSecret), "0");
    EXPECT_EQ(Game("Action", userId, token, kRunSecret), "complete");
    EXPECT_EQ(Game("Complete", userId, token, kRunSecret), "true");
    EXPECT_EQ(Game("Action", userId, token, kVideoSecret), "complete");
    EXPECT_EQ(Game("Yet", userId, token), "35");

    // A forged report for this player, with no token or someone else's, is
    // refused and changes nothing.
    Admin({"players", "add", "taro"});
    const auto [otherId, otherToken] = SignInThroughPages("taro", false);
    int status = 0;
    EXPECT_EQ(Game("Yet", userId, "", "", &status), "Error: not signed in");
    EXPECT_EQ(status, 403);
    EXPECT_EQ(Game("Action", userId, otherToken, kRunSecret, &status), "Error: not signed in");
    EXPECT_EQ(Game("Yet", otherId, otherToken), "0");
    EXPECT_EQ(Game("Yet", userId, token), "35");

    // The operator sees the points, then revokes the player's sign-ins.
    EXPECT_NE(Admin({"players", "show", userId}).find("uncollected 35"), std::string::npos);
    EXPECT_EQ(Admin({"players", "revoke", userId}), "revoked 1 tokens\n");
    EXPECT_EQ(Game("Yet", userId, token, "", &status), "Error: not signed in");
    EXPECT_EQ(Game("Yet", otherId, otherToken), "0");

    // Nothing secret reaches the access log.
    const std::string log = testsupport::ReadFile(dir_ / "access.log");
    EXPECT_NE(log.find("/mysql/post_zelvodata_v2.php"), std::string::npos);
    for (const std::string& secret : {token, otherToken, userId, std::string("correct horse"),
                                      std::string(kAppSecret), std::string(kRunSecret)}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(PointE2ETest, TheServicesDayTurnsAtMidnightAndSigtermDrains) {
    const auto [userId, token] = SignInThroughPages("hanako", true);
    const int64_t beforeMidnight = kNoonInJapan + 12 * 3600 - 30;
    SetClock(beforeMidnight);
    EXPECT_EQ(Game("Action", userId, token, kRunSecret), "complete");
    EXPECT_EQ(Game("Complete", userId, token, kRunSecret), "true");
    SetClock(beforeMidnight + 30);
    EXPECT_EQ(Game("Complete", userId, token, kRunSecret), "0");
    EXPECT_EQ(Game("Action", userId, token, kRunSecret), "complete");
    EXPECT_EQ(Game("Yet", userId, token), "20");

    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    EXPECT_EQ(testsupport::WaitFor(pid_, 30), 0);
    pid_ = -1;
    EXPECT_NE(testsupport::ReadFile(dir_ / "service.log").find("received SIGTERM"),
              std::string::npos);
}

TEST(PointCommandLine, HelpNamesTheCommandsAndOptions) {
    std::string out;
    EXPECT_EQ(testsupport::Run({TARNHILL_POINTS_BINARY, "--help"}, &out), 0);
    EXPECT_NE(out.find("admin"), std::string::npos);
    out.clear();
    EXPECT_EQ(testsupport::Run({TARNHILL_POINTS_BINARY, "serve", "--help"}, &out), 0);
    EXPECT_NE(out.find("--sign-in-host"), std::string::npos);
    out.clear();
    EXPECT_EQ(
        testsupport::Run({TARNHILL_POINTS_BINARY, "serve", "--listen", "0.0.0.0:1", "--clock-file",
                          "/tmp/x", "--allow-plain-http", "--db", "sqlite:/nonexistent-dir/x.db"},
                         &out),
        1);
}

}  // namespace
