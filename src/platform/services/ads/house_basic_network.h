// The basic network on the desktop: units set up from their settings, callable
// a few frames later, loading from the ad service as the "basic" network and
// reporting by calling the receiver's operations by name, with a message that
// holds the unit's location ID.
//
// Like a network's own package it guards the ad service: a unit that fails
// kErrorLimit times in a row is told so (BasicAdExceedErrorLimit) and rests
// kRestFrames before loading again by itself, and a unit that cannot reach
// the service at all is told that (BasicAdNeedConnection) and tries again by
// itself kRetryFrames later.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/services/ad_networks.h"
#include "platform/services/ads/house_ad_context.h"

namespace engine::ads {

class HouseBasicNetwork final : public BasicAdNetwork {
  public:
    explicit HouseBasicNetwork(HouseAdContext& context);
    ~HouseBasicNetwork() override;

    bool Setup(const BasicAdUnitSettings& settings) override;
    bool CanCall(const std::string& locationId) const override;
    void Load(const std::string& locationId) override;
    void Show(const std::string& locationId) override;
    void Hide(const std::string& locationId) override;
    void Release(const std::string& locationId) override;
    void SetReport(Report report) override;

    // Once a frame, from the networks' frame.
    void Tick();

    static constexpr int kSetupFrames = 3;
    static constexpr int kErrorLimit = 5;
    static constexpr int kRestFrames = 60 * 30;
    static constexpr int kRetryFrames = 60 * 10;

  private:
    struct Unit;
    Unit* Find(const std::string& locationId) const;
    void Request(Unit& unit);
    void OnResult(const std::string& locationId, const HouseAdResult& result);
    void Send(const Unit& unit, const char* operation, const std::string& message);

    HouseAdContext& context_;
    Report report_;
    std::map<std::string, std::unique_ptr<Unit>> units_;
    // Read by full-screen views, which may outlive the network.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace engine::ads
