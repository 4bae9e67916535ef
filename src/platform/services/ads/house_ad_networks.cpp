#include "platform/services/ads/house_ad_networks.h"

#include "platform/services/ads/house_ad_context.h"
#include "platform/services/ads/house_basic_network.h"
#include "platform/services/ads/house_full_network.h"
#include "platform/services/ads/house_video_network.h"
#include "platform/services/external_apps.h"
#include "platform/system/log.h"

namespace engine::ads {

void HouseAdContext::OpenAdvertisedApp(const HouseAd& ad) {
    source.PostEvent(ad, "click");
    if (ad.storePage.empty()) {
        Log("Ads: " + (ad.appName.empty() ? ad.app : ad.appName) +
            " has no store page on this platform");
        return;
    }
    if (SystemBrowser::HasActive()) {
        SystemBrowser::Active().Open(ad.storePage);
    }
}

HouseAdNetworks::HouseAdNetworks(std::string baseUrl, std::string app, std::string os)
    : context_(std::make_unique<HouseAdContext>(std::move(baseUrl), std::move(app), std::move(os))),
      full_(std::make_unique<HouseFullNetwork>(*context_)),
      basic_(std::make_unique<HouseBasicNetwork>(*context_)),
      video_(std::make_unique<HouseVideoNetwork>(*context_)) {
    RegisterFrameService(this);
}

HouseAdNetworks::~HouseAdNetworks() {
    UnregisterFrameService(this);
    // The networks' units go before the ad service they ask.
    video_.reset();
    basic_.reset();
    full_.reset();
}

FullAdNetwork& HouseAdNetworks::Full() {
    return *full_;
}

BasicAdNetwork& HouseAdNetworks::Basic() {
    return *basic_;
}

VideoAdNetwork& HouseAdNetworks::Video() {
    return *video_;
}

HouseAdSource& HouseAdNetworks::Source() {
    return context_->source;
}

void HouseAdNetworks::BeginFrame(double) {
    context_->BeginFrame();
    basic_->Tick();
    video_->Tick();
}

}  // namespace engine::ads
