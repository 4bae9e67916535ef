#include "platform/services/game_services.h"

#include <nlohmann/json.hpp>

#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/log.h"
#include "platform/system/main_thread_queue.h"

namespace engine {
namespace {

std::unique_ptr<GameServices>& ActiveSlot() {
    static std::unique_ptr<GameServices> active;
    return active;
}

bool Online() { return Device::InternetReachability() != NetworkReachability::NotReachable; }

}  // namespace

const char* SignInStatusName(SignInStatus status) {
    switch (status) {
        case SignInStatus::Success: return "Success";
        case SignInStatus::Canceled: return "Canceled";
        case SignInStatus::NetworkError: return "NetworkError";
        case SignInStatus::InternalError: return "InternalError";
    }
    return "InternalError";
}

bool GameServices::HasActive() {
    return ActiveSlot() != nullptr;
}

GameServices& GameServices::Active() {
    auto& slot = ActiveSlot();
    if (!slot) slot = std::make_unique<LocalGameServices>(Files::DataDir() / "leaderboards.json");
    return *slot;
}

void GameServices::SetActive(std::unique_ptr<GameServices> services) {
    ActiveSlot() = std::move(services);
}

LocalGameServices::LocalGameServices(std::filesystem::path file) : file_(std::move(file)) {
    Load();
}

void LocalGameServices::Initialize(const GameServicesConfig& config) {
    config_ = config;
    initialized_ = true;
}

void LocalGameServices::Authenticate(bool allowPrompt,
                                     std::function<void(SignInStatus)> done) {
    // The local player needs no prompt; a networked service would show one
    // at most once per start, so remember that it was allowed.
    if (allowPrompt) promptShown_ = true;
    SignInStatus status = SignInStatus::Success;
    if (!initialized_) {
        status = SignInStatus::InternalError;
    } else if (!Online()) {
        status = SignInStatus::NetworkError;
    }
    signedIn_ = status == SignInStatus::Success;
    if (debugLog_) Log(std::string("game services: sign-in ") + SignInStatusName(status));
    MainThreadQueue::Instance().Post([done = std::move(done), status] {
        if (done) done(status);
    });
}

void LocalGameServices::AuthenticateLocalUser(std::function<void(bool)> done) {
    const bool ok = Online();
    MainThreadQueue::Instance().Post([done = std::move(done), ok] {
        if (done) done(ok);
    });
}

void LocalGameServices::ReportScore(const std::string& boardId, std::int64_t score,
                                    std::function<void(bool)> done) {
    bool ok = Online() && !boardId.empty();
    if (ok) {
        LeaderboardEntry& entry = boards_[boardId];
        entry.last = score;
        if (entry.reports == 0 || score > entry.best) entry.best = score;
        ++entry.reports;
        ok = Store();
    }
    MainThreadQueue::Instance().Post([done = std::move(done), ok] {
        if (done) done(ok);
    });
}

void LocalGameServices::ShowLeaderboardUI() {
    Log("Leaderboards (" + file_.string() + "):");
    if (boards_.empty()) Log("  no scores yet");
    for (const auto& [id, entry] : boards_) {
        Log("  " + id + ": best " + std::to_string(entry.best) + ", last " +
            std::to_string(entry.last));
    }
}

std::map<std::string, LeaderboardEntry> LocalGameServices::Boards() const { return boards_; }

void LocalGameServices::Load() {
    std::string text;
    if (!Files::ReadFile(file_, text)) return;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        LogWarning("Failed: leaderboard file " + file_.string() + " is unreadable; starting empty");
        return;
    }
    for (const auto& [id, value] : json.items()) {
        if (!value.is_object()) continue;
        LeaderboardEntry entry;
        entry.best = value.value("best", std::int64_t{0});
        entry.last = value.value("last", std::int64_t{0});
        entry.reports = value.value("reports", 0);
        boards_[id] = entry;
    }
}

bool LocalGameServices::Store() const {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [id, entry] : boards_) {
        json[id] = {{"best", entry.best}, {"last", entry.last}, {"reports", entry.reports}};
    }
    if (file_.has_parent_path()) Files::EnsureDirectory(file_.parent_path());
    if (!Files::WriteFileAtomic(file_, json.dump(2) + "\n")) {
        LogError("Failed: cannot write " + file_.string());
        return false;
    }
    return true;
}

}  // namespace engine
