// The leaderboards as the game uses them on the headless host, against the real
// board server on loopback: sign-in, reports, a board read for a screen, and
// the offline copy while the server is down with its bests sent once it is up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/headless/headless_host.h"
#include "platform/services/game_services.h"
#include "platform/services/network_game_services.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/log.h"
#include "server/store.h"
#include "server/support/server_fixture.h"
#include "services/RankingMng.h"
#include "support/headless_scene.h"

namespace {

using testsupport::Backend;
using testsupport::ServerFixture;

constexpr const char* kSteps = "board.steps";
constexpr const char* kTurns = "board.turns";

class BoardsClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnhill_boards_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine::Files::SetDataDir(dir_);
        engine::Device::ResetOverrides();
        engine::Config::Set("Leaderboard.TotalSteps", kSteps);
        engine::Config::Set("Leaderboard.TotalTurns", kTurns);
        server_ = StartServer();
        engine::Config::Set("BoardsURL", "http://127.0.0.1:" + std::to_string(port_) + "/");
        // The host makes the game services itself, as the game's own start does.
        engine::GameServices::SetActive(nullptr);
        host_ = std::make_unique<engine::HeadlessHost>();
        services_ = dynamic_cast<engine::NetworkGameServices*>(&engine::GameServices::Active());
        ASSERT_NE(services_, nullptr) << "the host did not choose the board server";
    }

    void TearDown() override {
        host_.reset();
        engine::Config::Set("BoardsURL", "");
        engine::Device::ResetOverrides();
        servers_.clear();
        std::filesystem::remove_all(dir_);
    }

    // The server on the test's port and database: the first call picks both,
    // later ones bring the same server back after Stop().
    ServerFixture* StartServer() {
        std::string db = servers_.empty() ? "" : servers_.front()->DbUrl();
        auto server = std::make_unique<ServerFixture>(Backend::Sqlite, [&](srv::ServerConfig& c) {
            if (!db.empty()) {
                c.dbUrl = db;
                c.listenPort = port_;
            }
        });
        if (servers_.empty()) {
            port_ = server->Port();
            server->Store().PutBoard({kSteps, "Total steps", 1'000'000});
            server->Store().PutBoard({kTurns, "Total turns", 1'000'000});
        }
        servers_.push_back(std::move(server));
        return servers_.back().get();
    }

    // Runs frames until `done` holds; the server answers in real time.
    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        return tarnhill_test::RunUntil(*host_, done, seconds);
    }

    nlohmann::json Identity() const {
        std::string text;
        EXPECT_TRUE(engine::Files::ReadFile(dir_ / "board_player.json", text));
        return nlohmann::json::parse(text, nullptr, false);
    }

    std::optional<srv::BoardStanding> OnServer(const std::string& board) {
        return servers_.front()->Store().Standing(board, Identity()["player"]);
    }

    std::filesystem::path dir_;
    std::vector<std::unique_ptr<ServerFixture>> servers_;
    ServerFixture* server_ = nullptr;
    int port_ = 0;
    std::unique_ptr<engine::HeadlessHost> host_;
    engine::NetworkGameServices* services_ = nullptr;
};

