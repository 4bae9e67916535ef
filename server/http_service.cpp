#include "server/http_service.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "server/country_table.h"
#include "server/form.h"
#include "server/launcher_answers.h"
#include "server/page_library.h"
#include "server/rate_limiter.h"
#include "server/server_log.h"
#include "server/store.h"
#include "server/transfer_rules.h"

namespace srv {
namespace {

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr std::chrono::seconds kTuningAnswerLife{1};

uint64_t NextInstance() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

// The game only checks whether these bodies contain "Error", and its HTTP layer
// treats an error status as a failed request, so both carry the failure: a save
// refused with status 200 would be shown to the player as saved.
void Fail(http::Response& response, int status, const std::string& reason) {
    response.Set(status, "Error: " + reason, kText);
    response.AddLogNote("refused=\"" + reason + "\"");
}

void Answer(http::Response& response, std::string body, const char* type) {
    response.status = 200;
    response.AddHeader("Cache-Control", "no-store");
    response.body = std::move(body);
    response.contentType = type;
}

// The page routes' paths: /appli/NAME/PAGE.php with names of letters, digits,
// "-" and "_", up to 64 each.
bool IsPagePath(const std::string& path) {
    constexpr std::string_view kFolder = "/appli/";
    constexpr std::string_view kSuffix = ".php";
    if (path.size() < kFolder.size() + kSuffix.size() + 3 ||
        path.compare(0, kFolder.size(), kFolder) != 0 ||
        path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
        return false;
    }
    const std::string_view rest(path.data() + kFolder.size(),
                                path.size() - kFolder.size() - kSuffix.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    auto name = [](std::string_view text) {
        return !text.empty() && text.size() <= 64 &&
               std::all_of(text.begin(), text.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
               });
    };
    return name(rest.substr(0, slash)) && name(rest.substr(slash + 1));
}

std::string ParamOrEmpty(const http::Request& request, std::string_view name) {
    return request.Param(name).value_or("");
}

std::string HeaderOrEmpty(const http::Request& request, std::string_view name) {
    const std::string* value = request.Header(name);
    return value ? *value : std::string();
}

}  // namespace

std::optional<std::map<std::string, std::string>> ReadForm(const http::Request& request) {
    const std::string* type = request.Header("Content-Type");
    if (type != nullptr && IsMultipartForm(*type)) {
        return ParseMultipartForm(request.body, *type);
    }
    return ParseForm(request.body);
}

// Where a transfer request runs: a save waits for the disk and goes to the
// pool; a load only reads a local store and runs on the loop. A plain form
// without escapes says what it asks in its raw text; only an escaped or
// multipart one is decoded here, so that no escape hides a save from the pool.
static http::Work TransferWork(const http::Request& request) {
    using http::Work;
    const std::string_view raw = request.body;
    const std::string* type = request.Header("Content-Type");
    if ((type == nullptr || !IsMultipartForm(*type)) &&
        raw.find_first_of("%+") == std::string_view::npos) {
        return raw.find("save2") == std::string_view::npos ? Work::Loop : Work::Pool;
    }
    const auto fields = ReadForm(request);
    if (!fields) {
        return Work::Loop;
    }
    const auto order = fields->find("orderType");
    return order != fields->end() && order->second == "save2" ? Work::Pool : Work::Loop;
}

HttpService::HttpService(Store& store, RateLimiter& loadLimiter, const PageLibrary& pages,
                         AccessLog& log, ServiceSettings settings)
    : instance_(NextInstance()),
      store_(store),
      loadLimiter_(loadLimiter),
      pages_(pages),
      log_(log),
      settings_(std::move(settings)) {
    if (!settings_.clock) {
        settings_.clock = [] {
            return std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

int64_t HttpService::Now() const {
    return settings_.clock();
}

std::string HttpService::LimiterKey(const std::string& client) const {
    // One IPv6 subscriber usually holds a whole /64; limiting single addresses
    // there would let one device try IDs from millions of them.
    auto address = IpAddress::Parse(client);
    if (address && !address->IsV4Mapped()) {
        return MaskAddress(*address, 64).ToString() + "/64";
    }
    return client;
}

void HttpService::NotFound(const http::Request&, http::Response& response) {
    response.Set(404, "Error: Not Found", kText);
}

void HttpService::Register(http::Router& router) {
    // Every handler turns a database failure into a 500 that names no detail.
    using Method = void (HttpService::*)(const http::Request&, http::Response&);
    auto guarded = [this](Method handler) {
        return [this, handler](const http::Request& request, http::Response& response) {
            try {
                (this->*handler)(request, response);
            } catch (const StoreError& e) {
                LogError(std::string("database: ") + e.what());
                response = http::Response();
                Fail(response, 500, "server failure");
            }
        };
    };
    using http::Work;
    // A path nobody serves and a method a path does not have answer alike.
    router.NotFound(&HttpService::NotFound);
    router.WrongMethod(&HttpService::NotFound);
    router.Get("/appli/ipcheck_v2.php", guarded(&HttpService::CountryCheck), Work::Loop);
    router.Post("/appli/AppProperty/mysql_GetData.php", guarded(&HttpService::LauncherData));
    // Saves always wait for the disk; loads only read, which a local store
    // answers at once.
    const bool quickReads = settings_.quickReads;
    router.Post("/appli/Tarnhill/TransferCheck.php", guarded(&HttpService::TransferCheck),
                http::WorkChooser([quickReads](const http::Request& request) {
                    return quickReads ? TransferWork(request) : Work::Pool;
                }));
    router.Get("/appli/Tarnhill/PropertyV3.php", guarded(&HttpService::PropertyCheck),
               quickReads ? Work::Loop : Work::Pool);
    router.Get(
        "/appli/privacy/jp/",
        [this](const http::Request& q, http::Response& r) { PrivacyPage(q, r, "ja"); }, Work::Loop);
    router.Get(
        "/appli/privacy/en/",
        [this](const http::Request& q, http::Response& r) { PrivacyPage(q, r, "en"); }, Work::Loop);
    for (const char* path : {"/appli/privacy/jp", "/appli/privacy/en"}) {
        router.Get(
            path,
            [](const http::Request& q, http::Response& r) {
                r.status = 301;
                r.body.clear();
                r.AddHeader("Location", q.path + "/");
            },
            Work::Loop);
    }
    router.Get("/applist/all.php", guarded(&HttpService::AppListPage));
    router.GetPrefix("/appli/", guarded(&HttpService::AppPage), Work::Loop);
    router.Get("/healthz", guarded(&HttpService::Health));
}

void HttpService::CountryCheck(const http::Request& request, http::Response& response) {
    const std::string client = ClientAddress(request);
    std::string code;
    if (auto address = IpAddress::Parse(client); address && settings_.country) {
        code = settings_.country(*address);
    }
    // Anything but two letters tells the game to fall back to its time-zone rule.
    if (!IsCountryCode(code)) {
        code = "unknown";
    }
    response.AddLogNote("country=" + code);
    Answer(response, code, kText);
}

void HttpService::LauncherData(const http::Request& request, http::Response& response) {
    auto fields = ReadForm(request);
    if (!fields) {
        Fail(response, 400, "malformed form");
        return;
    }
    auto field = [&](const char* name) -> std::optional<std::string> {
        auto it = fields->find(name);
        if (it == fields->end()) {
            return std::nullopt;
        }
        return it->second;
    };
    auto wellFormed = [](const std::optional<std::string>& value) {
        return value && !value->empty() && value->size() <= 128;
    };
    const auto mode = field("Mode");
    if (!mode) {
        Fail(response, 400, "missing Mode");
        return;
    }
    response.AddLogNote("mode=" + (mode->size() <= 32 ? *mode : mode->substr(0, 32)));
    if (*mode == "CommonInfo") {
        Answer(response, CommonInfoBody(store_.CommonInfo()), kJson);
        return;
    }
    if (*mode == "Property") {
        const auto bundle = field("Bundle");
        if (!wellFormed(bundle)) {
            Fail(response, 400, "missing Bundle");
            return;
        }
        AppRecord all = store_.App("All").value_or(AppRecord{"All"});
        std::optional<AppRecord> app;
        std::vector<PlatformRecord> platforms;
        if (*bundle != "All") {
            app = store_.App(*bundle);
            if (app) {
                platforms = store_.Platforms(*bundle);
            } else {
                // The maker-wide row still tells the game about maintenance; the
                // operator should know that an app asks about itself in vain.
                LogWarning("property request for an unknown bundle (" +
                           std::to_string(bundle->size()) + " characters)");
            }
        }
        Answer(response, PropertyBody(all, app, platforms), kJson);
        return;
    }
    if (*mode == "Nortification") {
        const auto os = field("OS");
        const auto bundle = field("Bundle");
        if (!wellFormed(os) || !wellFormed(bundle)) {
            Fail(response, 400, "missing OS or Bundle");
            return;
        }
        Answer(response, NoticeBody(store_.NoticesFor(*bundle, *os)), kText);
        return;
    }
    Fail(response, 400, "unknown Mode");
}

void HttpService::TransferCheck(const http::Request& request, http::Response& response) {
    auto fields = ReadForm(request);
    if (!fields) {
        Fail(response, 400, "malformed form");
        return;
    }
    const auto order = fields->find("orderType");
    if (order == fields->end()) {
        Fail(response, 400, "missing orderType");
        return;
    }
    const auto id = fields->find("fileName");
    const int64_t now = Now();
    const int64_t expiredBefore = now - settings_.expirySeconds;
    if (order->second == "save2") {
        response.AddLogNote("order=save2");
        // A save spends an ID and its answer tells whether the ID is taken, so
        // it is limited like a load.
        if (RateLimiter* limiter = settings_.saveLimiter; limiter != nullptr) {
            const std::string client = LimiterKey(ClientAddress(request));
            if (!limiter->Allow(client)) {
                const int wait = limiter->RetryAfterSeconds(client, RateLimiter::Clock::now());
                response.AddHeader("Retry-After", std::to_string(std::max(wait, 1)));
                Fail(response, 429, "too many requests, try again later");
                return;
            }
        }
        const auto data = fields->find("data");
        if (id == fields->end() || !IsValidTransferId(id->second)) {
            Fail(response, 400, "the ID must be 6 to 10 letters and digits");
            return;
        }
        if (data == fields->end()) {
            Fail(response, 400, "missing data");
            return;
        }
        if (const std::string problem = DocumentProblem(data->second); !problem.empty()) {
            Fail(response, data->second.size() > kMaxDocumentBytes ? 413 : 400, problem);
            return;
        }
        // The answer goes out only after the store has committed, so an
        // acknowledged save survives a crash of this process.
        const SaveOutcome outcome =
            store_.SaveTransfer(id->second, data->second, now, expiredBefore);
        response.AddLogNote(outcome == SaveOutcome::Stored ? "result=stored" : "result=overlap");
        Answer(response, outcome == SaveOutcome::Stored ? "success" : "overlap", kText);
        return;
    }
    if (order->second == "load") {
        response.AddLogNote("order=load");
        const std::string client =
            loadLimiter_.Enabled() ? LimiterKey(ClientAddress(request)) : std::string();
        if (!loadLimiter_.Allow(client)) {
            const int wait = loadLimiter_.RetryAfterSeconds(client, RateLimiter::Clock::now());
            response.AddHeader("Retry-After", std::to_string(std::max(wait, 1)));
            Fail(response, 429, "too many requests, try again later");
            return;
        }
        if (id == fields->end()) {
            Fail(response, 400, "missing fileName");
            return;
        }
        // The transfer screen sends the ID as typed, without a length test, and
        // shows "wrong ID" only for "nothing" or a "Not Found" status; anything else
        // would tell the player to retry an ID under which no save can exist.
        if (!IsValidTransferId(id->second)) {
            Fail(response, 404, "no document under this ID (an ID is 6 to 10 letters and digits)");
            return;
        }
        auto document = store_.LoadTransfer(id->second, expiredBefore);
        response.AddLogNote(document ? "result=found" : "result=nothing");
        Answer(response, document ? std::move(*document) : std::string("nothing"), kText);
        return;
    }
    Fail(response, 400, "unknown orderType");
}

void HttpService::PropertyCheck(const http::Request&, http::Response& response) {
    // Every start of the game asks for the tuning values, which are the same
    // for every player and change only when an operator sets one: each thread
    // makes the answer at most once a second, so a change shows within one.
    struct Cached {
        uint64_t instance = 0;
        std::chrono::steady_clock::time_point made;
        std::string body;
    };
    thread_local Cached cached;
    const auto now = std::chrono::steady_clock::now();
    if (cached.instance != instance_ || now - cached.made >= kTuningAnswerLife) {
        cached.body = TuningBody(store_.Tuning());
        cached.instance = instance_;
        cached.made = now;
    }
    Answer(response, cached.body, kJson);
}

std::map<std::string, std::string> HttpService::PageValues() const {
    const int64_t days = settings_.expirySeconds / 86400;
    const int64_t hours = settings_.expirySeconds / 3600;
    std::map<std::string, std::string> values;
    values["expiry_en"] = days >= 1 ? std::to_string(days) + (days == 1 ? " day" : " days")
                                    : std::to_string(std::max<int64_t>(hours, 1)) + " hours";
    values["expiry_ja"] = days >= 1 ? std::to_string(days) + "日"
                                    : std::to_string(std::max<int64_t>(hours, 1)) + "時間";
    return values;
}

void HttpService::AppPage(const http::Request& request, http::Response& response) {
    // Only paths of letters, digits, "-" and "_" are looked up, and the key only
    // names a page already in memory.
    if (!IsPagePath(request.path)) {
        NotFound(request, response);
        return;
    }
    std::string key = request.path.substr(1);
    key = key.substr(0, key.size() - 4);
    const std::string language =
        PageLanguage(ParamOrEmpty(request, "Lang"), HeaderOrEmpty(request, "Accept-Language"));
    if (!pages_.Find(key, language)) {
        NotFoundPage(request, response);
        return;
    }
    response.Set(200, pages_.Render(key, language, PageValues()), kHtml);
}

void HttpService::PrivacyPage(const http::Request& request, http::Response& response,
                              const std::string& language) {
    if (!pages_.Find("appli/privacy/index", language)) {
        NotFoundPage(request, response);
        return;
    }
    response.Set(200, pages_.Render("appli/privacy/index", language, PageValues()), kHtml);
}

static std::string StoreLink(const PlatformRecord& platform) {
    std::string id;
    for (char c : platform.storeId) {
        // Store IDs are package names or numbers; anything else is left out of links.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_') {
            id.push_back(c);
        }
    }
    if (id.empty() || id.size() != platform.storeId.size()) {
        return "";
    }
    if (platform.os == "Android") {
        return "https://play.google.com/store/apps/details?id=" + id;
    }
    if (platform.os == "iOS") {
        return "https://apps.apple.com/app/id" + id;
    }
    return "";
}

void HttpService::AppListPage(const http::Request& request, http::Response& response) {
    const std::string language =
        PageLanguage(ParamOrEmpty(request, "Lang"), HeaderOrEmpty(request, "Accept-Language"));
    const std::string caller = ParamOrEmpty(request, "Name");
    const bool ja = language == "ja";
    std::string items;
    for (const AppRecord& app : store_.Apps()) {
        if (app.bundle == "All" || !app.listed) {
            continue;
        }
        const std::string& name = ja ? (app.nameJp.empty() ? app.nameEn : app.nameJp)
                                     : (app.nameEn.empty() ? app.nameJp : app.nameEn);
        const std::string& text =
            ja ? (app.descriptionJp.empty() ? app.descriptionEn : app.descriptionJp)
               : (app.descriptionEn.empty() ? app.descriptionJp : app.descriptionEn);
        const bool current =
            !caller.empty() && (caller == app.path || caller == app.bundle || caller == app.nameEn);
        items += "<li class=\"app";
        items += current ? " current\">" : "\">";
        items += "<h2>" + HtmlEscape(name.empty() ? app.bundle : name) + "</h2>";
        if (current) {
            items += std::string("<p class=\"badge\">") +
                     (ja ? "プレイ中のアプリ" : "You are playing this") + "</p>";
        }
        if (!text.empty()) {
            items += "<p>" + HtmlEscape(text) + "</p>";
        }
        items += "<p class=\"links\">";
        for (const PlatformRecord& platform : store_.Platforms(app.bundle)) {
            const std::string link = StoreLink(platform);
            if (!link.empty()) {
                items += "<a class=\"button\" href=\"" + HtmlEscape(link) + "\">" +
                         HtmlEscape(platform.os == "iOS" ? "App Store" : "Google Play") + "</a>";
            }
        }
        if (!app.path.empty() && pages_.Find("appli/" + app.path + "/help", language)) {
            items += "<a class=\"button secondary\" href=\"../appli/" + HtmlEscape(app.path) +
                     "/help.php?Lang=" + (ja ? "Ja" : "En") + "\">" +
                     (ja ? "遊び方" : "How to play") + "</a>";
        }
        items += "</p></li>\n";
    }
    if (items.empty()) {
        items = std::string("<li class=\"app\"><p>") +
                (ja ? "ただいま紹介できるアプリはありません。" : "No apps to show at the moment.") +
                "</p></li>";
    }
    auto values = PageValues();
    values["apps"] = items;
    values["name"] = HtmlEscape(caller);
    if (!pages_.Find("applist/all", language)) {
        NotFoundPage(request, response);
        return;
    }
    response.AddHeader("Cache-Control", "no-cache");
    response.Set(200, pages_.Render("applist/all", language, values), kHtml);
}

void HttpService::NotFoundPage(const http::Request& request, http::Response& response) {
    const std::string language =
        PageLanguage(ParamOrEmpty(request, "Lang"), HeaderOrEmpty(request, "Accept-Language"));
    const std::string html = pages_.Render("not_found", language, PageValues());
    response.Set(404,
                 html.empty() ? "<!doctype html><title>Not Found</title><h1>Not Found</h1>" : html,
                 kHtml);
}

void HttpService::Health(const http::Request&, http::Response& response) {
    store_.Ping();
    Answer(response, "ok", kText);
}

}  // namespace srv
