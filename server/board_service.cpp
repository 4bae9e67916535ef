#include "server/board_service.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "server/board_rules.h"
#include "server/http_service.h"
#include "server/rate_limiter.h"
#include "server/server_log.h"
#include "server/store.h"

namespace srv {
namespace {

using Json = nlohmann::json;
using Fields = std::map<std::string, std::string>;

void Reply(http::Response& response, int status, const Json& body) {
    response.AddHeader("Cache-Control", "no-store");
    // A name is text inside JSON; no browser may take the answer for a page.
    response.AddHeader("X-Content-Type-Options", "nosniff");
    response.Set(status, body.dump(-1, ' ', false, Json::error_handler_t::replace),
                 "application/json; charset=utf-8");
}

void Refuse(http::Response& response, int status, const std::string& reason) {
    Reply(response, status, Json{{"error", reason}});
    response.AddLogNote("refused=\"" + reason + "\"");
}

std::optional<std::string> Field(const Fields& fields, const char* name) {
    auto it = fields.find(name);
    if (it == fields.end()) {
        return std::nullopt;
    }
    return it->second;
}

// The request's form, or a 400 answered and nothing.
std::optional<Fields> FormOrRefuse(const http::Request& request, http::Response& response) {
    auto fields = ReadForm(request);
    if (!fields) {
        Refuse(response, 400, "malformed form");
    }
    return fields;
}

// A board ID of the right form is noted in the access log; any other is
// refused with the reason.
bool AcceptBoardId(const std::string& boardId, http::Response& response) {
    if (std::string problem = BoardIdProblem(boardId); !problem.empty()) {
        Refuse(response, 400, problem);
        return false;
    }
    response.AddLogNote("board=" + boardId);
    return true;
}

// The same answer for an unknown player and a wrong token, so that trying IDs
// tells nobody which exist.
constexpr const char* kNotYou = "unknown player or wrong token";

}  // namespace

BoardService::BoardService(Store& store, RateLimiter& limiter, const HttpService& http,
                           std::function<int64_t()> clock)
    : store_(store), limiter_(limiter), http_(http), clock_(std::move(clock)) {}

bool BoardService::Admit(const http::Request& request, http::Response& response) {
    const std::string client = http_.LimiterKey(http_.ClientAddress(request));
    if (limiter_.Allow(client)) {
        return true;
    }
    const int wait = limiter_.RetryAfterSeconds(client, RateLimiter::Clock::now());
    response.AddHeader("Retry-After", std::to_string(std::max(wait, 1)));
    Refuse(response, 429, "too many requests, try again later");
    return false;
}

void BoardService::Register(http::Router& router) {
    // Every handler is admitted by the limiter first and turns a database failure
    // into a 500 that names no detail.
    using Method = void (BoardService::*)(const http::Request&, http::Response&);
    auto guarded = [this](Method handler) {
        return [this, handler](const http::Request& request, http::Response& response) {
            try {
                if (Admit(request, response)) {
                    (this->*handler)(request, response);
                }
            } catch (const StoreError& e) {
                LogError(std::string("database: ") + e.what());
                response = http::Response();
                Refuse(response, 500, "server failure");
            }
        };
    };
    router.Get("/boards", guarded(&BoardService::ListBoards));
    router.Get("/boards/top", guarded(&BoardService::TopScores));
    router.Post("/boards/players", guarded(&BoardService::RegisterPlayer));
    router.Post("/boards/players/check", guarded(&BoardService::CheckPlayer));
    router.Post("/boards/players/name", guarded(&BoardService::RenamePlayer));
    router.Post("/boards/scores", guarded(&BoardService::ReportScore));
    router.Post("/boards/rank", guarded(&BoardService::PlayerRank));
}

void BoardService::ListBoards(const http::Request&, http::Response& response) {
    Json boards = Json::array();
    for (const BoardRecord& board : store_.Boards()) {
        boards.push_back({{"board", board.id}, {"title", board.title}, {"max", board.maxScore}});
    }
    Reply(response, 200, Json{{"boards", boards}});
}

void BoardService::RegisterPlayer(const http::Request& request, http::Response& response) {
    auto fields = FormOrRefuse(request, response);
    if (!fields) {
        return;
    }
    PlayerRecord player;
    if (auto name = Field(*fields, "name"); name && !name->empty()) {
        if (std::string problem = PlayerNameProblem(*name); !problem.empty()) {
            Refuse(response, 400, problem);
            return;
        }
        player.name = *name;
    } else {
        player.name = NewPlayerName();
    }
    const std::string token = NewPlayerToken();
    player.tokenHash = HashToken(token);
    player.createdAt = clock_();
    // 128 random bits do not collide in practice; a second draw covers the
    // impossible rather than answering with someone else's ID.
    for (int attempt = 0; attempt < 2; ++attempt) {
        player.id = NewPlayerId();
        if (store_.AddPlayer(player)) {
            response.AddLogNote("result=registered");
            Reply(response, 200,
                  Json{{"player", player.id}, {"token", token}, {"name", player.name}});
            return;
        }
    }
    Refuse(response, 500, "server failure");
}

// The player named by the form's "player" and "token", or null with the answer
// written.
static std::optional<PlayerRecord> Authenticate(Store& store, const Fields& fields,
                                                http::Response& response) {
    const auto id = Field(fields, "player");
    const auto token = Field(fields, "token");
    if (!id || !token) {
        Refuse(response, 400, "missing player or token");
        return std::nullopt;
    }
    std::optional<PlayerRecord> player;
    if (IsPlayerId(*id) && IsPlayerToken(*token)) {
        player = store.Player(*id);
    }
    if (!player || !SameHash(player->tokenHash, HashToken(*token))) {
        Refuse(response, 401, kNotYou);
        return std::nullopt;
    }
    return player;
}

// A form from a signed-in player: the fields and the player they name, or
// null with the answer (a bad form, a missing or wrong token) written.
struct SignedInForm {
    Fields fields;
    PlayerRecord player;
};
static std::optional<SignedInForm> SignedIn(Store& store, const http::Request& request,
                                            http::Response& response) {
    auto fields = FormOrRefuse(request, response);
    if (!fields) {
        return std::nullopt;
    }
    auto player = Authenticate(store, *fields, response);
    if (!player) {
        return std::nullopt;
    }
    return SignedInForm{std::move(*fields), std::move(*player)};
}

void BoardService::CheckPlayer(const http::Request& request, http::Response& response) {
    auto form = SignedIn(store_, request, response);
    if (!form) {
        return;
    }
    Reply(response, 200, Json{{"name", form->player.name}});
}

void BoardService::RenamePlayer(const http::Request& request, http::Response& response) {
    auto form = SignedIn(store_, request, response);
    if (!form) {
        return;
    }
    const std::string name = Field(form->fields, "name").value_or("");
    if (std::string problem = PlayerNameProblem(name); !problem.empty()) {
        Refuse(response, 400, problem);
        return;
    }
    store_.RenamePlayer(form->player.id, name);
    response.AddLogNote("result=renamed");
    Reply(response, 200, Json{{"name", name}});
}

void BoardService::ReportScore(const http::Request& request, http::Response& response) {
    auto fields = FormOrRefuse(request, response);
    if (!fields) {
        return;
    }
    const std::string boardId = Field(*fields, "board").value_or("");
    if (!AcceptBoardId(boardId, response)) {
        return;
    }
    auto player = Authenticate(store_, *fields, response);
    if (!player) {
        return;
    }
    auto board = store_.Board(boardId);
    if (!board) {
        Refuse(response, 404, "no such board");
        return;
    }
    int64_t score = 0;
    if (!ParseScore(Field(*fields, "score").value_or(""), board->maxScore, &score)) {
        Refuse(response, 400,
               "the score must be a whole number from 0 to " + std::to_string(board->maxScore));
        return;
    }
    const ScoreOutcome outcome = store_.ReportScore(board->id, player->id, score, clock_());
    const auto standing = store_.Standing(board->id, player->id);
    response.AddLogNote(outcome.improved ? "result=improved" : "result=kept");
    Reply(response, 200,
          Json{{"board", board->id},
               {"best", outcome.best},
               {"improved", outcome.improved},
               {"rank", standing ? Json(standing->rank) : Json()},
               {"players", store_.CountScores(board->id)}});
}

void BoardService::TopScores(const http::Request& request, http::Response& response) {
    const std::string boardId = request.Param("board").value_or("");
    if (!AcceptBoardId(boardId, response)) {
        return;
    }
    int count = kDefaultTopCount;
    if (const auto asked = request.Param("count")) {
        int64_t parsed = 0;
        if (!ParseScore(*asked, kMaxTopCount, &parsed) || parsed < 1) {
            Refuse(response, 400,
                   "count is a whole number from 1 to " + std::to_string(kMaxTopCount));
            return;
        }
        count = static_cast<int>(parsed);
    }
    auto board = store_.Board(boardId);
    if (!board) {
        Refuse(response, 404, "no such board");
        return;
    }
    Json entries = Json::array();
    for (const BoardEntry& entry : store_.TopScores(board->id, count)) {
        entries.push_back({{"rank", entry.rank}, {"name", entry.name}, {"score", entry.score}});
    }
    Reply(response, 200,
          Json{{"board", board->id},
               {"title", board->title},
               {"players", store_.CountScores(board->id)},
               {"entries", entries}});
}

void BoardService::PlayerRank(const http::Request& request, http::Response& response) {
    auto fields = FormOrRefuse(request, response);
    if (!fields) {
        return;
    }
    const std::string boardId = Field(*fields, "board").value_or("");
    if (!AcceptBoardId(boardId, response)) {
        return;
    }
    const std::string playerId = Field(*fields, "player").value_or("");
    if (!IsPlayerId(playerId)) {
        Refuse(response, 400, "missing or malformed player");
        return;
    }
    auto board = store_.Board(boardId);
    if (!board) {
        Refuse(response, 404, "no such board");
        return;
    }
    // A player with no score on the board has no rank yet; that is an answer,
    // not an error.
    const auto standing = store_.Standing(board->id, playerId);
    Reply(response, 200,
          Json{{"board", board->id},
               {"rank", standing ? Json(standing->rank) : Json()},
               {"best", standing ? Json(standing->best) : Json()},
               {"players", store_.CountScores(board->id)}});
}

}  // namespace srv
