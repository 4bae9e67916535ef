#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/ip_address.h"

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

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
};

// The paths the game calls, and the web pages. Handlers keep no state between
// requests beyond the load limiter, so any number of instances can serve one
// database.
class HttpService {
  public:
    HttpService(Store& store, RateLimiter& loadLimiter, const PageLibrary& pages, AccessLog& log,
                ServiceSettings settings);

    void Register(httplib::Server& server);

    // The key the rate limiters count a client under: its address, or its /64
    // for IPv6.
    std::string LimiterKey(const std::string& client) const;

    // The address the request came from: the peer, or, when the peer is a trusted
    // proxy, the nearest address in X-Forwarded-For that is not a trusted proxy.
    std::string ClientAddress(const httplib::Request& request) const;

  private:
    void CountryCheck(const httplib::Request& request, httplib::Response& response);
    void LauncherData(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& body);
    void TransferCheck(const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader& body);
    void PropertyCheck(const httplib::Request& request, httplib::Response& response);
    void AppPage(const httplib::Request& request, httplib::Response& response);
    void PrivacyPage(const httplib::Request& request, httplib::Response& response,
                     const std::string& language);
    void AppListPage(const httplib::Request& request, httplib::Response& response);
    void Health(const httplib::Request& request, httplib::Response& response);

    void NotFoundPage(const httplib::Request& request, httplib::Response& response);
    std::map<std::string, std::string> PageValues() const;
    int64_t Now() const;

    Store& store_;
    RateLimiter& loadLimiter_;
    const PageLibrary& pages_;
    AccessLog& log_;
    ServiceSettings settings_;
};

// Adds words to the access-log line of the request this thread is answering.
void AddLogNote(const std::string& note);

// The fields of a POSTed form, URL-encoded or multipart, read from the body as it
// arrives. Null when the body cannot be read as a form.
std::optional<std::map<std::string, std::string>> ReadForm(const httplib::Request& request,
                                                           const httplib::ContentReader& body);

}  // namespace srv
