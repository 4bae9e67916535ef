/*
 * Answers game-services calls from one leaderboard file, with the player alone on each board.
 * Results are worked out during the call and the callback is then posted to the main-thread queue,
 * so it does not run inside the call that asked for it. Initialize() must come before
 * Authenticate(), which otherwise reports InternalError; a score report needs a connection and a
 * board id, but no sign-in.
 */
#include "platform/services/game_services.h"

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

bool Online() {
    return Device::InternetReachability() != NetworkReachability::NotReachable;
}

}  // namespace

const char* SignInStatusName(SignInStatus status) {
    switch (status) {
        case SignInStatus::Success:
            return "Success";
        case SignInStatus::Canceled:
            return "Canceled";
        case SignInStatus::NetworkError:
            return "NetworkError";
        case SignInStatus::InternalError:
            return "InternalError";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "InternalError";
}

bool GameServices::HasActive() {
    return ActiveSlot() != nullptr;
}

GameServices& GameServices::Active() {
    auto& slot = ActiveSlot();
    if (!slot)
        slot = std::make_unique<LocalGameServices>(Files::DataDir() / "leaderboards.json");
    return *slot;
}

void GameServices::SetActive(std::unique_ptr<GameServices> services) {
    // Destroys the previous service; a null pointer makes the next Active() create the local one
    // again.
    ActiveSlot() = std::move(services);
}

LocalGameServices::LocalGameServices(std::filesystem::path file) : file_(std::move(file)) {}

void LocalGameServices::Initialize(const GameServicesConfig& config) {
    config_ = config;
    initialized_ = true;
}

void LocalGameServices::Authenticate(bool allowPrompt, std::function<void(SignInStatus)> done) {
    // The local player needs no prompt; a networked service would show one
    // at most once per start, so remember that it was allowed.
    if (allowPrompt)
        promptShown_ = true;
    // Missing initialization is tested before the connection, so an uninitialized service that is
    // also offline reports InternalError.
    SignInStatus status = SignInStatus::Success;
    if (!initialized_) {
        status = SignInStatus::InternalError;
    } else if (!Online()) {
        status = SignInStatus::NetworkError;
    }
    // Set before the callback is posted, so SignedIn() is already right when `done` runs. A failed
    // attempt also clears an earlier sign-in.
    signedIn_ = status == SignInStatus::Success;
    if (debugLog_)
        Log(std::string("game services: sign-in ") + SignInStatusName(status));
    // Captures only the callback and the status, not `this`, so the task does not depend on the
    // service's lifetime.
    MainThreadQueue::Instance().Post([done = std::move(done), status] {
        if (done)
            done(status);
    });
}

void LocalGameServices::AuthenticateLocalUser(std::function<void(bool)> done) {
    const bool ok = Online();
    MainThreadQueue::Instance().Post([done = std::move(done), ok] {
        if (done)
            done(ok);
    });
}

void LocalGameServices::ReportScore(const std::string& boardId, std::int64_t score,
                                    std::function<void(bool)> done) {
    // Offline or without a board id nothing is recorded, not even in memory.
    bool ok = Online() && !boardId.empty();
    if (ok) {
        file_.Record(boardId, score);
        // When saving fails, `done` hears false but the score stays in memory and goes out with
        // the next save that works.
        ok = file_.Save();
    }
    MainThreadQueue::Instance().Post([done = std::move(done), ok] {
        if (done)
            done(ok);
    });
}

void LocalGameServices::ShowLeaderboardUI() {
    Log("Leaderboards (" + file_.Path().string() + "):");
    if (file_.Entries().empty())
        Log("  no scores yet");
    for (const auto& [id, entry] : file_.Entries()) {
        Log("  " + id + ": best " + std::to_string(entry.best) + ", last " +
            std::to_string(entry.last));
    }
}

void LocalGameServices::LoadBoard(const std::string& boardId, int count,
                                  std::function<void(const BoardView&)> done) {
    BoardView view;
    view.board = boardId;
    view.offline = true;
    // An entry without reports holds a default best of 0 that nobody scored, so it is shown as an
    // empty board.
    if (const LeaderboardEntry* entry = file_.Find(boardId); entry && entry->reports > 0) {
        view.best = entry->best;
        view.rank = 1;
        view.players = 1;
        // A count of 0 or less leaves the list empty while rank and best are still given.
        if (count > 0)
            view.top.push_back({1, "", entry->best});
    }
    MainThreadQueue::Instance().Post([done = std::move(done), view] {
        if (done)
            done(view);
    });
}

void LocalGameServices::RenamePlayer(const std::string&, std::function<void(bool)> done) {
    MainThreadQueue::Instance().Post([done = std::move(done)] {
        if (done)
            done(false);
    });
}

}  // namespace engine
