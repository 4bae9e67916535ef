#include "platform/services/ads/house_video_network.h"

#include <utility>

#include "platform/services/ads/ad_views.h"
#include "platform/system/log.h"

namespace engine::ads {

HouseVideoNetwork::HouseVideoNetwork(HouseAdContext& context) : context_(context) {}

HouseVideoNetwork::~HouseVideoNetwork() {
    if (ticket_ != 0) {
        context_.source.Cancel(ticket_);
    }
}

void HouseVideoNetwork::Init(const std::string& placementId,
                             std::function<void(const VideoAdEventInfo&)> listener) {
    placement_ = placementId;
    listener_ = std::move(listener);
}

void HouseVideoNetwork::Emit(VideoAdEvent event, std::string detail, bool withNetwork) {
    VideoAdEventInfo info;
    info.event = event;
    info.placementId = placement_;
    info.networkName = withNetwork ? kNetworkName : "";
    info.detail = std::move(detail);
    std::weak_ptr<int> alive = alive_;
    context_.Later([this, alive, info] {
        if (!alive.expired() && listener_) {
            auto listener = listener_;
            listener(info);
        }
    });
}

void HouseVideoNetwork::Load() {
    if (ticket_ != 0) {
        return;  // one load at a time; its result reports for both calls
    }
    if (ad_ != nullptr && showing_.Get() == nullptr) {
        // A video is ready already: the network says so again.
        Emit(VideoAdEvent::DidReceive, "", true);
        return;
    }
    if (failures_ >= kErrorLimit && context_.Frame() < restUntil_) {
        loadWaiting_ = true;  // Tick starts it once the rest is over
        return;
    }
    StartLoad();
}

void HouseVideoNetwork::StartLoad() {
    loadWaiting_ = false;
    Emit(VideoAdEvent::LoadStart);
    ticket_ = context_.source.Request("video", AdKind::RewardedVideo, placement_,
                                      [this](const HouseAdResult& result) { OnResult(result); });
}

void HouseVideoNetwork::OnResult(const HouseAdResult& result) {
    ticket_ = 0;
    if (!result.ad) {
        if (++failures_ >= kErrorLimit) {
            restUntil_ = context_.Frame() + kRestFrames;
        }
        Emit(VideoAdEvent::LoadResult, "failed: " + result.message, true);
        Emit(VideoAdEvent::DidFailToLoad, result.message, true);
        return;
    }
    failures_ = 0;
    ad_ = result.ad;
    loadedAt_ = std::chrono::steady_clock::now();
    Emit(VideoAdEvent::LoadResult, "loaded", true);
    Emit(VideoAdEvent::DidReceive, "", true);
}

bool HouseVideoNetwork::IsReady() const {
    return ad_ != nullptr && showing_.Get() == nullptr;
}

void HouseVideoNetwork::Show() {
    if (!IsReady()) {
        Emit(VideoAdEvent::DidFailToShow, "no video is ready", true);
        return;
    }
    std::shared_ptr<HouseAd> ad = std::move(ad_);
    std::weak_ptr<int> alive = alive_;
    auto completed = std::make_shared<bool>(false);
    FullScreenCallbacks callbacks;
    callbacks.click = [this, alive, ad] {
        if (!alive.expired()) {
            context_.OpenAdvertisedApp(*ad);
        }
    };
    callbacks.completed = [this, alive, ad, completed] {
        // One completion for one showing, however often the end is reached.
        if (alive.expired() || *completed) {
            return;
        }
        *completed = true;
        context_.source.PostEvent(*ad, "complete");
        Emit(VideoAdEvent::DidComplete, "", true);
    };
    callbacks.closed = [this, alive](bool) {
        if (!alive.expired()) {
            Emit(VideoAdEvent::DidClose, "", true);
        }
    };
    showing_ = ShowFullScreenAd(ad, std::move(callbacks));
    if (showing_.Get() == nullptr) {
        ad_ = std::move(ad);
        Emit(VideoAdEvent::DidFailToShow, "there is no screen to show the video on", true);
        return;
    }
    context_.source.PostEvent(*ad, "impression");
    Emit(VideoAdEvent::DidOpen, "", true);
}

void HouseVideoNetwork::Tick() {
    if (loadWaiting_ && ticket_ == 0 && context_.Frame() >= restUntil_) {
        failures_ = 0;
        StartLoad();
    }
    if (ad_ != nullptr && showing_.Get() == nullptr &&
        std::chrono::steady_clock::now() - loadedAt_ >
            std::chrono::duration<double>(kExpirySeconds)) {
        ad_.reset();
        Emit(VideoAdEvent::DidExpired, "", true);
    }
}

}  // namespace engine::ads
