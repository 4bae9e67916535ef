#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/points/point_config.h"

namespace srv {
class AccessLog;
class PageLibrary;
class RateLimiter;
namespace http {
class Router;
class Server;
}  // namespace http
}  // namespace srv

namespace srv::points {

class PointService;
class PointStore;

// One running point service: database opened and migrated, pages loaded, the
// socket listening, the loop and worker threads serving.
class RunningPointService {
  public:
    RunningPointService();
    ~RunningPointService();
    RunningPointService(const RunningPointService&) = delete;
    RunningPointService& operator=(const RunningPointService&) = delete;

    bool Start(const PointConfig& config, std::string* error);
    int Port() const;
    // Serves until Drain has finished; blocks.
    void Run();
    // From any thread: answers what is in flight, then makes Run return.
    void Drain(int milliseconds);

  private:
    PointConfig config_;
    std::unique_ptr<PointStore> store_;
    std::unique_ptr<AccessLog> accessLog_;
    std::unique_ptr<PageLibrary> pages_;
    std::unique_ptr<RateLimiter> gameLimiter_;
    std::unique_ptr<RateLimiter> signInLimiter_;
    std::unique_ptr<PointService> service_;
    std::unique_ptr<http::Router> router_;
    std::unique_ptr<http::Server> server_;
};

// `tarnhill-points serve`: runs until SIGTERM or SIGINT, then drains.
int PointServeMain(const std::vector<std::string>& args);

}  // namespace srv::points
