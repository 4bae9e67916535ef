// The point service's router over a real database (SQLite in a temporary
// folder, or a fresh database on the throwaway PostgreSQL cluster), with a
// clock the test sets and one app with a run and a video mission.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "server/http/http_message.h"
#include "server/page_library.h"
#include "server/points/point_service.h"
#include "server/points/point_store.h"
#include "server/rate_limiter.h"
#include "server/support/process.h"

namespace pointtest {

enum class Backend { Sqlite, Postgres };

inline constexpr const char* kAppSecret = "Ap9SecretKey0001";
inline constexpr const char* kRunSecret = "RunMission000000000000000000AAAA";
inline constexpr const char* kVideoSecret = "VideoMission0000000000000000BBBB";
inline constexpr int64_t kRunPoints = 10;
inline constexpr int64_t kVideoPoints = 25;
// 2026-12-24 12:00 in Japan.
inline constexpr int64_t kNoonInJapan = 1798081200;

struct Reply {
    int status = 0;
    std::string body;
    std::string location;
    std::vector<std::string> cookies;
};

// One signed-in player as the game holds it.
struct Account {
    std::string userId;
    std::string token;
    std::string cookie;  // the portal's session cookie, "pt_session=..."
};

class PointFixture {
  public:
    explicit PointFixture(Backend backend, double gamePerMinute = 0, double gameBurst = 1);

    Reply Get(const std::string& target, const std::string& cookie = "");
    Reply Post(const std::string& path, const std::map<std::string, std::string>& form,
               const std::string& cookie = "", const std::string& client = "127.0.0.1");
    Reply PostRaw(const std::string& path, const std::string& body,
                  const std::string& client = "127.0.0.1");

    // The game's request in the order its fields are sent, with "Token" last.
    Reply Game(const std::string& mode, const Account& who, const std::string& mission = "",
               const std::string& count = "0");

    // Registers through the sign-in pages and follows the portal's sign-in to
    // the "userdata" message.
    Account Register(const std::string& login, const std::string& password);
    Account SignIn(const std::string& login, const std::string& password);
    Account FollowSignIn(const Reply& signInAnswer);

    srv::points::PointStore& Store() { return *store_; }
    void SetTime(int64_t unixSeconds) { now_ = unixSeconds; }
    int64_t Time() const { return now_; }

  private:
    testsupport::TempDir dir_{"tarnhill-points-test"};
    std::atomic<int64_t> now_{kNoonInJapan};
    std::unique_ptr<srv::points::PointStore> store_;
    srv::PageLibrary pages_;
    srv::RateLimiter gameLimiter_;
    srv::RateLimiter signInLimiter_{0, 1};
    std::unique_ptr<srv::points::PointService> service_;
    srv::http::Router router_;
};

// The value of a query parameter in an address or message, or empty.
std::string QueryValue(const std::string& url, const std::string& name);
// The address of the element with id="message" in a page, or empty.
std::string PageMessage(const std::string& html);

}  // namespace pointtest
