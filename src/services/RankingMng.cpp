#include "services/RankingMng.h"

#include "platform/services/game_services.h"
#include "platform/system/config.h"
#include "platform/system/log.h"
#include "services/LeaderboardScreen.h"
#include "services/NameEntry.h"

namespace {

void ReportOne(const std::string& board, std::int64_t score) {
    engine::GameServices::Active().ReportScore(board, score, [](bool ok) {
        engine::Log(ok ? "スコア報告は成功しました" : "スコア報告は失敗しました");
    });
}

}  // namespace

std::string RankingMng::StepBoardId() {
    return engine::Config::GetString("Leaderboard.TotalSteps");
}

std::string RankingMng::TurnBoardId() {
    return engine::Config::GetString("Leaderboard.TotalTurns");
}

void RankingMng::Auth() {
    engine::Log("Start GameCenter Auth");

    engine::GameServicesConfig config;
    config.enableSavedGames = true;
    config.requestEmail = true;
    config.requestServerAuthCode = true;
    config.forceRefreshServerAuthCode = false;
    config.requestIdToken = true;
    engine::GameServices& services = engine::GameServices::Active();
    services.Initialize(config);
    services.SetDebugLog(true);

    services.Authenticate(true, [](engine::SignInStatus status) {
        engine::Log(std::string("result: ") + engine::SignInStatusName(status));
    });
    // The local user is signed in alongside, without waiting for the answer above.
    services.AuthenticateLocalUser([](bool ok) {
        engine::Log(std::string("login: ") + (ok ? "True" : "False"));
        engine::Log(ok ? "Authenticated, checking achievements" : "Failed to authenticate");
    });
}

void RankingMng::ReportScore(std::int64_t step, std::int64_t turn) {
    const std::string stepBoard = StepBoardId();
    const std::string turnBoard = TurnBoardId();
    engine::Log("スコア " + std::to_string(step) + " を次の Leaderboard に報告します。" +
                stepBoard);
    engine::Log("スコア " + std::to_string(turn) + " を次の Leaderboard に報告します。" +
                turnBoard);
    ReportOne(stepBoard, step);
    ReportOne(turnBoard, turn);
}

engine::HookList<const std::string&> RankingMng::nameChanged;

// The game draws its own board screen; the services layer's own screen call
// (which only lists the boards in the log on the desktop) is not made.
void RankingMng::ShowLeaderboardUI() {
    LeaderboardScreen::Open();
}

void RankingMng::ShowNameEntry() {
    NameEntry::Open();
}

bool RankingMng::ScreenOpen() {
    return LeaderboardScreen::HoldsBackKey() || NameEntry::HoldsBackKey();
}

std::string RankingMng::PlayerName() {
    return engine::GameServices::Active().PlayerName();
}
