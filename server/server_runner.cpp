#include "server/server_runner.h"

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server/ad_service.h"
#include "server/board_service.h"
#include "server/country_lookup.h"
#include "server/db_url.h"
#include "server/http/http_server.h"
#include "server/http_service.h"
#include "server/open_store.h"
#include "server/page_library.h"
#include "server/rate_limiter.h"
#include "server/server_log.h"
#include "server/stop_signals.h"
#include "server/store.h"

namespace srv {

RunningServer::RunningServer() = default;

RunningServer::~RunningServer() {
    Stop();
}

static bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost") {
        return true;
    }
    auto address = IpAddress::Parse(host);
    return address && address->IsLoopback();
}

static int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool RunningServer::Start(const ServerConfig& config, std::string* error) {
    config_ = config;
    if (!config_.clock) {
        config_.clock = UnixNow;
    }
    tls_ = !config_.tlsCert.empty();
    if (!tls_ && !IsLoopbackHost(config_.listenHost) && !config_.allowPlainHttp) {
        *error = "refusing plain HTTP on " + config_.listenHost +
                 ": give --tls-cert and --tls-key, or --allow-plain-http when a proxy in front "
                 "ends TLS";
        return false;
    }
    auto url = DbUrl::Parse(config_.dbUrl, error);
    if (!url) {
        return false;
    }
    try {
        // One connection per thread that may ask the store (the worker pool and
        // the loops), and one for the purge.
        store_ = OpenStore(*url, static_cast<size_t>(config_.threads + config_.loopThreads) + 1);
    } catch (const StoreError& e) {
        *error = e.what();
        return false;
    }
    accessLog_ = std::make_unique<AccessLog>();
    if (!accessLog_->Open(config_.accessLog, error)) {
        return false;
    }
    pages_ = std::make_unique<PageLibrary>();
    if (config_.pagesDir.empty()) {
        config_.pagesDir = DefaultPagesDir();
    }
    if (config_.pagesDir.empty()) {
        *error =
            "no page folder was found beside the program (share/tarnhill/server/pages "
            "next to its bin folder); set --pages";
        return false;
    }
    if (!pages_->Load(config_.pagesDir, error)) {
        *error += " (set --pages)";
        return false;
    }
    countries_ = std::make_unique<CountryLookup>();
    if (config_.geoipDatabase.empty()) {
        // Use a country database where the system has one, unless told otherwise.
        for (const char* path :
             {"/usr/share/GeoIP/GeoLite2-Country.mmdb", "/var/lib/GeoIP/GeoLite2-Country.mmdb",
              "/usr/share/GeoIP/dbip-country-lite.mmdb"}) {
            std::error_code ec;
            if (std::filesystem::exists(path, ec)) {
                config_.geoipDatabase = path;
                break;
            }
        }
    } else if (config_.geoipDatabase == "none") {
        config_.geoipDatabase.clear();
    }
    if (!config_.countryTable.empty() && !countries_->LoadTable(config_.countryTable, error)) {
        return false;
    }
    if (!config_.geoipDatabase.empty() && !countries_->OpenGeoIp(config_.geoipDatabase, error)) {
        return false;
    }
    limiter_ = std::make_unique<RateLimiter>(config_.loadsPerMinute, config_.loadBurst);

    ServiceSettings settings;
    settings.expirySeconds = config_.expirySeconds;
    settings.trustedProxies = config_.trustedProxies;
    settings.clock = config_.clock;
    CountryLookup* countries = countries_.get();
    settings.country = [countries](const IpAddress& address) { return countries->Lookup(address); };
    // A local file answers reads at once; a database server may not.
    settings.quickReads = url->kind == DbUrl::Kind::Sqlite;
    saveLimiter_ = std::make_unique<RateLimiter>(config_.savesPerMinute, config_.saveBurst);
    settings.saveLimiter = saveLimiter_.get();
    service_ = std::make_unique<HttpService>(*store_, *limiter_, *pages_, *accessLog_, settings);
    boardLimiter_ = std::make_unique<RateLimiter>(config_.boardsPerMinute, config_.boardBurst);
    boards_ = std::make_unique<BoardService>(*store_, *boardLimiter_, *service_, config_.clock);
    ads_ = std::make_unique<AdService>(*store_);

    router_ = std::make_unique<http::Router>();
    service_->Register(*router_);
    boards_->Register(*router_);
    ads_->Register(*router_);

    http::ServerOptions options;
    options.host = config_.listenHost;
    options.port = config_.listenPort;
    options.tlsCert = config_.tlsCert;
    options.tlsKey = config_.tlsKey;
    options.loopThreads = config_.loopThreads;
    options.poolThreads = config_.threads;
    options.limits.maxConnections = static_cast<size_t>(config_.maxConnections);
    options.limits.maxConnectionsPerClient = static_cast<size_t>(config_.maxConnectionsPerClient);
    // Big enough for a 64 KiB document URL-encoded, which the handler then refuses
    // with a readable answer; anything beyond is refused by the HTTP layer.
    options.limits.maxBodyBytes = 1024 * 1024;
    // Phones keep a connection for the few requests of a launch.
    options.limits.idleDeadline = std::chrono::seconds(5);
    options.limits.headerDeadline = std::chrono::seconds(10);
    options.limits.bodyDeadline = std::chrono::seconds(10);
    options.limits.writeDeadline = std::chrono::seconds(10);
    options.trustedProxies = config_.trustedProxies;
    options.accessLog = accessLog_.get();
    http_ = std::make_unique<http::Server>(*router_, options);
    if (!http_->Listen(error)) {
        return false;
    }
    port_ = http_->Port();
    loop_ = std::thread([this] { http_->Run(); });
    purger_ = std::thread([this] { PurgeLoop(); });
    LogInfo(
        std::string("listening on ") + (tls_ ? "https://" : "http://") + config_.listenHost + ":" +
        std::to_string(port_) + " with " + RedactDbUrl(config_.dbUrl) + ", " +
        std::to_string(pages_->Size()) + " pages, " + std::to_string(countries_->Table().Size()) +
        " country ranges" +
        (config_.geoipDatabase.empty() ? "" : " and the GeoIP database " + config_.geoipDatabase) +
        ", documents kept " + std::to_string(config_.expirySeconds) + " s");
    return true;
}

