// The game-services client: player sign-in, leaderboard score reports, the
// service's own leaderboard screen and a board read for the game's own screen.
// Phones have a store's service for this; the desktop build talks to the
// maker's board server (NetworkGameServices, network_game_services.h), or,
// without one, keeps every board in the data folder (LocalGameServices), so the
// same calls run everywhere.
// Answers always arrive later, on the main thread at the start of a frame, as a
// networked service's would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/board_view.h"
#include "platform/services/leaderboard_file.h"

namespace engine {

enum class SignInStatus { Success, Canceled, NetworkError, InternalError };
const char* SignInStatusName(SignInStatus status);

struct GameServicesConfig {
    bool enableSavedGames = false;
    bool requestEmail = false;
    bool requestServerAuthCode = false;
    bool forceRefreshServerAuthCode = false;
    bool requestIdToken = false;
};

class GameServices {
  public:
    virtual ~GameServices() = default;

    virtual void Initialize(const GameServicesConfig& config) = 0;
    virtual void SetDebugLog(bool on) = 0;
    // Signs the player in to the service; `allowPrompt` lets it show its
    // sign-in prompt (once).
    virtual void Authenticate(bool allowPrompt, std::function<void(SignInStatus)> done) = 0;
    // Signs in the platform's local user (the social layer's own account).
    virtual void AuthenticateLocalUser(std::function<void(bool)> done) = 0;
    virtual void ReportScore(const std::string& boardId, std::int64_t score,
                             std::function<void(bool)> done) = 0;
    virtual void ShowLeaderboardUI() = 0;
    // Reads the top `count` entries of a board with this player's rank and best,
    // for a leaderboard screen. Answers once, later, on the main thread.
    virtual void LoadBoard(const std::string& boardId, int count,
                           std::function<void(const BoardView&)> done) = 0;
    // The name the player is listed under; empty while the service gave none.
    virtual std::string PlayerName() const = 0;
    // Changes that name; answers whether the service took it.
    virtual void RenamePlayer(const std::string& name, std::function<void(bool)> done) = 0;

    // The client the game talks to. If none was set, a LocalGameServices on the
    // data folder is made on first use.
    static GameServices& Active();
    // Whether a client has been set (or made by Active()).
    static bool HasActive();
    static void SetActive(std::unique_ptr<GameServices> services);
};

// Keeps every board on this machine, for a build without a board server and
// for tests. The player is the only one on each board.
class LocalGameServices : public GameServices {
  public:
    // Boards are kept in `file` (JSON, rewritten atomically on every report).
    explicit LocalGameServices(std::filesystem::path file);

    void Initialize(const GameServicesConfig& config) override;
    void SetDebugLog(bool on) override { debugLog_ = on; }
    void Authenticate(bool allowPrompt, std::function<void(SignInStatus)> done) override;
    void AuthenticateLocalUser(std::function<void(bool)> done) override;
    void ReportScore(const std::string& boardId, std::int64_t score,
                     std::function<void(bool)> done) override;
    // The desktop has no service screen of its own: it logs every board.
    void ShowLeaderboardUI() override;
    // The local copy: the player's best and rank 1 of the players on this machine.
    void LoadBoard(const std::string& boardId, int count,
                   std::function<void(const BoardView&)> done) override;
    // The local player has no listed name; renaming is for a board server.
    std::string PlayerName() const override { return ""; }
    void RenamePlayer(const std::string& name, std::function<void(bool)> done) override;

    bool Initialized() const { return initialized_; }
    bool SignedIn() const { return signedIn_; }
    const GameServicesConfig& Config() const { return config_; }
    std::map<std::string, LeaderboardEntry> Boards() const { return file_.Entries(); }
    const std::filesystem::path& File() const { return file_.Path(); }

  private:
    LeaderboardFile file_;
    GameServicesConfig config_;
    bool initialized_ = false;
    bool signedIn_ = false;
    bool debugLog_ = false;
    bool promptShown_ = false;
};

}  // namespace engine
