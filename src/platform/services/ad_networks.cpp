#include "platform/services/ad_networks.h"

namespace engine {

const char* AdKindName(AdKind kind) {
    switch (kind) {
        case AdKind::Banner:
            return "banner";
        case AdKind::Rectangle:
            return "rectangle";
        case AdKind::Interstitial:
            return "interstitial";
        case AdKind::RewardedVideo:
            return "video";
    }
    return "banner";
}

const char* VideoAdEventName(VideoAdEvent event) {
    switch (event) {
        case VideoAdEvent::DidReceive:
            return "VideoAdDidReceive";
        case VideoAdEvent::DidFailToLoad:
            return "VideoAdDidFailToLoad";
        case VideoAdEvent::DidFailToShow:
            return "VideoAdDidFailToShow";
        case VideoAdEvent::DidExpired:
            return "VideoAdDidExpired";
        case VideoAdEvent::DidComplete:
            return "VideoAdDidComplete";
        case VideoAdEvent::DidClose:
            return "VideoAdDidClose";
        case VideoAdEvent::DidOpen:
            return "VideoAdDidOpen";
        case VideoAdEvent::LoadStart:
            return "VideoAdLoadStart";
        case VideoAdEvent::LoadResult:
            return "VideoAdLoadResult";
    }
    return "VideoAdLoadStart";
}

namespace {
std::unique_ptr<AdNetworks>& ActiveNetworks() {
    static std::unique_ptr<AdNetworks> networks;
    return networks;
}
}  // namespace

AdNetworks* AdNetworks::Active() {
    return ActiveNetworks().get();
}

void AdNetworks::SetActive(std::unique_ptr<AdNetworks> networks) {
    ActiveNetworks() = std::move(networks);
}

}  // namespace engine
