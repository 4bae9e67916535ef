#include "server/http_service.h"

#include <httplib.h>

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

// Per request thread: when the request started and what the handler wants in its
// access log line. httplib serves one request at a time on a thread.
thread_local std::chrono::steady_clock::time_point t_started;
thread_local std::string t_note;

}  // namespace

void AddLogNote(const std::string& note) {
    if (!t_note.empty()) {
        t_note.push_back(' ');
    }
    t_note.append(note);
}

namespace {

// The game only checks whether these bodies contain "Error", and its HTTP layer
// treats an error status as a failed request, so both carry the failure: a save
// refused with status 200 would be shown to the player as saved.
void Fail(httplib::Response& response, int status, const std::string& reason) {
    response.status = status;
    response.set_content("Error: " + reason, kText);
    if (!t_note.empty()) {
        t_note.push_back(' ');
    }
    t_note.append("refused=\"").append(reason).append("\"");
}

const char* StatusText(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 429:
            return "Too Many Requests";
        case 503:
            return "Service Unavailable";
        default:
            return status >= 500 ? "Internal Server Error" : "Request Failed";
    }
}

void Answer(httplib::Response& response, const std::string& body, const char* type) {
    response.status = 200;
    response.set_header("Cache-Control", "no-store");
    response.set_content(body, type);
}

}  // namespace

std::optional<std::map<std::string, std::string>> ReadForm(const httplib::Request& request,
                                                           const httplib::ContentReader& body) {
    // The body is read here rather than by httplib, whose own form reading stops at
    // 8 KiB; the server's payload limit still applies underneath.
    constexpr size_t kMaxBody = 1024 * 1024;
    size_t total = 0;
    if (request.is_multipart_form_data()) {
        std::map<std::string, std::string> fields;
        std::string current;
        bool repeated = false;
        const bool read = body(
            [&](const httplib::MultipartFormData& part) {
                repeated = repeated || !fields.emplace(part.name, "").second;
                current = part.name;
                return true;
            },
            [&](const char* data, size_t length) {
                total += length;
                if (total > kMaxBody) {
                    return false;
                }
                fields[current].append(data, length);
                return true;
            });
        if (!read || repeated) {
            return std::nullopt;
        }
        return fields;
    }
    std::string text;
    const bool read = body([&](const char* data, size_t length) {
        if (text.size() + length > kMaxBody) {
            return false;
        }
        text.append(data, length);
        return true;
    });
    if (!read) {
        return std::nullopt;
    }
    return ParseForm(text);
}

HttpService::HttpService(Store& store, RateLimiter& loadLimiter, const PageLibrary& pages,
                         AccessLog& log, ServiceSettings settings)
    : store_(store),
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

std::string HttpService::ClientAddress(const httplib::Request& request) const {
    auto peer = IpAddress::Parse(request.remote_addr);
    if (!peer) {
        return request.remote_addr;
    }
    auto trusted = [&](const IpAddress& address) {
        for (const IpNetwork& network : settings_.trustedProxies) {
            if (network.Contains(address)) {
                return true;
            }
        }
        return false;
    };
    if (!trusted(*peer) || !request.has_header("X-Forwarded-For")) {
        return peer->ToString();
    }
    // Each proxy appends the address it heard from, so walk from the right and stop
    // at the first hop we do not run ourselves; anything left of it is hearsay.
    IpAddress client = *peer;
    std::string chain;
    for (size_t i = 0; i < request.get_header_value_count("X-Forwarded-For"); ++i) {
        if (!chain.empty()) {
            chain.push_back(',');
        }
        chain.append(request.get_header_value("X-Forwarded-For", i));
    }
    size_t end = chain.size();
    while (end > 0) {
        size_t comma = chain.rfind(',', end - 1);
        const size_t begin = comma == std::string::npos ? 0 : comma + 1;
        std::string item = chain.substr(begin, end - begin);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        auto hop = IpAddress::Parse(item);
        if (!hop) {
            break;
        }
        client = *hop;
        if (!trusted(*hop)) {
            break;
        }
        if (comma == std::string::npos) {
            break;
        }
        end = comma;
    }
    return client.ToString();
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

void HttpService::Register(httplib::Server& server) {
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        t_started = std::chrono::steady_clock::now();
        t_note.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_started)
                .count();
        log_.Write(ClientAddress(request), request.method, request.path, response.status,
                   response.body.size(), ms, t_note);
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& response) {
            // Statuses that httplib sets itself (no such path, body too large) still
            // get a body the game recognises as a failure.
            if (response.body.empty()) {
                response.set_content(std::string("Error: ") + StatusText(response.status), kText);
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                LogError(std::string("request failed: ") + e.what());
            } catch (...) {
                LogError("request failed");
            }
            Fail(response, 500, "server failure");
        });

    auto guarded =
        [this](void (HttpService::*handler)(const httplib::Request&, httplib::Response&)) {
            return [this, handler](const httplib::Request& request, httplib::Response& response) {
                try {
                    (this->*handler)(request, response);
                } catch (const StoreError& e) {
                    LogError(std::string("database: ") + e.what());
                    Fail(response, 500, "server failure");
                }
            };
        };

    server.Get("/appli/ipcheck_v2.php", guarded(&HttpService::CountryCheck));
    auto guardedPost = [this](void (HttpService::*handler)(const httplib::Request&,
                                                           httplib::Response&,
                                                           const httplib::ContentReader&)) {
        return [this, handler](const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& body) {
            try {
                (this->*handler)(request, response, body);
            } catch (const StoreError& e) {
                LogError(std::string("database: ") + e.what());
                Fail(response, 500, "server failure");
            }
        };
    };
    server.Post("/appli/AppProperty/mysql_GetData.php", guardedPost(&HttpService::LauncherData));
    server.Post("/appli/Tarnhill/TransferCheck.php", guardedPost(&HttpService::TransferCheck));
    server.Get("/appli/Tarnhill/PropertyV3.php", guarded(&HttpService::PropertyCheck));
    server.Get("/appli/privacy/jp/", [this](const httplib::Request& q, httplib::Response& r) {
        PrivacyPage(q, r, "ja");
    });
    server.Get("/appli/privacy/en/", [this](const httplib::Request& q, httplib::Response& r) {
        PrivacyPage(q, r, "en");
    });
    server.Get(R"(/appli/privacy/(jp|en))", [](const httplib::Request& q, httplib::Response& r) {
        r.set_redirect(q.path + "/", 301);
    });
    server.Get("/applist/all.php", guarded(&HttpService::AppListPage));
    server.Get(R"(/appli/[A-Za-z0-9_-]{1,64}/[A-Za-z0-9_-]{1,64}\.php)",
               guarded(&HttpService::AppPage));
    server.Get("/healthz", guarded(&HttpService::Health));
}

