// The three desktop ad networks together, as the host installs them for the
// game (AdNetworks::SetActive): one ad service at the maker's server, and one
// frame in which the networks hand over what has arrived.
#pragma once

#include <memory>
#include <string>

#include "platform/services/ad_networks.h"
#include "platform/system/frame_service.h"

namespace engine::ads {

class HouseAdContext;
class HouseFullNetwork;
class HouseBasicNetwork;
class HouseVideoNetwork;
class HouseAdSource;

class HouseAdNetworks final : public AdNetworks, public FrameService {
  public:
    // `baseUrl`: the maker's server (LauncherURL); `app`: this app's bundle
    // in its app list; `os`: "Android" or "iOS".
    HouseAdNetworks(std::string baseUrl, std::string app, std::string os);
    ~HouseAdNetworks() override;

    FullAdNetwork& Full() override;
    BasicAdNetwork& Basic() override;
    VideoAdNetwork& Video() override;

    void BeginFrame(double dt) override;

    // For tests: the ad service's client.
    HouseAdSource& Source();

  private:
    std::unique_ptr<HouseAdContext> context_;
    std::unique_ptr<HouseFullNetwork> full_;
    std::unique_ptr<HouseBasicNetwork> basic_;
    std::unique_ptr<HouseVideoNetwork> video_;
};

}  // namespace engine::ads
