// The full network on the desktop: banner and rectangle views, interstitials
// and the one rewarded-video object, each unit loading from the ad service as
// the "full" network and reporting loaded / failed / closed / rewarded.
#pragma once

#include <memory>

#include "platform/services/ad_networks.h"
#include "platform/services/ads/house_ad_context.h"

namespace engine::ads {

class HouseFullNetwork final : public FullAdNetwork {
  public:
    explicit HouseFullNetwork(HouseAdContext& context);
    ~HouseFullNetwork() override;

    std::unique_ptr<FullAdUnit> CreateBanner(FullAdEvents events) override;
    std::unique_ptr<FullAdUnit> CreateRectangle(FullAdEvents events) override;
    std::unique_ptr<FullAdUnit> CreateInterstitial(FullAdEvents events) override;
    FullAdUnit& RewardedVideo() override;
    void SubscribeRewardedVideo(FullAdEvents events) override;

    // The name the loaded event gives as the serving adapter's class.
    static constexpr const char* kAdapterClassName = "HouseAdsAdapter";
    // What one completed video earns, as the network reports it.
    static constexpr double kRewardAmount = 1.0;
    static constexpr const char* kRewardType = "Reward";

  private:
    class Unit;
    HouseAdContext& context_;
    std::unique_ptr<Unit> video_;
};

}  // namespace engine::ads
