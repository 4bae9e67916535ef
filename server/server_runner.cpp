#include "server/server_runner.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server/ad_service.h"
#include "server/board_service.h"
#include "server/country_lookup.h"
#include "server/db_url.h"
#include "server/http_service.h"
#include "server/open_store.h"
#include "server/page_library.h"
#include "server/rate_limiter.h"
#include "server/server_log.h"
#include "server/store.h"

namespace srv {

RunningServer::RunningServer() = default;

RunningServer::~RunningServer() {
    Stop();
}

// The listening socket may take over its port straight after an earlier
// server's exit (SO_REUSEADDR), but never shares it with a server that still
// runs: httplib's default sets SO_REUSEPORT, with which a second server started
// on a busy port would silently split the connections with the first instead
// of failing with "in use".
static void ListenerSocketOptions(int socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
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
        // One connection per request thread, and one for the purge.
        store_ = OpenStore(*url, static_cast<size_t>(config_.threads) + 1);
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
    service_ = std::make_unique<HttpService>(*store_, *limiter_, *pages_, *accessLog_, settings);
    boardLimiter_ = std::make_unique<RateLimiter>(config_.boardsPerMinute, config_.boardBurst);
    boards_ = std::make_unique<BoardService>(*store_, *boardLimiter_, *service_, config_.clock);
    ads_ = std::make_unique<AdService>(*store_);

    if (tls_) {
        auto ssl =
            std::make_unique<httplib::SSLServer>(config_.tlsCert.c_str(), config_.tlsKey.c_str());
        if (!ssl->is_valid()) {
            *error = "cannot use the TLS certificate " + config_.tlsCert + " with key " +
                     config_.tlsKey + " (unreadable, not PEM, or not a matching pair)";
            return false;
        }
        http_ = std::move(ssl);
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    const size_t threads = static_cast<size_t>(config_.threads);
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Phones keep a connection for the few requests of a launch; allow many
    // requests per connection so that proxies in front can reuse theirs.
    http_->set_keep_alive_max_count(1000);
    // Headers and body leave in separate writes; without this, Nagle's algorithm and
    // the peer's delayed ACK add 40 ms to many answers.
    http_->set_tcp_nodelay(true);
    http_->set_keep_alive_timeout(5);
    http_->set_read_timeout(10, 0);
    http_->set_write_timeout(10, 0);
    // Big enough for a 64 KiB document URL-encoded, which the handler then refuses
    // with a readable answer; anything beyond is cut off by the HTTP layer.
    http_->set_payload_max_length(1024 * 1024);
    service_->Register(*http_);
    boards_->Register(*http_);
    ads_->Register(*http_);
    // httplib listens with a backlog of 5; a burst of phones connecting at once would
    // overflow it and see connections reset. The listening socket is remembered here
    // and given a proper backlog once it is bound.
    int listening = -1;
    http_->set_socket_options([&listening](int socket) {
        ListenerSocketOptions(socket);
        listening = socket;
    });

    if (config_.listenPort == 0) {
        port_ = http_->bind_to_any_port(config_.listenHost);
        if (port_ <= 0) {
            *error = "cannot listen on " + config_.listenHost;
            return false;
        }
    } else {
        if (!http_->bind_to_port(config_.listenHost, config_.listenPort)) {
            *error = "cannot listen on " + config_.listenHost + ":" +
                     std::to_string(config_.listenPort) + " (in use, or not an address here)";
            return false;
        }
        port_ = config_.listenPort;
    }
    if (listening >= 0) {
        ::listen(listening, SOMAXCONN);
    }
    http_->set_socket_options(ListenerSocketOptions);
    listener_ = std::thread([this] {
        http_->listen_after_bind();
        listenerEnded_ = true;
    });
    // A stop only reaches a listener that already runs: one asked for before
    // the listener thread got going would leave it blocked in accept() for
    // good. So the start returns once the server is really listening.
    while (!http_->is_running() && !listenerEnded_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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

void RunningServer::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        stopping_ = true;
    }
    wake_.notify_all();
    if (http_) {
        http_->stop();
    }
    if (listener_.joinable()) {
        listener_.join();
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
    }
    wake_.notify_all();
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
    // The signals are taken by this thread alone: the request threads started
    // below inherit the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    RunningServer server;
    if (!server.Start(config, &error)) {
        LogError(error);
        return 1;
    }
    int received = 0;
    sigwait(&signals, &received);
    LogInfo(std::string("received ") + (received == SIGTERM ? "SIGTERM" : "SIGINT") +
            ", finishing requests in flight");
    server.Stop();
    LogInfo("stopped");
    return 0;
}

}  // namespace srv
