// Game services on the maker's board server (the /boards paths of
// tarnhill-server): the player registers on first use and gets an ID, a secret
// token and a listed name; every report goes to the server, which keeps one
// best per player and board; a board is read with its top entries and this
// player's rank.
//
// The boards are also kept in the data folder (leaderboard_file.h). While the
// server cannot be reached, reports still land there and are answered as
// failed; the bests the server has not taken yet go out at the next report or
// sign-in, and a board read answers from that copy, marked offline.
//
// Requests go through the engine's HttpClient; every answer arrives later on
// the main thread, like a phone service's.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/board_identity.h"
#include "platform/services/game_services.h"
#include "platform/services/leaderboard_file.h"

namespace engine {

class HttpCall;
struct HttpResult;
using HttpFormFields = std::vector<std::pair<std::string, std::string>>;

class NetworkGameServices : public GameServices {
  public:
    // `serverUrl` is the board server's address (the /boards paths are under
    // it); `dataDir` holds leaderboards.json and board_player.json.
    NetworkGameServices(std::string serverUrl, const std::filesystem::path& dataDir);
    ~NetworkGameServices() override;
    NetworkGameServices(const NetworkGameServices&) = delete;
    NetworkGameServices& operator=(const NetworkGameServices&) = delete;

    void Initialize(const GameServicesConfig& config) override;
    void SetDebugLog(bool on) override { debugLog_ = on; }
    // Registers the player on first use, else checks the stored identity with
    // the server; then sends the bests it has not taken yet.
    void Authenticate(bool allowPrompt, std::function<void(SignInStatus)> done) override;
    void AuthenticateLocalUser(std::function<void(bool)> done) override;
    void ReportScore(const std::string& boardId, std::int64_t score,
                     std::function<void(bool)> done) override;
    // The desktop has no service screen of its own: it logs every board the
    // server lists, or the local copy while the server cannot be reached.
    void ShowLeaderboardUI() override;
    void LoadBoard(const std::string& boardId, int count,
                   std::function<void(const BoardView&)> done) override;
    std::string PlayerName() const override;
    void RenamePlayer(const std::string& name, std::function<void(bool)> done) override;

    const std::string& ServerUrl() const { return server_; }
    bool Registered() const { return identity_.has_value(); }
    const LeaderboardFile& OfflineCopy() const { return boards_; }
    // Boards whose best the server has not taken yet.
    std::vector<std::string> PendingBoards() const;

  private:
    using Answer = std::function<void(const HttpResult&)>;
    void Post(const std::string& path, const HttpFormFields& fields, Answer answer);
    void Get(const std::string& pathAndQuery, Answer answer);
    // Hands the call's answer to `answer` on the main thread, in a later frame,
    // unless this object has gone by then.
    void Track(const std::shared_ptr<HttpCall>& call, Answer answer);

    // Calls `then(true)` once the player has an identity (registering first
    // when needed), `then(false)` when the server could not register them.
    void EnsurePlayer(std::function<void(bool)> then);
    // The server no longer knows this identity: drop it, keep the name, and
    // count every best as unsent, so a new registration takes them all.
    void ForgetPlayer();
    // Sends the board's best; `done` (may be empty) gets whether it was taken.
    void SendBest(const std::string& board, std::function<void(bool)> done, bool mayRegisterAgain);
    void SendPending(const std::string& except);
    BoardView OfflineView(const std::string& board, int count) const;
    void Later(std::function<void()> task);

    std::string server_;
    LeaderboardFile boards_;
    BoardIdentityFile identityFile_;
    std::optional<BoardIdentity> identity_;
    std::string name_;  // the listed name, kept when the identity has to be made anew
    GameServicesConfig config_;
    bool initialized_ = false;
    bool debugLog_ = false;
    bool registering_ = false;
    std::vector<std::function<void(bool)>> waitingForPlayer_;
    // Boards with a report in flight, and who waits for its answer.
    std::map<std::string, std::vector<std::function<void(bool)>>> sending_;
    // Answers that arrive after this object went are dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace engine
