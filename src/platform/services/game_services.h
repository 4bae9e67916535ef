// The game-services client: player sign-in, leaderboard score reports and the
// service's own leaderboard screen. Phones have a store's service for this;
// the desktop build has LocalGameServices, which signs in the local player and
// keeps every board in the data folder, so the same calls run everywhere.
// Answers always arrive later, on the main thread at the start of a frame, as a
// networked service's would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

    // The client the game talks to. If none was set, a LocalGameServices on the
    // data folder is made on first use.
    static GameServices& Active();
    // Whether a client has been set (or made by Active()).
    static bool HasActive();
    static void SetActive(std::unique_ptr<GameServices> services);
};

// One board as the local service keeps it.
struct LeaderboardEntry {
    std::int64_t best = 0;
    std::int64_t last = 0;
    int reports = 0;
};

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

    bool Initialized() const { return initialized_; }
    bool SignedIn() const { return signedIn_; }
    const GameServicesConfig& Config() const { return config_; }
    std::map<std::string, LeaderboardEntry> Boards() const;
    const std::filesystem::path& File() const { return file_; }

  private:
    void Load();
    bool Store() const;

    std::filesystem::path file_;
    GameServicesConfig config_;
    std::map<std::string, LeaderboardEntry> boards_;
    bool initialized_ = false;
    bool signedIn_ = false;
    bool debugLog_ = false;
    bool promptShown_ = false;
};

}  // namespace engine