void RunningServer::PurgeLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        try {
            const int64_t removed = store_->PurgeTransfers(config_.clock() - config_.expirySeconds);
            if (removed > 0) {
                LogInfo("deleted " + std::to_string(removed) + " expired transfer documents");
            }
        } catch (const StoreError& e) {
            LogWarning(std::string("purge of expired documents failed: ") + e.what());
        }
        lock.lock();
        wake_.wait_for(lock, std::chrono::seconds(config_.purgeIntervalSeconds),
                       [this] { return stopping_; });
    }
}

bool RunningServer::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return drainedInTime_;
        }
        stopping_ = true;
    }
    wake_.notify_all();
    bool inTime = true;
    if (http_) {
        http_->Drain(std::chrono::milliseconds(config_.drainMilliseconds));
        if (loop_.joinable()) {
            loop_.join();
        }
        inTime = http_->Drained();
        if (inTime) {
            // Nothing is left in flight: every socket closes here, not when the
            // server object goes.
            http_.reset();
        }
    }
    if (purger_.joinable()) {
        purger_.join();
    }
    if (accessLog_) {
        accessLog_->Flush();
    }
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        drainedInTime_ = inTime;
    }
    wake_.notify_all();
    return inTime;
}

void RunningServer::Wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopped_; });
}

int ServeMain(const std::vector<std::string>& args) {
    ServerConfig config;
    bool help = false;
    std::string error;
    if (!ParseServeArguments(args, &config, &help, &error)) {
        std::fprintf(stderr, "tarnhill-server serve: %s\n", error.c_str());
        return 2;
    }
    if (help) {
        std::fputs(ServeUsage().c_str(), stdout);
        return 0;
    }
    sigset_t signals = BlockStopSignals();
    // A connection costs a descriptor; allow as many as the system lets us.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    RunningServer server;
    if (!server.Start(config, &error)) {
        LogError(error);
        return 1;
    }
    int received = 0;
    sigwait(&signals, &received);
    LogInfo(StopSignalReceived(received));
    if (!server.Stop()) {
        // Handlers still at work were cut off by the deadline: their answers were
        // never sent, so nothing they did was acknowledged. Waiting for them
        // would break the deadline the operator set.
        LogWarning("stopped at the drain deadline with requests unfinished");
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }
    LogInfo("stopped");
    return 0;
}

}  // namespace srv
