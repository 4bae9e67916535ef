#pragma once

#include <cstdint>

#include <functional>
#include <string>
#include "server/http/http_message.h"

namespace srv {

class HttpService;
class RateLimiter;
class Store;

// The leaderboards under /boards: players register once and get an ID with a
// secret token, report scores to the boards the operator listed, and read a
// board's top entries and their own rank. Every answer is JSON; names are only
// ever text in it. Every request counts against the client's board limit.
class BoardService {
  public:
    BoardService(Store& store, RateLimiter& limiter, const HttpService& http,
                 std::function<int64_t()> clock);

    void Register(http::Router& router);

  private:
    void ListBoards(const http::Request& request, http::Response& response);
    void RegisterPlayer(const http::Request& request, http::Response& response);
    void CheckPlayer(const http::Request& request, http::Response& response);
    void RenamePlayer(const http::Request& request, http::Response& response);
    void ReportScore(const http::Request& request, http::Response& response);
    void TopScores(const http::Request& request, http::Response& response);
    void PlayerRank(const http::Request& request, http::Response& response);

    // False (with the answer written) when the client is over its limit.
    bool Admit(const http::Request& request, http::Response& response);

    Store& store_;
    RateLimiter& limiter_;
    const HttpService& http_;
    std::function<int64_t()> clock_;
};

}  // namespace srv
