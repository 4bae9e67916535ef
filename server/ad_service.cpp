#include "server/ad_service.h"

#include <httplib.h>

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

void Refuse(httplib::Response& response, int status, const std::string& reason) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content("Error: " + reason, "text/plain; charset=utf-8");
    AddLogNote("refused=\"" + reason + "\"");
}

std::string Param(const httplib::Request& request, const char* name) {
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

// A bundle or platform name as the game sends it; anything else is ignored
// rather than looked up.
bool PlainName(const std::string& text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

}  // namespace

void AdService::Register(httplib::Server& server) {
    auto guarded = [this](auto handler) {
        return [this, handler](const httplib::Request& request, httplib::Response& response) {
            try {
                (this->*handler)(request, response);
            } catch (const StoreError& e) {
                LogError(std::string("database: ") + e.what());
                Refuse(response, 500, "server failure");
            }
        };
    };
    server.Get("/ads/v1/serve", guarded(&AdService::Serve));
    server.Get(R"(/ads/v1/creative/(\d{1,18}))", guarded(&AdService::Creative));
    server.Post("/ads/v1/event",
                [this](const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader& body) {
                    try {
                        Event(request, response, body);
                    } catch (const StoreError& e) {
                        LogError(std::string("database: ") + e.what());
                        Refuse(response, 500, "server failure");
                    }
                });
}

void AdService::Serve(const httplib::Request& request, httplib::Response& response) {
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
    AddLogNote("ad=" + network + "/" + kind);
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
    response.set_header("Cache-Control", "no-store");
    if (fill.mode == "fail") {
        AddLogNote("fill=fail");
        response.set_content(AdFailAnswer(network, kind, unit, fill.message), kJson);
        return;
    }
    const std::string app = PlainName(Param(request, "app")) ? Param(request, "app") : "";
    const uint64_t turn = turn_.fetch_add(1);
    const auto creative = PickCreative(store_.AdCreatives(kind), app, turn);
    if (!creative) {
        AddLogNote("fill=none");
        response.set_content(AdFailAnswer(network, kind, unit, kNoFillMessage), kJson);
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
    AddLogNote("fill=" + std::to_string(creative->id));
    response.set_content(AdFillAnswer(network, kind, unit, *creative, name, storeId), kJson);
}

void AdService::Creative(const httplib::Request& request, httplib::Response& response) {
    const int64_t id = std::stoll(request.matches[1].str());
    auto data = store_.AdCreativeData(id);
    if (!data) {
        Refuse(response, 404, "no such creative");
        return;
    }
    const auto sniff = SniffCreative(*data);
    response.set_header("Cache-Control", "public, max-age=3600");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(std::move(*data), sniff ? sniff->mime : "application/octet-stream");
}

void AdService::Event(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& body) {
    auto fields = ReadForm(request, body);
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
    AddLogNote("ad=" + network + "/" + kind + " event=" + event);
    response.set_header("Cache-Control", "no-store");
    response.set_content("ok", "text/plain; charset=utf-8");
}

}  // namespace srv
