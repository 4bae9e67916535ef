#include "server/ad_service.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "server/ad_rules.h"
#include "server/http_service.h"
#include "server/server_log.h"
#include "server/store.h"

namespace srv {
namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

void Refuse(http::Response& response, int status, const std::string& reason) {
    response.AddHeader("Cache-Control", "no-store");
    response.Set(status, "Error: " + reason, "text/plain; charset=utf-8");
    response.AddLogNote("refused=\"" + reason + "\"");
}

std::string Param(const http::Request& request, const char* name) {
    return request.Param(name).value_or("");
}

constexpr std::string_view kCreativePrefix = "/ads/v1/creative/";

// A bundle or platform name as the game sends it; anything else is ignored
// rather than looked up.
bool PlainName(const std::string& text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

}  // namespace

void AdService::Register(http::Router& router) {
    using Method = void (AdService::*)(const http::Request&, http::Response&);
    auto guarded = [this](Method handler) {
        return [this, handler](const http::Request& request, http::Response& response) {
            try {
                (this->*handler)(request, response);
            } catch (const StoreError& e) {
                LogError(std::string("database: ") + e.what());
                response = http::Response();
                Refuse(response, 500, "server failure");
            }
        };
    };
    router.Get("/ads/v1/serve", guarded(&AdService::Serve));
    router.GetPrefix(std::string(kCreativePrefix), guarded(&AdService::Creative));
    router.Post("/ads/v1/event", guarded(&AdService::Event));
}

void AdService::Serve(const http::Request& request, http::Response& response) {
    const std::string network = Param(request, "network");
    const std::string kind = Param(request, "kind");
    const std::string unit = Param(request, "unit");
    if (std::string problem = AdUnitProblem(network, kind); !problem.empty()) {
        Refuse(response, 400, problem);
        return;
    }
    if (!ValidAdUnit(unit)) {
        Refuse(response, 400, "missing or malformed unit");
        return;
    }
    response.AddLogNote("ad=" + network + "/" + kind);
    AdFillRecord fill{network, kind};
    for (const AdFillRecord& f : store_.AdFills()) {
        if (f.network == network && f.kind == kind) {
            fill = f;
        }
    }
    if (fill.delayMs > 0) {
        // The operator asked for a slow network; the wait holds only this
        // request's worker.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(fill.delayMs, kMaxDelayMs)));
    }
    response.AddHeader("Cache-Control", "no-store");
    if (fill.mode == "fail") {
        response.AddLogNote("fill=fail");
        response.Set(200, AdFailAnswer(network, kind, unit, fill.message), kJson);
        return;
    }
    const std::string app = PlainName(Param(request, "app")) ? Param(request, "app") : "";
    const uint64_t turn = turn_.fetch_add(1);
    const auto creative = PickCreative(store_.AdCreatives(kind), app, turn);
    if (!creative) {
        response.AddLogNote("fill=none");
        response.Set(200, AdFailAnswer(network, kind, unit, kNoFillMessage), kJson);
        return;
    }
    std::string name;
    if (auto record = store_.App(creative->bundle)) {
        name = record->nameEn.empty() ? record->bundle : record->nameEn;
    }
    std::string storeId;
    const std::string os = Param(request, "os");
    if (PlainName(os)) {
        for (const PlatformRecord& p : store_.Platforms(creative->bundle)) {
            if (p.os == os) {
                storeId = p.storeId;
            }
        }
    }
    response.AddLogNote("fill=" + std::to_string(creative->id));
    response.Set(200, AdFillAnswer(network, kind, unit, *creative, name, storeId), kJson);
}

void AdService::Creative(const http::Request& request, http::Response& response) {
    // Creatives are named by their number: up to 18 digits, so it fits.
    const std::string digits = request.path.substr(kCreativePrefix.size());
    if (digits.empty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        HttpService::NotFound(request, response);
        return;
    }
    const int64_t id = std::stoll(digits);
    auto data = store_.AdCreativeData(id);
    if (!data) {
        Refuse(response, 404, "no such creative");
        return;
    }
    const auto sniff = SniffCreative(*data);
    response.AddHeader("Cache-Control", "public, max-age=3600");
    response.AddHeader("X-Content-Type-Options", "nosniff");
    response.Set(200, std::move(*data), sniff ? sniff->mime : "application/octet-stream");
}

void AdService::Event(const http::Request& request, http::Response& response) {
    auto fields = ReadForm(request);
    if (!fields) {
        Refuse(response, 400, "malformed form");
        return;
    }
    auto field = [&](const char* name) {
        auto it = fields->find(name);
        return it == fields->end() ? std::string() : it->second;
    };
    const std::string network = field("network");
    const std::string kind = field("kind");
    const std::string unit = field("unit");
    const std::string event = field("event");
    if (std::string problem = AdUnitProblem(network, kind); !problem.empty()) {
        Refuse(response, 400, problem);
        return;
    }
    if (!ValidAdUnit(unit)) {
        Refuse(response, 400, "missing or malformed unit");
        return;
    }
    if (std::string problem = AdEventProblem(kind, event); !problem.empty()) {
        Refuse(response, 400, problem);
        return;
    }
    store_.CountAdEvent(network, kind, unit, event);
    response.AddLogNote("ad=" + network + "/" + kind + " event=" + event);
    response.AddHeader("Cache-Control", "no-store");
    response.Set(200, "ok", "text/plain; charset=utf-8");
}

}  // namespace srv
