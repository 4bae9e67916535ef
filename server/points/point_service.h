// The point service's answers: the game's requests on
// "mysql/post_zelvodata_v2.php", the portal pages the game shows in its web
// view, and the sign-in pages served under the sign-in host. Handlers keep
// nothing between requests beyond the rate limiters, so any number of
// instances can serve one database.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <semaphore>
#include <string>

#include "server/http/http_message.h"
#include "server/points/credentials.h"
#include "server/points/point_store.h"

namespace srv {
class PageLibrary;
class RateLimiter;
}  // namespace srv

namespace srv::points {

struct PointServiceSettings {
    // The portal's address as the game has it, ending in "/".
    std::string publicUrl = "http://127.0.0.1:8091/";
    // The host (and port) of the sign-in pages; the game lets the portal show
    // pages whose address holds this host followed by "/ap/".
    std::string signInHost = "localhost:8091";
    // The scheme the game's web view turns into messages.
    std::string messageScheme = "tarnhill";
    // The service day starts at midnight of this offset from UTC (Japan's by
    // default), so daily missions turn over at the players' midnight.
    int64_t dayOffsetSeconds = 9 * 3600;
    // How long the one-time code between the sign-in page and the portal holds.
    int64_t grantSeconds = 300;
    PasswordCost passwordCost = PasswordCost::Interactive();
    std::function<int64_t()> clock;  // Unix seconds; the system clock when empty
};

class PointService {
  public:
    PointService(PointStore& store, const PageLibrary& pages, RateLimiter& gameLimiter,
                 RateLimiter& signInLimiter, PointServiceSettings settings);

    void Register(http::Router& router);

  private:
    // The game's requests.
    void GameData(const http::Request& request, http::Response& response);
    std::string Answer(const GameRequest& game, const GameLookup& found, http::Response& response);

    // The portal.
    void LoginCheck(const http::Request& request, http::Response& response);
    void LoginComplete(const http::Request& request, http::Response& response);
    void MissionPage(const http::Request& request, http::Response& response);
    void PointPage(const http::Request& request, http::Response& response);
    void AppsPage(const http::Request& request, http::Response& response);
    void AccountPage(const http::Request& request, http::Response& response);
    void Collect(const http::Request& request, http::Response& response);
    void Logout(const http::Request& request, http::Response& response);
    void MissionGet(const http::Request& request, http::Response& response);

    // The sign-in host.
    void SignInForm(const http::Request& request, http::Response& response);
    void SignIn(const http::Request& request, http::Response& response);
    void RegisterForm(const http::Request& request, http::Response& response);
    void RegisterAccount(const http::Request& request, http::Response& response);

    struct Session {
        PointApp app;
        std::string player;
        std::string token;
    };
    // The app named by AppSecret (query or form); answers an error page when
    // it is unknown.
    std::optional<PointApp> AppFor(const std::string& secret, http::Response& response);
    // The signed-in player of a portal page (by its session cookie); without
    // one the answer becomes the sign-in invitation.
    std::optional<Session> SessionFor(const http::Request& request, const std::string& secret,
                                      http::Response& response);
    bool Limited(RateLimiter& limiter, const http::Request& request, http::Response& response,
                 bool page);

    void Page(http::Response& response, int status, const std::string& title,
              const std::string& content, const std::string& menuSecret);
    void ErrorPage(http::Response& response, int status, const std::string& heading,
                   const std::string& text);
    void Invitation(http::Response& response, const PointApp& app, const std::string& secret,
                    bool caution);
    void SignInPage(http::Response& response, int status, const std::string& secret,
                    const std::string& login, const std::string& problem, bool registering);
    void FinishSignIn(http::Response& response, const PointPlayer& player,
                      const std::string& secret, const PointApp& app);
    std::string Render(const std::string& key, std::map<std::string, std::string> values) const;
    std::string Message(const std::string& path, const std::string& query = "") const;
    std::string SignInUrl(const std::string& secret, bool registering) const;
    std::string SessionCookie(const std::string& value, bool clear) const;

    int64_t Now() const;
    std::string Today() const;

    PointStore& store_;
    const PageLibrary& pages_;
    RateLimiter& gameLimiter_;
    RateLimiter& signInLimiter_;
    PointServiceSettings settings_;
    // Argon2id takes tens of megabytes a hash; this bounds how many run at once.
    std::counting_semaphore<64> hashing_{4};
};

// The key the rate limiters count a client under: its address, or its /64 for
// IPv6.
std::string PointLimiterKey(const std::string& client);

}  // namespace srv::points
