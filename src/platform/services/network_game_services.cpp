/*
 * Talks to the board server over HTTP and keeps a local copy of the boards for when it cannot be
 * reached. A report is recorded and saved first, then EnsurePlayer() obtains an identity and
 * SendBest() posts the board's best, not necessarily the score just made. `sent` in each entry
 * marks the best the server has dealt with, so SendPending() can find what is left after a sign-in
 * or a later report. waitingForPlayer_ and sending_ gather callers, so that one registration, and
 * one send per board, runs at a time.
 */
#include "platform/services/network_game_services.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/system/device.h"
#include "platform/system/http.h"
#include "platform/system/log.h"
#include "platform/system/main_thread_queue.h"

namespace engine {
namespace {

using Json = nlohmann::json;

constexpr double kTimeoutSeconds = 15.0;
// The largest count LoadBoard() asks the server for.
constexpr int kMaxCount = 100;

bool Online() {
    return Device::InternetReachability() != NetworkReachability::NotReachable;
}

// A broken, empty or non-object body becomes an empty object, so callers can look up fields
// without checking and find them absent.
Json ParseObject(const HttpResult& result) {
    Json json = Json::parse(result.body, nullptr, false);
    return json.is_object() ? json : Json::object();
}

std::optional<std::int64_t> OptionalInt(const Json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

std::string Text(const Json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Names come from other players through the server; what reaches the log or a
// label here cannot break a line or carry control characters.
std::string PrintableName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        // Bytes from 0x80 up pass, which keeps UTF-8 names whole; "A\nB" becomes "A?B".
        out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
    }
    return out;
}

// The server answered, and the answer says the request itself cannot count:
// sending it again would be refused again.
bool Refused(const HttpResult& result) {
    // Other failures, such as a 500 or a status of 0, leave the best pending for a later try.
    return result.status == 400 || result.status == 404;
}

}  // namespace

NetworkGameServices::NetworkGameServices(std::string serverUrl,
                                         const std::filesystem::path& dataDir)
    : server_(std::move(serverUrl)),
      boards_(dataDir / "leaderboards.json"),
      identityFile_(dataDir / "board_player.json") {
    // A final slash lets paths be appended directly, and makes the comparison with the stored
    // server treat "host" and "host/" as the same.
    if (!server_.empty() && server_.back() != '/')
        server_.push_back('/');
    if (auto stored = identityFile_.Read()) {
        // The name is kept even when the identity belongs to another server, so that
        // EnsurePlayer() can offer it when registering.
        name_ = stored->name;
        if (stored->server == server_) {
            identity_ = std::move(stored);
        } else {
            // Another server's player: this one has none of those bests yet.
            for (const auto& [id, entry] : boards_.Entries()) {
                // At() finds an existing key here and inserts nothing, so changing entries inside
                // this loop over the same map is valid.
                LeaderboardEntry& e = boards_.At(id);
                e.sent = -1;
                e.seen.reset();
            }
        }
    }
}

NetworkGameServices::~NetworkGameServices() = default;

void NetworkGameServices::Later(std::function<void()> task) {
    MainThreadQueue::Instance().Post(std::move(task));
}

void NetworkGameServices::Track(const std::shared_ptr<HttpCall>& call, Answer answer) {
    // The weak pointer expires with this object. An answer arriving afterwards is dropped before
    // it can touch a member, and the caller's callback does not run.
    std::weak_ptr<int> alive = alive_;
    auto guarded = [alive, answer = std::move(answer)](const HttpResult& result) {
        if (alive.lock())
            answer(result);
    };
    if (call == nullptr || call->Done()) {
        // A request that could not even start answers at once; the game hears
        // of it in a later frame all the same.
        const HttpResult result =
            call ? call->Result() : HttpResult{false, 0, {}, "no HTTP client"};
        Later([guarded, result] { guarded(result); });
        return;
    }
    call->OnDone(guarded);
}

static HttpOptions RequestOptions() {
    HttpOptions options;
    options.timeoutSeconds = kTimeoutSeconds;
    return options;
}

void NetworkGameServices::Post(const std::string& path, const HttpFormFields& fields,
                               Answer answer) {
    HttpClient* http = HttpClient::Instance();
    // Without a client the null call goes to Track(), which turns it into a failed result with
    // status 0.
    Track(http ? http->PostForm(server_ + path, fields, RequestOptions()) : nullptr,
          std::move(answer));
}

void NetworkGameServices::Get(const std::string& pathAndQuery, Answer answer) {
    HttpClient* http = HttpClient::Instance();
    Track(http ? http->Get(server_ + pathAndQuery, RequestOptions()) : nullptr, std::move(answer));
}

void NetworkGameServices::Initialize(const GameServicesConfig& config) {
    config_ = config;
    initialized_ = true;
}

// Ends in `finish` on each path: at once with an error when uninitialized or offline, after a
// check of the stored identity, or after a registration. The prompt flag is ignored.
void NetworkGameServices::Authenticate(bool, std::function<void(SignInStatus)> done) {
    // The caller hears of the sign-in first; after a success the bests still unsent go out.
    auto finish = [this, done](SignInStatus status) {
        if (debugLog_)
            Log(std::string("game services: sign-in ") + SignInStatusName(status));
        if (done)
            done(status);
        if (status == SignInStatus::Success)
            SendPending("");
    };
    if (!initialized_ || !Online()) {
        const SignInStatus status =
            !initialized_ ? SignInStatus::InternalError : SignInStatus::NetworkError;
        Later([finish, status] { finish(status); });
        return;
    }
    auto registerThen = [this, finish] {
        EnsurePlayer(
            [finish](bool ok) { finish(ok ? SignInStatus::Success : SignInStatus::NetworkError); });
    };
    if (!identity_) {
        registerThen();
        return;
    }
    Post("boards/players/check", {{"player", identity_->player}, {"token", identity_->token}},
         [this, finish, registerThen](const HttpResult& result) {
             if (result.ok) {
                 // Takes over a name that was changed on the server. The identity is tested again
                 // because another answer may have dropped it while this request was on its way.
                 const std::string name = PrintableName(Text(ParseObject(result), "name"));
                 if (identity_ && !name.empty() && name != identity_->name) {
                     identity_->name = name;
                     name_ = name;
                     identityFile_.Write(*identity_);
                 }
                 finish(SignInStatus::Success);
             } else if (result.status == 401) {
                 // Only a 401 costs the player the stored identity. With any other failure the
                 // token is kept and the next sign-in tries it again.
                 ForgetPlayer();
                 registerThen();
             } else {
                 finish(SignInStatus::NetworkError);
             }
         });
}

void NetworkGameServices::AuthenticateLocalUser(std::function<void(bool)> done) {
    // The desktop's own user is whoever runs the game; like a phone's account
    // layer, it reports whether the machine is online.
    const bool ok = Online();
    Later([done = std::move(done), ok] {
        if (done)
            done(ok);
    });
}

// Calls `then` at once, inside this call, when an identity exists; otherwise `then` waits for the
// registration's answer, which may be false.
void NetworkGameServices::EnsurePlayer(std::function<void(bool)> then) {
    if (identity_) {
        then(true);
        return;
    }
    // Queued before the registering_ test, so a caller arriving during a registration shares its
    // answer and does not create a second player.
    waitingForPlayer_.push_back(std::move(then));
    if (registering_)
        return;
    registering_ = true;
    HttpFormFields fields;
    // A name known from an earlier identity is sent along; the name in the answer is the one kept.
    if (!name_.empty())
        fields.push_back({"name", name_});
    Post("boards/players", fields, [this](const HttpResult& result) {
        registering_ = false;
        const Json answer = ParseObject(result);
        BoardIdentity identity{server_, Text(answer, "player"), Text(answer, "token"),
                               PrintableName(Text(answer, "name"))};
        // A success status is not enough: ParseObject() turns an unusable body into empty texts,
        // and those must not become the identity.
        const bool ok = result.ok && identity.Complete();
        if (ok) {
            identity_ = identity;
            name_ = identity.name;
            identityFile_.Write(identity);
            if (debugLog_)
                Log("game services: registered on the board server as " + name_);
        } else if (result.status != 0) {
            // Reached only when the server did answer; a status of 0 passes without a warning.
            LogWarning("Failed: the board server did not register the player (" +
                       std::to_string(result.status) + ")");
        }
        // The list is taken out before the callbacks run, because one of them may call
        // EnsurePlayer() again and add to waitingForPlayer_ during the loop. registering_ was
        // cleared above for the same reason.
        auto waiting = std::move(waitingForPlayer_);
        waitingForPlayer_.clear();
        for (auto& next : waiting) next(ok);
    });
}

void NetworkGameServices::ForgetPlayer() {
    // Saved for the next registration, since the identity holding it goes away below.
    if (identity_)
        name_ = identity_->name;
    // Only the copy in memory is dropped; the identity file keeps the old player until a
    // registration overwrites it.
    identity_.reset();
    for (const auto& [id, entry] : boards_.Entries()) {
        LeaderboardEntry& e = boards_.At(id);
        // The new player has no scores on the server. A best of 500 with `sent` 500 becomes
        // pending again at -1 and is sent under the new identity.
        e.sent = -1;
        // The rank belonged to the old player, while the list of top entries is still worth
        // showing offline.
        if (e.seen)
            e.seen->rank.reset();
    }
    boards_.Save();
    LogWarning("Failed: the board server no longer knows this player; registering anew");
}

// `done` tells whether the server took the best, not whether the score was kept: offline it hears
// false although the score is saved locally.
void NetworkGameServices::ReportScore(const std::string& boardId, std::int64_t score,
                                      std::function<void(bool)> done) {
    if (boardId.empty()) {
        Later([done = std::move(done)] {
            if (done)
                done(false);
        });
        return;
    }
    // The local copy first: a report made while the server is away is sent later.
    boards_.Record(boardId, score);
    boards_.Save();
    if (!Online()) {
        Later([done = std::move(done)] {
            if (done)
                done(false);
        });
        return;
    }
    EnsurePlayer([this, boardId, done = std::move(done)](bool ok) {
        if (!ok) {
            if (done)
                done(false);
            return;
        }
        // The reported board goes first with its callback; then the other boards left over from
        // earlier failures are sent, since an identity is now at hand.
        SendBest(boardId, done, true);
        SendPending(boardId);
    });
}

void NetworkGameServices::SendBest(const std::string& board, std::function<void(bool)> done,
                                   bool mayRegisterAgain) {
    // A key in sending_ means a request is on its way, even if its list is empty. Later callers
    // join it and get its answer: with 100 in flight and 150 just recorded, both hear the result
    // for 100, and the end of the answer handler then sends 150.
    auto inFlight = sending_.find(board);
    if (inFlight != sending_.end()) {
        if (done)
            inFlight->second.push_back(std::move(done));
        return;
    }
    if (!identity_) {
        if (done)
            Later([done] { done(false); });
        return;
    }
    std::vector<std::function<void(bool)>> first;
    if (done)
        first.push_back(std::move(done));
    sending_[board] = std::move(first);
    // Kept by value because the best may rise before the answer comes; `sent` must be raised to
    // what was posted, not to the newer best.
    const std::int64_t value = boards_.At(board).best;
    // Lets the answer handler tell a 401 for this identity from one for an identity replaced in
    // the meantime.
    const std::string sentAs = identity_->player;
    Post("boards/scores",
         {{"board", board},
          {"player", identity_->player},
          {"token", identity_->token},
          {"score", std::to_string(value)}},
         [this, board, value, sentAs, mayRegisterAgain](const HttpResult& result) {
             // The entry is removed first, so that a resend below starts a new request instead of
             // joining the finished one.
             auto waiting = std::move(sending_[board]);
             sending_.erase(board);
             LeaderboardEntry& entry = boards_.At(board);
             bool ok = false;
             if (result.ok) {
                 const Json answer = ParseObject(result);
                 entry.sent = std::max(entry.sent, value);
                 // A board never read before has no stored view yet, so an empty one is made to
                 // hold the standing.
                 if (!entry.seen)
                     entry.seen = BoardView{board, {}, {}, {}, 0, false};
                 entry.seen->rank = OptionalInt(answer, "rank");
                 entry.seen->best = OptionalInt(answer, "best");
                 // A missing player count keeps the old number, whereas a missing rank or best
                 // becomes absent.
                 entry.seen->players = OptionalInt(answer, "players").value_or(entry.seen->players);
                 boards_.Save();
                 ok = true;
             } else if (result.status == 401 && identity_ && identity_->player != sentAs) {
                 // Sent under an identity that another answer has replaced already.
                 SendBest(board, nullptr, false);
                 for (const auto& d : waiting) SendBest(board, d, false);
                 return;
             } else if (result.status == 401 && mayRegisterAgain) {
                 // Another board's 401 may have dropped the identity already; EnsurePlayer() then
                 // joins the registration that is running.
                 if (identity_)
                     ForgetPlayer();
                 EnsurePlayer([this, board, waiting](bool registered) {
                     if (!registered) {
                         for (const auto& d : waiting) d(false);
                         return;
                     }
                     SendBest(board, nullptr, false);
                     for (const auto& d : waiting) SendBest(board, d, false);
                 });
                 return;
             } else if (Refused(result)) {
                 // Not sent again: the server would refuse this best every time.
                 LogWarning("Failed: the board server refused " + std::to_string(value) + " for " +
                            board + ": " + Text(ParseObject(result), "error"));
                 // Counts the refused best as dealt with: after 900 is refused, `sent` is 900, and
                 // only a higher best such as 950 is pending again.
                 entry.sent = std::max(entry.sent, value);
                 boards_.Save();
             } else if (debugLog_) {
                 Log("game services: the board server cannot be reached; the best for " + board +
                     " is sent later");
             }
             // The callers are answered before the follow-up send. That one needs `ok`, so an
             // unreachable server is not tried again and again from here.
             for (const auto& d : waiting) d(ok);
             // A better score came in while this one was on its way.
             if (ok && boards_.At(board).Pending())
                 SendBest(board, nullptr, true);
         });
}

void NetworkGameServices::SendPending(const std::string& except) {
    if (!identity_)
        return;
    // PendingBoards() returns a separate list, so sending does not disturb the iteration.
    for (const std::string& board : PendingBoards()) {
        if (board != except)
            SendBest(board, nullptr, true);
    }
}

std::vector<std::string> NetworkGameServices::PendingBoards() const {
    std::vector<std::string> list;
    for (const auto& [id, entry] : boards_.Entries()) {
        if (entry.Pending())
            list.push_back(id);
    }
    return list;
}

// Builds the view from the board as last read and the player's own scores. A board this machine
// does not know gives an empty view with its id set.
BoardView NetworkGameServices::OfflineView(const std::string& board, int count) const {
    BoardView view;
    if (const LeaderboardEntry* entry = boards_.Find(board)) {
        if (entry->seen)
            view = *entry->seen;
        // The local best may be ahead of the server's: 300 seen and 450 scored here shows 450.
        // Without reports the entry's 0 is no real score and is left out.
        if (entry->reports > 0)
            view.best = std::max(view.best.value_or(entry->best), entry->best);
    }
    view.board = board;
    // `count` must not be negative, as it is converted to an unsigned size; LoadBoard() limits it
    // to 1 or more first.
    if (static_cast<int>(view.top.size()) > count)
        view.top.resize(static_cast<size_t>(count));
    view.offline = true;
    return view;
}

// Works in two requests when the player has an identity: the top entries, then the player's
// standing. `done` gets one view made from both, or an offline view if either fails.
void NetworkGameServices::LoadBoard(const std::string& boardId, int count,
                                    std::function<void(const BoardView&)> done) {
    count = std::clamp(count, 1, kMaxCount);
    if (!Online()) {
        const BoardView view = OfflineView(boardId, count);
        Later([done, view] {
            if (done)
                done(view);
        });
        return;
    }
    const std::string query =
        "boards/top?" +
        HttpClient::EncodeForm({{"board", boardId}, {"count", std::to_string(count)}});
    Get(query, [this, boardId, count, done](const HttpResult& result) {
        if (!result.ok) {
            if (done)
                done(OfflineView(boardId, count));
            return;
        }
        const Json answer = ParseObject(result);
        BoardView view;
        view.board = boardId;
        view.players = OptionalInt(answer, "players").value_or(0);
        if (auto entries = answer.find("entries"); entries != answer.end() && entries->is_array()) {
            for (const Json& row : *entries) {
                if (!row.is_object())
                    continue;
                view.top.push_back({OptionalInt(row, "rank").value_or(0),
                                    PrintableName(Text(row, "name")),
                                    OptionalInt(row, "score").value_or(0)});
            }
        }
        // Stores the server's view before the local best is merged in, so the saved copy holds
        // only what the server said; the caller's copy gets the higher of the two bests.
        auto finish = [this, boardId, done](BoardView v) {
            LeaderboardEntry& entry = boards_.At(boardId);
            entry.seen = v;
            entry.seen->offline = false;
            boards_.Save();
            // A best not yet taken by the server is still this player's best.
            if (entry.reports > 0)
                v.best = std::max(v.best.value_or(entry.best), entry.best);
            if (done)
                done(v);
        };
        // Reading a board does not register a player; without an identity the view simply has no
        // rank.
        if (!identity_) {
            finish(view);
            return;
        }
        Post("boards/rank", {{"board", boardId}, {"player", identity_->player}},
             [view, finish, this, boardId, count, done](const HttpResult& rank) mutable {
                 if (!rank.ok) {
                     // The top entries did arrive, so they and the player count replace the stored
                     // ones. Rank and best come from the local copy, the view stays marked
                     // offline, and nothing is saved.
                     BoardView offline = OfflineView(boardId, count);
                     offline.top = view.top;
                     offline.players = view.players;
                     if (done)
                         done(offline);
                     return;
                 }
                 const Json standing = ParseObject(rank);
                 view.rank = OptionalInt(standing, "rank");
                 view.best = OptionalInt(standing, "best");
                 finish(view);
             });
    });
}

std::string NetworkGameServices::PlayerName() const {
    // Without an identity this is the last known name, or empty if there was none.
    return identity_ ? identity_->name : name_;
}

void NetworkGameServices::RenamePlayer(const std::string& name, std::function<void(bool)> done) {
    if (!Online()) {
        Later([done] {
            if (done)
                done(false);
        });
        return;
    }
    EnsurePlayer([this, name, done](bool ok) {
        if (!ok || !identity_) {
            if (done)
                done(false);
            return;
        }
        Post("boards/players/name",
             {{"player", identity_->player}, {"token", identity_->token}, {"name", name}},
             [this, done](const HttpResult& result) {
                 // The name in the answer is the one kept, which may differ from the one asked
                 // for; an empty one counts as a failure.
                 const std::string taken = PrintableName(Text(ParseObject(result), "name"));
                 const bool renamed = result.ok && identity_ && !taken.empty();
                 if (renamed) {
                     identity_->name = taken;
                     name_ = taken;
                     identityFile_.Write(*identity_);
                 } else if (result.status == 401) {
                     // The rename is not repeated under a new identity: the caller hears false,
                     // and the next call that needs a player registers.
                     ForgetPlayer();
                 } else if (result.status == 400) {
                     LogWarning("Failed: the board server refused the name: " +
                                Text(ParseObject(result), "error"));
                 }
                 if (done)
                     done(renamed);
             });
    });
}

void NetworkGameServices::ShowLeaderboardUI() {
    Log("Leaderboards (" + server_ + "):");
    Get("boards", [this](const HttpResult& result) {
        const Json answer = ParseObject(result);
        auto listed = answer.find("boards");
        // A failed request and an answer without a proper list both fall back to the local copy.
        if (!result.ok || listed == answer.end() || !listed->is_array()) {
            Log("  the board server cannot be reached; the copy on this machine:");
            if (boards_.Entries().empty())
                Log("  no scores yet");
            for (const auto& [id, entry] : boards_.Entries()) {
                Log("  " + id + ": best " + std::to_string(entry.best) + ", last " +
                    std::to_string(entry.last));
            }
            return;
        }
        for (const Json& board : *listed) {
            const std::string id = Text(board, "board");
            if (id.empty())
                continue;
            // Each board is loaded by requests of its own, so the boards are logged in the order
            // their answers arrive. Loading also stores each board locally; one never played has 0
            // reports and so is never pending.
            LoadBoard(id, 10, [](const BoardView& view) {
                std::string line =
                    "  " + view.board + ": " + std::to_string(view.players) + " players";
                if (view.rank)
                    line += ", you are #" + std::to_string(*view.rank);
                if (view.best)
                    line += ", your best " + std::to_string(*view.best);
                Log(line);
                for (const BoardRow& row : view.top) {
                    Log("    " + std::to_string(row.rank) + ". " + row.name + " " +
                        std::to_string(row.score));
                }
            });
        }
    });
}

}  // namespace engine
