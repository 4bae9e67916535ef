#include "platform/services/ads/house_ad_source.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/system/config.h"
#include "platform/system/http.h"
#include "platform/system/log.h"

namespace engine::ads {

namespace {

// The ad service may hold an answer back for up to 30 s when its operator
// asks for a slow network; give it that and a little more.
constexpr double kServeTimeoutSeconds = 40.0;
constexpr double kCreativeTimeoutSeconds = 30.0;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string OriginOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        return "";
    }
    const std::string name = Lower(url.substr(0, scheme));
    if (name != "http" && name != "https") {
        return "";
    }
    const std::size_t hostStart = scheme + 3;
    const std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string host = Lower(url.substr(
        hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart));
    // A user name in the address ("http://trusted@elsewhere/") is refused
    // outright rather than parsed.
    if (host.empty() || host.find('@') != std::string::npos ||
        host.find('\\') != std::string::npos) {
        return "";
    }
    if (host.find(':') == std::string::npos || host.back() == ']') {
        host += name == "https" ? ":443" : ":80";
    }
    return name + "://" + host;
}

std::string ResolveOnOrigin(const std::string& base, const std::string& ref) {
    const std::string origin = OriginOf(base);
    if (origin.empty() || ref.empty()) {
        return "";
    }
    if (ref.find("://") != std::string::npos) {
        return OriginOf(ref) == origin ? ref : "";
    }
    // "//host/..." names another host; a backslash may be read as a slash.
    if (ref.starts_with("//") || ref.find('\\') != std::string::npos ||
        ref.find(':') != std::string::npos) {
        return "";
    }
    if (ref.front() == '/') {
        // Absolute path on the server: keep base's scheme and host as written.
        const std::size_t hostEnd = base.find_first_of("/?#", base.find("://") + 3);
        return base.substr(0, hostEnd) + ref;
    }
    std::string dir = base.substr(0, base.find_first_of("?#"));
    const std::size_t lastSlash = dir.rfind('/');
    if (lastSlash != std::string::npos && lastSlash > dir.find("://") + 2) {
        dir.erase(lastSlash + 1);
    } else {
        dir += '/';
    }
    return dir + ref;
}

struct HouseAdSource::Work {
    std::uint64_t ticket = 0;
    Done done;
    std::shared_ptr<HouseAd> ad;
    std::shared_ptr<HttpCall> call;
    std::future<HouseAdResult> decoding;
    // A failure found before anything was asked, handed over at the next Poll.
    bool failedEarly = false;
    std::string message;
};

HouseAdSource::HouseAdSource(std::string baseUrl, std::string app, std::string os)
    : base_(std::move(baseUrl)),
      app_(std::move(app)),
      os_(std::move(os)),
      self_(std::make_shared<HouseAdSource*>(this)) {
    if (!base_.empty() && base_.back() != '/') {
        base_ += '/';
    }
}

HouseAdSource::~HouseAdSource() {
    *self_ = nullptr;
    for (auto& p : pending_) {
        if (p->call) {
            p->call->Cancel();
        }
    }
}

std::uint64_t HouseAdSource::Request(const std::string& network, AdKind kind,
                                     const std::string& unit, Done done) {
    auto pending = std::make_unique<Work>();
    pending->ticket = ++nextTicket_;
    pending->done = std::move(done);
    pending->ad = std::make_shared<HouseAd>();
    pending->ad->network = network;
    pending->ad->kind = kind;
    pending->ad->unit = unit;
    const std::uint64_t ticket = pending->ticket;
    HttpClient* http = HttpClient::Instance();
    if (OriginOf(base_).empty() || http == nullptr) {
        pending->failedEarly = true;
        pending->message =
            OriginOf(base_).empty() ? "No ad server is configured (LauncherURL)" : "No network";
    } else {
        const std::string url = base_ + "ads/v1/serve?" +
                                HttpClient::EncodeForm({{"network", network},
                                                        {"kind", AdKindName(kind)},
                                                        {"unit", unit},
                                                        {"app", app_},
                                                        {"os", os_}});
        HttpOptions options;
        options.timeoutSeconds = kServeTimeoutSeconds;
        pending->call = http->Get(url, options);
        std::weak_ptr<HouseAdSource*> self = self_;
        pending->call->OnDone([self, ticket](const HttpResult& result) {
            auto alive = self.lock();
            if (!alive || *alive == nullptr) {
                return;
            }
            HouseAdSource* source = *alive;
            if (!result.ok) {
                // The service's refusals read "Error: <reason>".
                const std::string message =
                    result.status != 0 && result.body.starts_with("Error: ")
                        ? "The ad service refused the request: " + result.body.substr(7, 200)
                        : "Failed to reach the ad service: " +
                              (result.error.empty() ? std::string("no answer") : result.error);
                LogWarning("Ads: " + message);
                // An HTTP error status is an answer; no status at all is none.
                source->Finish(ticket, {nullptr, message, result.status == 0});
                return;
            }
            source->OnServe(ticket, result.body);
        });
    }
    pending_.push_back(std::move(pending));
    return ticket;
}

void HouseAdSource::Cancel(std::uint64_t ticket) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if ((*it)->ticket == ticket) {
            if ((*it)->call) {
                (*it)->call->Cancel();
            }
            // A decoding in progress is waited for by the future's destructor;
            // it is quick and holds nothing of ours.
            pending_.erase(it);
            return;
        }
    }
}

