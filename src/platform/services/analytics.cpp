#include "platform/services/analytics.h"

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/http.h"
#include "platform/system/log.h"

namespace engine {
namespace {

std::unique_ptr<Analytics>& ActiveSlot() {
    static std::unique_ptr<Analytics> active;
    return active;
}

}  // namespace

bool Analytics::HasActive() {
    return ActiveSlot() != nullptr;
}

Analytics& Analytics::Active() {
    auto& slot = ActiveSlot();
    if (!slot) {
        slot = std::make_unique<LocalAnalytics>(Files::DataDir() / "analytics.jsonl",
                                                Config::GetString("AnalyticsCollectorURL"));
    }
    return *slot;
}

void Analytics::SetActive(std::unique_ptr<Analytics> analytics) {
    ActiveSlot() = std::move(analytics);
}

LocalAnalytics::LocalAnalytics(std::filesystem::path file, std::string collectorUrl)
    : file_(std::move(file)), collectorUrl_(std::move(collectorUrl)) {}

void LocalAnalytics::StartSession() {
    tracking_ = true;
    Hit("session_start", "", "");
}

void LocalAnalytics::LogScreen(const std::string& screenName) {
    if (!tracking_)
        return;  // hits outside a session are not recorded, as with a real client
    Hit("screen_view", screenName, "");
}

void LocalAnalytics::LogEvent(const std::string& category, const std::string& action) {
    if (!tracking_)
        return;
    Hit("event", category, action);
}

void LocalAnalytics::StopSession() {
    if (!tracking_)
        return;
    Hit("session_stop", "", "");
    tracking_ = false;
}

void LocalAnalytics::Hit(const std::string& type, const std::string& name,
                         const std::string& detail) {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(Device::Now().time_since_epoch())
            .count();
    nlohmann::json hit = {{"time_ms", now},         {"type", type},          {"app", appName_},
                          {"version", appVersion_}, {"profile", profileId_}, {"name", name}};
    if (!detail.empty())
        hit["detail"] = detail;

    if (file_.has_parent_path())
        Files::EnsureDirectory(file_.parent_path());
    std::ofstream out(file_, std::ios::app);
    if (out) {
        out << hit.dump() << '\n';
    } else {
        LogWarning("Failed: cannot append to " + file_.string());
    }

    if (!collectorUrl_.empty() && HttpClient::Instance() != nullptr) {
        HttpOptions options;
        options.timeoutSeconds = 10;
        HttpFormFields fields = {{"type", type},
                                 {"app", appName_},
                                 {"version", appVersion_},
                                 {"profile", profileId_},
                                 {"name", name},
                                 {"detail", detail},
                                 {"time_ms", std::to_string(now)}};
        auto call = HttpClient::Instance()->PostForm(collectorUrl_, fields, options);
        call->OnDone([url = collectorUrl_](const HttpResult& result) {
            if (!result.ok)
                LogWarning("Failed: analytics collector " + url + ": " + result.error);
        });
    }
}

}  // namespace engine
