#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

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

    void Register(httplib::Server& server);

  private:
    void ListBoards(const httplib::Request& request, httplib::Response& response);
    void RegisterPlayer(const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& body);
    void CheckPlayer(const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& body);
    void RenamePlayer(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& body);
    void ReportScore(const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& body);
    void TopScores(const httplib::Request& request, httplib::Response& response);
    void PlayerRank(const httplib::Request& request, httplib::Response& response,
                    const httplib::ContentReader& body);

    // False (with the answer written) when the client is over its limit.
    bool Admit(const httplib::Request& request, httplib::Response& response);

    Store& store_;
    RateLimiter& limiter_;
    const HttpService& http_;
    std::function<int64_t()> clock_;
};

}  // namespace srv