TEST_F(BoardsClientTest, SignInRegistersAndReportsReachTheServerWithTheGamesLogLines) {
    engine::LogCapture log;
    RankingMng::Auth();
    ASSERT_TRUE(RunUntil([&] { return log.Contains("result: ") && log.Contains("login: "); }));
    EXPECT_TRUE(log.Contains("Start GameCenter Auth"));
    EXPECT_TRUE(log.Contains("result: Success"));
    EXPECT_TRUE(log.Contains("login: True"));
    EXPECT_TRUE(log.Contains("Authenticated, checking achievements"));
    ASSERT_TRUE(services_->Registered());

    // The identity is the owner's alone, and its token is in no log line.
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "board_player.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto identity = Identity();
    const std::string token = identity["token"];
    EXPECT_EQ(token.size(), 64u);
    EXPECT_FALSE(services_->PlayerName().empty());
    EXPECT_EQ(services_->PlayerName(), identity["name"]);

    RankingMng::ReportScore(120, 15);
    EXPECT_TRUE(log.Contains("スコア 120 を次の Leaderboard に報告します。board.steps"));
    EXPECT_TRUE(log.Contains("スコア 15 を次の Leaderboard に報告します。board.turns"));
    ASSERT_TRUE(RunUntil([&] { return log.Count("スコア報告は") >= 2; }));
    EXPECT_EQ(log.Count("スコア報告は成功しました"), 2);
    EXPECT_EQ(OnServer(kSteps)->best, 120);
    EXPECT_EQ(OnServer(kTurns)->best, 15);
    EXPECT_TRUE(services_->PendingBoards().empty());
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
    }

    // Someone else climbs higher; a screen reads the board from the server.
    const auto other =
        nlohmann::json::parse(server_->Post("/boards/players", {{"name", "<i>Riv</i>"}}).body);
    ASSERT_EQ(server_
                  ->Post("/boards/scores", {{"board", kSteps},
                                            {"player", other["player"].get<std::string>()},
                                            {"token", other["token"].get<std::string>()},
                                            {"score", "300"}})
                  .status,
              200);
    std::optional<engine::BoardView> view;
    services_->LoadBoard(kSteps, 10, [&](const engine::BoardView& v) { view = v; });
    EXPECT_FALSE(view.has_value());  // answered later, never inside the call
    ASSERT_TRUE(RunUntil([&] { return view.has_value(); }));
    EXPECT_FALSE(view->offline);
    ASSERT_EQ(view->top.size(), 2u);
    EXPECT_EQ(view->top[0].name,
              "<i>Riv</i>");  // as typed, for the screen to show as text
    EXPECT_EQ(view->top[0].score, 300);
    EXPECT_EQ(view->top[1].rank, 2);
    EXPECT_EQ(view->top[1].name, services_->PlayerName());
    EXPECT_EQ(view->top[1].score, 120);
    EXPECT_EQ(view->rank, 2);
    EXPECT_EQ(view->best, 120);
    EXPECT_EQ(view->players, 2);

    // A lower total never lowers the best; renaming shows on the board.
    log.Clear();
    engine::GameServices::Active().ReportScore(kSteps, 90, [](bool) {});
    std::optional<bool> renamed;
    services_->RenamePlayer("Hopper", [&](bool ok) { renamed = ok; });
    ASSERT_TRUE(
        RunUntil([&] { return renamed.has_value() && services_->PendingBoards().empty(); }));
    EXPECT_TRUE(*renamed);
    EXPECT_EQ(OnServer(kSteps)->best, 120);
    EXPECT_EQ(server_->Store().TopScores(kSteps, 5).at(1).name, "Hopper");
    EXPECT_EQ(Identity()["name"], "Hopper");
}

TEST_F(BoardsClientTest, WhileTheServerIsDownTheLocalCopyKeepsTheBestsAndSendsThemLater) {
    engine::LogCapture log;
    RankingMng::Auth();
    ASSERT_TRUE(RunUntil([&] { return log.Contains("result: Success"); }));
    RankingMng::ReportScore(50, 5);
    ASSERT_TRUE(RunUntil([&] { return log.Count("スコア報告は成功しました") == 2; }));

    // Down: the run still ends with its lines, the bests wait in the data folder.
    server_->Stop();
    log.Clear();
    RankingMng::ReportScore(80, 9);
    ASSERT_TRUE(RunUntil([&] { return log.Count("スコア報告は") >= 2; }));
    EXPECT_EQ(log.Count("スコア報告は失敗しました"), 2);
    EXPECT_TRUE(log.Contains("スコア 80 を次の Leaderboard に報告します。board.steps"));
    EXPECT_EQ(services_->PendingBoards(), (std::vector<std::string>{kSteps, kTurns}));
    engine::LeaderboardFile copy(dir_ / "leaderboards.json");
    EXPECT_EQ(copy.Find(kSteps)->best, 80);
    EXPECT_EQ(copy.Find(kTurns)->best, 9);
    EXPECT_EQ(OnServer(kSteps)->best, 50);

    // A screen still gets the board: the local copy, marked as such.
    std::optional<engine::BoardView> view;
    services_->LoadBoard(kSteps, 10, [&](const engine::BoardView& v) { view = v; });
    ASSERT_TRUE(RunUntil([&] { return view.has_value(); }));
    EXPECT_TRUE(view->offline);
    EXPECT_EQ(view->best, 80);
    EXPECT_EQ(view->rank, 1);  // as the server last said

    // Up again: the next report sends its own board's best and the other one's.
    server_ = StartServer();
    log.Clear();
    std::optional<bool> answered;
    engine::GameServices::Active().ReportScore(kTurns, 3, [&](bool ok) { answered = ok; });
    ASSERT_TRUE(
        RunUntil([&] { return answered.has_value() && services_->PendingBoards().empty(); }));
    EXPECT_TRUE(*answered);
    EXPECT_EQ(OnServer(kSteps)->best, 80);
    EXPECT_EQ(OnServer(kTurns)->best, 9);

    // Down again, and this time the sign-in of the next start sends them.
    server_->Stop();
    RankingMng::ReportScore(130, 12);
    ASSERT_TRUE(RunUntil([&] { return log.Count("スコア報告は失敗しました") == 2; }));
    host_.reset();
    engine::GameServices::SetActive(nullptr);
    server_ = StartServer();
    host_ = std::make_unique<engine::HeadlessHost>();
    services_ = dynamic_cast<engine::NetworkGameServices*>(&engine::GameServices::Active());
    ASSERT_NE(services_, nullptr);
    EXPECT_EQ(services_->PendingBoards().size(), 2u);  // kept across the restart
    log.Clear();
    RankingMng::Auth();
    ASSERT_TRUE(RunUntil([&] { return services_->PendingBoards().empty(); }));
    EXPECT_TRUE(log.Contains("result: Success"));
    EXPECT_EQ(OnServer(kSteps)->best, 130);
    EXPECT_EQ(OnServer(kTurns)->best, 12);
    EXPECT_EQ(servers_.front()->Store().CountScores(kSteps), 1);  // still one player
}

