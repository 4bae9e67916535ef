#include "server/points/point_runner.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "server/db_url.h"
#include "server/http/http_server.h"
#include "server/ip_address.h"
#include "server/page_library.h"
#include "server/points/point_service.h"
#include "server/points/point_store.h"
#include "server/rate_limiter.h"
#include "server/server_log.h"
#include "server/stop_signals.h"
#include "server/store.h"

namespace srv::points {

namespace {

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost") {
        return true;
    }
    auto address = IpAddress::Parse(host);
    return address && address->IsLoopback();
}

// The time in a file the tests write, read at every request so that a test can
// move the service across midnight; the real clock when the file is unreadable.
int64_t ReadClockFile(const std::string& path) {
    std::ifstream in(path);
    long long value = 0;
    if (in >> value && value > 0) {
        return value;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RunningPointService::RunningPointService() = default;
RunningPointService::~RunningPointService() = default;

bool RunningPointService::Start(const PointConfig& config, std::string* error) {
    config_ = config;
    const bool tls = !config_.tlsCert.empty();
    if (!tls && !IsLoopbackHost(config_.listenHost) && !config_.allowPlainHttp) {
        *error = "refusing plain HTTP on " + config_.listenHost +
                 ": give --tls-cert and --tls-key, or --allow-plain-http when a proxy in front "
                 "ends TLS";
        return false;
    }
    if (!config_.clockFile.empty() && !IsLoopbackHost(config_.listenHost)) {
        *error = "--clock-file is for tests on a loopback address only";
        return false;
    }
    try {
        store_ = std::make_unique<PointStore>(
            OpenPointDatabase(config_.dbUrl, static_cast<size_t>(config_.threads), true));
    } catch (const StoreError& e) {
        *error = e.what();
        return false;
    }
    accessLog_ = std::make_unique<AccessLog>();
    if (!accessLog_->Open(config_.accessLog, error)) {
        return false;
    }
    if (config_.pagesDir.empty()) {
        *error =
            "no page folder was found beside the program (share/tarnhill/server/points/pages "
            "next to its bin folder); set --pages";
        return false;
    }
    pages_ = std::make_unique<PageLibrary>();
    if (!pages_->Load(config_.pagesDir, error)) {
        *error += " (set --pages)";
        return false;
    }
    gameLimiter_ = std::make_unique<RateLimiter>(config_.gamePerMinute, config_.gameBurst);
    signInLimiter_ = std::make_unique<RateLimiter>(config_.signInPerMinute, config_.signInBurst);

    PointServiceSettings settings;
    settings.publicUrl = config_.publicUrl;
    settings.signInHost = config_.signInHost;
    settings.messageScheme = config_.messageScheme;
    settings.dayOffsetSeconds = config_.dayOffsetSeconds;
    settings.passwordCost =
        config_.passwordCost == "minimum" ? PasswordCost::Minimum() : PasswordCost::Interactive();
    if (!config_.clockFile.empty()) {
        const std::string path = config_.clockFile;
        settings.clock = [path] { return ReadClockFile(path); };
    }
    service_ =
        std::make_unique<PointService>(*store_, *pages_, *gameLimiter_, *signInLimiter_, settings);
    router_ = std::make_unique<http::Router>();
    service_->Register(*router_);

    http::ServerOptions options;
    options.host = config_.listenHost;
    options.port = config_.listenPort;
    options.tlsCert = config_.tlsCert;
    options.tlsKey = config_.tlsKey;
    options.loopThreads = config_.loopThreads;
    options.poolThreads = config_.threads;
    options.trustedProxies = config_.trustedProxies;
    options.accessLog = accessLog_->Enabled() ? accessLog_.get() : nullptr;
    server_ = std::make_unique<http::Server>(*router_, options);
    if (!server_->Listen(error)) {
        return false;
    }
    LogInfo("tarnhill-points listening on " + config_.listenHost + ":" +
            std::to_string(server_->Port()) + (tls ? " (HTTPS)" : " (HTTP)") + ", database " +
            RedactDbUrl(config_.dbUrl) + ", portal " + config_.publicUrl + ", sign-in host " +
            config_.signInHost);
    return true;
}

int RunningPointService::Port() const {
    return server_ ? server_->Port() : 0;
}

void RunningPointService::Run() {
    server_->Run();
    accessLog_->Flush();
}

void RunningPointService::Drain(int milliseconds) {
    server_->Drain(std::chrono::milliseconds(milliseconds));
}

int PointServeMain(const std::vector<std::string>& args) {
    PointConfig config;
    bool help = false;
    std::string error;
    if (!ParsePointArguments(args, &config, &help, &error)) {
        std::fprintf(stderr, "tarnhill-points serve: %s\n", error.c_str());
        return 2;
    }
    if (help) {
        std::fputs(PointServeUsage().c_str(), stdout);
        return 0;
    }
    sigset_t signals = BlockStopSignals();

    RunningPointService service;
    if (!service.Start(config, &error)) {
        LogError(error);
        return 1;
    }
    std::atomic<bool> ended{false};
    std::thread waiter([&service, &signals, &ended, drain = config.drainMilliseconds] {
        int received = 0;
        sigwait(&signals, &received);
        if (ended) {
            return;
        }
        LogInfo(StopSignalReceived(received));
        service.Drain(drain);
    });
    service.Run();
    // Run also ends without a signal when the server fails; the waiter is
    // woken then so that the program can end.
    ended = true;
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    LogInfo("stopped");
    return 0;
}

}  // namespace srv::points
