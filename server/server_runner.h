#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/server_config.h"

namespace srv::http {
class Router;
class Server;
}  // namespace srv::http

namespace srv {

class AccessLog;
class AdService;
class BoardService;
class HttpService;
class PageLibrary;
class RateLimiter;
class Store;
class CountryLookup;

// One running server: storage opened and migrated, pages loaded, the listening
// socket bound, the HTTP layer serving, expired documents purged in the
// background. Stop() drains: requests in flight finish before it returns.
class RunningServer {
  public:
    RunningServer();
    ~RunningServer();
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    bool Start(const ServerConfig& config, std::string* error);
    int Port() const { return port_; }
    bool Tls() const { return tls_; }
    Store& Storage() { return *store_; }

    // Closes the listening socket, finishes the requests already received,
    // closes idle and slow connections and returns once all is done or the
    // configured drain deadline has passed. False when the deadline cut work
    // in flight short.
    bool Stop();
    // Blocks until Stop() has been called and the server is down.
    void Wait();

  private:
    void PurgeLoop();

    ServerConfig config_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<AccessLog> accessLog_;
    std::unique_ptr<PageLibrary> pages_;
    std::unique_ptr<RateLimiter> limiter_;
    std::unique_ptr<CountryLookup> countries_;
    std::unique_ptr<RateLimiter> boardLimiter_;
    std::unique_ptr<HttpService> service_;
    std::unique_ptr<BoardService> boards_;
    std::unique_ptr<AdService> ads_;
    std::unique_ptr<RateLimiter> saveLimiter_;
    std::unique_ptr<http::Router> router_;
    std::unique_ptr<http::Server> http_;
    std::thread loop_;
    std::thread purger_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool stopped_ = false;
    bool drainedInTime_ = true;
    int port_ = 0;
    bool tls_ = false;
};

// `tarnhill-server serve`: runs until SIGTERM or SIGINT, then drains.
int ServeMain(const std::vector<std::string>& args);

}  // namespace srv