TEST_F(BoardsClientTest, WithoutNetworkTheRunEndsWithTheFailureLinesAndKeepsTheBests) {
    ASSERT_TRUE(engine::Device::ApplyOverride("internet", "none"));
    engine::LogCapture log;
    RankingMng::Auth();
    RankingMng::ReportScore(7, 1);
    ASSERT_TRUE(
        RunUntil([&] { return log.Count("スコア報告は") >= 2 && log.Contains("login: "); }));
    EXPECT_TRUE(log.Contains("result: NetworkError"));
    EXPECT_TRUE(log.Contains("login: False"));
    EXPECT_TRUE(log.Contains("Failed to authenticate"));
    EXPECT_EQ(log.Count("スコア報告は失敗しました"), 2);
    EXPECT_FALSE(services_->Registered());
    EXPECT_EQ(services_->PendingBoards().size(), 2u);
}

TEST_F(BoardsClientTest, AnIdentityTheServerNoLongerKnowsIsMadeAnewWithTheSameName) {
    engine::LogCapture log;
    RankingMng::Auth();
    ASSERT_TRUE(RunUntil([&] { return log.Contains("result: Success"); }));
    std::optional<bool> renamed;
    services_->RenamePlayer("Keeper", [&](bool ok) { renamed = ok; });
    ASSERT_TRUE(RunUntil([&] { return renamed.has_value(); }));
    RankingMng::ReportScore(40, 4);
    ASSERT_TRUE(RunUntil([&] { return log.Count("スコア報告は成功しました") == 2; }));
    const std::string before = Identity()["player"];

    // A token that no longer matches (the file was copied from elsewhere, the
    // server's data restored): the next report registers again and resends.
    auto identity = Identity();
    identity["token"] = std::string(64, '0');
    ASSERT_TRUE(engine::Files::WriteFileAtomic(dir_ / "board_player.json", identity.dump()));
    host_.reset();
    engine::GameServices::SetActive(nullptr);
    host_ = std::make_unique<engine::HeadlessHost>();
    services_ = dynamic_cast<engine::NetworkGameServices*>(&engine::GameServices::Active());
    ASSERT_NE(services_, nullptr);
    log.Clear();
    RankingMng::ReportScore(45, 4);
    ASSERT_TRUE(RunUntil(
        [&] { return log.Count("スコア報告は") >= 2 && services_->PendingBoards().empty(); }));
    EXPECT_EQ(log.Count("スコア報告は成功しました"), 2);
    EXPECT_NE(Identity()["player"], before);
    EXPECT_EQ(Identity()["name"], "Keeper");
    EXPECT_EQ(OnServer(kSteps)->best, 45);
    EXPECT_EQ(OnServer(kTurns)->best, 4);
}

}  // namespace