void HouseAdSource::Finish(std::uint64_t ticket, HouseAdResult result) {
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [ticket](const auto& p) { return p->ticket == ticket; });
    if (it == pending_.end()) {
        return;
    }
    // Out of the list first: the requester may ask again from its callback.
    Done done = std::move((*it)->done);
    pending_.erase(it);
    if (done) {
        done(result);
    }
}

void HouseAdSource::Fail(std::uint64_t ticket, const std::string& message, bool logIt) {
    if (logIt) {
        LogWarning("Ads: " + message);
    }
    Finish(ticket, {nullptr, message});
}

void HouseAdSource::OnServe(std::uint64_t ticket, const std::string& body) {
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [ticket](const auto& p) { return p->ticket == ticket; });
    if (it == pending_.end()) {
        return;
    }
    Work& pending = **it;
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object() || !answer.contains("fill") || !answer["fill"].is_boolean()) {
        Fail(ticket, "Failed to load the ad: the ad service's answer cannot be read", true);
        return;
    }
    if (!answer["fill"].get<bool>()) {
        // The network's own failure: handed on as the operator wrote it.
        const auto message = answer.find("message");
        Fail(ticket,
             message != answer.end() && message->is_string() ? message->get<std::string>()
                                                             : std::string("No fill"),
             false);
        return;
    }
    auto text = [&](const char* key) {
        const auto at = answer.find(key);
        return at != answer.end() && at->is_string() ? at->get<std::string>() : std::string();
    };
    HouseAd& ad = *pending.ad;
    const bool video = ad.kind == AdKind::RewardedVideo;
    const std::string creative = ResolveOnOrigin(base_, text("creative"));
    if (creative.empty()) {
        Fail(ticket,
             "Failed to load the ad: its creative \"" + text("creative") +
                 "\" is not on the ad server " + OriginOf(base_),
             true);
        return;
    }
    const std::size_t limit = video ? kMaxVideoBytes : kMaxImageBytes;
    const auto bytes = answer.find("bytes");
    if (bytes != answer.end() && bytes->is_number_unsigned() &&
        bytes->get<std::uint64_t>() > limit) {
        Fail(ticket,
             "Failed to load the ad: its creative has " +
                 std::to_string(bytes->get<std::uint64_t>()) + " bytes, more than the " +
                 std::to_string(limit) + " allowed",
             true);
        return;
    }
    ad.app = text("app");
    ad.appName = text("name");
    const std::string storeId = text("store_id");
    if (!storeId.empty()) {
        const char* page = os_ == "iOS" ? "IosStorePageURL" : "StorePageURL";
        const std::string prefix = Config::GetString(page);
        if (!prefix.empty()) {
            ad.storePage = prefix + HttpClient::EncodeForm({{"", storeId}}).substr(1);
        }
    }
    HttpClient* http = HttpClient::Instance();
    if (http == nullptr) {
        Fail(ticket, "No network", true);
        return;
    }
    HttpOptions options;
    options.timeoutSeconds = kCreativeTimeoutSeconds;
    pending.call = http->Get(creative, options);
    std::weak_ptr<HouseAdSource*> self = self_;
    pending.call->OnDone([self, ticket](const HttpResult& result) {
        auto alive = self.lock();
        if (!alive || *alive == nullptr) {
            return;
        }
        if (!result.ok) {
            (*alive)->Fail(ticket,
                           "Failed to load the ad's creative: " +
                               (result.error.empty() ? std::string("no answer") : result.error),
                           true);
            return;
        }
        (*alive)->OnCreative(ticket, result.body);
    });
}

void HouseAdSource::OnCreative(std::uint64_t ticket, std::string body) {
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [ticket](const auto& p) { return p->ticket == ticket; });
    if (it == pending_.end()) {
        return;
    }
    Work& pending = **it;
    pending.call.reset();
    std::shared_ptr<HouseAd> ad = pending.ad;
    // Decoding a video takes a while; the main loop goes on meanwhile.
    pending.decoding = std::async(std::launch::async, [ad, data = std::move(body)]() {
        HouseAdResult result;
        std::string reason;
        if (ad->kind == AdKind::RewardedVideo) {
            std::unique_ptr<OggVideo> video = OggVideo::Open(data, &reason);
            if (video) {
                ad->video = std::move(video);
                result.ad = ad;
            }
        } else if (auto image = DecodeCreativeImage(data, &reason)) {
            ad->image = std::move(*image);
            result.ad = ad;
        }
        if (!result.ad) {
            result.message = "Failed to load the ad's creative: " + reason;
        }
        return result;
    });
}

void HouseAdSource::Poll() {
    std::vector<std::pair<std::uint64_t, HouseAdResult>> ready;
    for (auto& p : pending_) {
        if (p->failedEarly) {
            ready.push_back({p->ticket, {nullptr, p->message, true}});
        } else if (p->decoding.valid() &&
                   p->decoding.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            ready.push_back({p->ticket, p->decoding.get()});
        }
    }
    for (auto& [ticket, result] : ready) {
        if (!result.ad) {
            LogWarning("Ads: " + result.message);
        }
        Finish(ticket, std::move(result));
    }
}

void HouseAdSource::PostEvent(const HouseAd& ad, const char* event) {
    HttpClient* http = HttpClient::Instance();
    if (http == nullptr || OriginOf(base_).empty()) {
        return;
    }
    http->PostForm(base_ + "ads/v1/event", {{"network", ad.network},
                                            {"kind", AdKindName(ad.kind)},
                                            {"unit", ad.unit},
                                            {"event", event}});
}

}  // namespace engine::ads
