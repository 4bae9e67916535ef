#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/http/http_message.h"
#include "server/ip_address.h"

namespace srv {

class AccessLog;
class PageLibrary;
class RateLimiter;
class Store;

struct ServiceSettings {
    int64_t expirySeconds = 30 * 86400;
    std::vector<IpNetwork> trustedProxies;
    std::function<int64_t()> clock;                        // Unix seconds
    std::function<std::string(const IpAddress&)> country;  // empty when unknown
    // The store answers reads from memory or a local file without waiting on
    // anything (SQLite): loads may then run on the event loop.
    bool quickReads = false;
    // Saves per client; none: saves are not limited.
    RateLimiter* saveLimiter = nullptr;
};

// The paths the game calls, and the web pages. Handlers keep no state between
// requests beyond the load limiter, so any number of instances can serve one
// database.
class HttpService {
  public:
    HttpService(Store& store, RateLimiter& loadLimiter, const PageLibrary& pages, AccessLog& log,
                ServiceSettings settings);

    void Register(http::Router& router);

    // The key the rate limiters count a client under: its address, or its /64
    // for IPv6.
    std::string LimiterKey(const std::string& client) const;

    // The address the request came from, as the HTTP layer found it.
    std::string ClientAddress(const http::Request& request) const { return request.client; }

    // The answer for a path the server does not serve.
    static void NotFound(const http::Request& request, http::Response& response);

  private:
    void CountryCheck(const http::Request& request, http::Response& response);
    void LauncherData(const http::Request& request, http::Response& response);
    void TransferCheck(const http::Request& request, http::Response& response);
    void PropertyCheck(const http::Request& request, http::Response& response);
    void AppPage(const http::Request& request, http::Response& response);
    void PrivacyPage(const http::Request& request, http::Response& response,
                     const std::string& language);
    void AppListPage(const http::Request& request, http::Response& response);
    void Health(const http::Request& request, http::Response& response);

    void NotFoundPage(const http::Request& request, http::Response& response);
    std::map<std::string, std::string> PageValues() const;
    int64_t Now() const;

    // Tells this service's cached answers from another's on the same thread.
    const uint64_t instance_;
    Store& store_;
    RateLimiter& loadLimiter_;
    const PageLibrary& pages_;
    AccessLog& log_;
    ServiceSettings settings_;
};

// The fields of a POSTed form, URL-encoded or multipart. Null when the body
// cannot be read as a form.
std::optional<std::map<std::string, std::string>> ReadForm(const http::Request& request);

}  // namespace srv