void HttpService::CountryCheck(const httplib::Request& request, httplib::Response& response) {
    const std::string client = ClientAddress(request);
    std::string code;
    if (auto address = IpAddress::Parse(client); address && settings_.country) {
        code = settings_.country(*address);
    }
    // Anything but two letters tells the game to fall back to its time-zone rule.
    if (!IsCountryCode(code)) {
        code = "unknown";
    }
    t_note = "country=" + code;
    Answer(response, code, kText);
}

void HttpService::LauncherData(const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& body) {
    auto fields = ReadForm(request, body);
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
    t_note = "mode=" + (mode->size() <= 32 ? *mode : mode->substr(0, 32));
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

void HttpService::TransferCheck(const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader& body) {
    auto fields = ReadForm(request, body);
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
        t_note = "order=save2";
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
        t_note += outcome == SaveOutcome::Stored ? " result=stored" : " result=overlap";
        Answer(response, outcome == SaveOutcome::Stored ? "success" : "overlap", kText);
        return;
    }
    if (order->second == "load") {
        t_note = "order=load";
        const std::string client = LimiterKey(ClientAddress(request));
        if (!loadLimiter_.Allow(client)) {
            const int wait = loadLimiter_.RetryAfterSeconds(client, RateLimiter::Clock::now());
            response.set_header("Retry-After", std::to_string(std::max(wait, 1)));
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
        t_note += document ? " result=found" : " result=nothing";
        Answer(response, document ? *document : "nothing", kText);
        return;
    }
    Fail(response, 400, "unknown orderType");
}

void HttpService::PropertyCheck(const httplib::Request&, httplib::Response& response) {
    Answer(response, TuningBody(store_.Tuning()), kJson);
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

void HttpService::AppPage(const httplib::Request& request, httplib::Response& response) {
    // The route only lets letters, digits, "-" and "_" through, and the key only
    // names a page already in memory.
    std::string key = request.path.substr(1);
    key = key.substr(0, key.size() - 4);
    const std::string language =
        PageLanguage(request.get_param_value("Lang"), request.get_header_value("Accept-Language"));
    if (!pages_.Find(key, language)) {
        NotFoundPage(request, response);
        return;
    }
    response.set_content(pages_.Render(key, language, PageValues()), kHtml);
}

void HttpService::PrivacyPage(const httplib::Request& request, httplib::Response& response,
                              const std::string& language) {
    if (!pages_.Find("appli/privacy/index", language)) {
        NotFoundPage(request, response);
        return;
    }
    response.set_content(pages_.Render("appli/privacy/index", language, PageValues()), kHtml);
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

void HttpService::AppListPage(const httplib::Request& request, httplib::Response& response) {
    const std::string language =
        PageLanguage(request.get_param_value("Lang"), request.get_header_value("Accept-Language"));
    const std::string caller = request.get_param_value("Name");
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
    response.set_header("Cache-Control", "no-cache");
    response.set_content(pages_.Render("applist/all", language, values), kHtml);
}

void HttpService::NotFoundPage(const httplib::Request& request, httplib::Response& response) {
    const std::string language =
        PageLanguage(request.get_param_value("Lang"), request.get_header_value("Accept-Language"));
    response.status = 404;
    const std::string html = pages_.Render("not_found", language, PageValues());
    response.set_content(
        html.empty() ? "<!doctype html><title>Not Found</title><h1>Not Found</h1>" : html, kHtml);
}

void HttpService::Health(const httplib::Request&, httplib::Response& response) {
    store_.Ping();
    Answer(response, "ok", kText);
}

}  // namespace srv
