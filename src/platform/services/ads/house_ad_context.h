// What the three desktop ad networks share: the ad service, the work they hand
// back to the game in a later frame, and what a click on an ad does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/services/ads/house_ad_source.h"

namespace engine::ads {

class HouseAdContext {
  public:
    HouseAdContext(std::string baseUrl, std::string app, std::string os)
        : source(std::move(baseUrl), std::move(app), std::move(os)) {}

    HouseAdSource source;

    // Runs `task` at the start of the next frame, never inside the caller.
    void Later(std::function<void()> task) { later_.push_back(std::move(task)); }
    // Frames begun since the networks were made.
    std::uint64_t Frame() const { return frame_; }

    // The networks' frame: hands decoded ads and deferred events over.
    void BeginFrame() {
        ++frame_;
        source.Poll();
        std::vector<std::function<void()>> now;
        now.swap(later_);
        for (auto& task : now) {
            task();
        }
    }

    // A click: the advertised app's page in the system browser, counted at
    // the ad service.
    void OpenAdvertisedApp(const HouseAd& ad);

  private:
    std::vector<std::function<void()>> later_;
    std::uint64_t frame_ = 0;
};

}  // namespace engine::ads
