// The video network on the desktop: one placement of rewarded videos, loaded
// from the ad service as the "video" network, reporting its nine events, each
// in a later frame than the call that caused it. A loaded video that has not
// been shown for kExpirySeconds expires, as a network's own ads do. After
// kErrorLimit failed loads in a row the next load waits kRestFrames, so that
// an adapter that loads again at every failure does not flood the ad service.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/handle.h"
#include "platform/engine/object.h"
#include "platform/services/ad_networks.h"
#include "platform/services/ads/house_ad_context.h"

namespace engine::ads {

class HouseVideoNetwork final : public VideoAdNetwork {
  public:
    explicit HouseVideoNetwork(HouseAdContext& context);
    ~HouseVideoNetwork() override;

    void Init(const std::string& placementId,
              std::function<void(const VideoAdEventInfo&)> listener) override;
    void Load() override;
    bool IsReady() const override;
    void Show() override;

    void Tick();

    static constexpr const char* kNetworkName = "HouseAds";
    static constexpr double kExpirySeconds = 3600.0;
    static constexpr int kErrorLimit = 5;
    static constexpr int kRestFrames = 60 * 30;

  private:
    void Emit(VideoAdEvent event, std::string detail = "", bool withNetwork = false);
    void OnResult(const HouseAdResult& result);
    void StartLoad();

    HouseAdContext& context_;
    std::string placement_;
    std::function<void(const VideoAdEventInfo&)> listener_;
    std::uint64_t ticket_ = 0;
    int failures_ = 0;
    std::uint64_t restUntil_ = 0;
    bool loadWaiting_ = false;
    std::shared_ptr<HouseAd> ad_;
    std::chrono::steady_clock::time_point loadedAt_;
    Handle<Object> showing_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace engine::ads
