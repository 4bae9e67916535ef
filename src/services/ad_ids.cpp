#include "services/ad_ids.h"

#include "platform/system/config.h"
#include "platform/system/device.h"

const char* AdIds::PlatformKey() {
    return engine::Device::Platform() == engine::DevicePlatform::IPhone ? "IPhone" : "Android";
}

AdIds AdIds::Current() {
    const std::string platform = PlatformKey();
    auto get = [&](const char* network, const char* name) {
        return engine::Config::GetString(std::string(network) + "." + platform + "." + name);
    };
    AdIds ids;
    ids.fullAppId = get("FullAd", "AppId");
    ids.fullBanner = get("FullAd", "BannerId");
    ids.fullRectangle = get("FullAd", "RectangleId");
    ids.fullInterstitial = get("FullAd", "InterstitialId");
    ids.fullVideo = get("FullAd", "RewardedId");
    ids.basicBanner = get("BasicAd", "BannerLocationId");
    ids.basicRectangle = get("BasicAd", "RectangleLocationId");
    ids.basicInterstitial = get("BasicAd", "InterstitialLocationId");
    ids.videoPlacement = get("VideoAd", "PlacementId");
    return ids;
}
