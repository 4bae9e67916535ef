// The desktop ad networks' one way to their ads: the maker's server's house-ad
// service under LauncherURL. A request names the network, the kind of unit,
// the unit's ID, this app and its platform; the operator's fill setting there
// decides whether it fills (after a delay, if set) or fails with a message.
// A fill names a creative on the same server, which is fetched, checked and
// decoded (off the main thread) before the ad counts as loaded.
//
// Only the server at LauncherURL is trusted: a creative address on any other
// origin, an answer that is not a picture or video the game decodes, or one
// over the size limits is a failed load with a log line. Results are handed
// back on the main thread, always in a later frame than the request.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/ad_networks.h"
#include "platform/services/ads/creative_image.h"
#include "platform/services/ads/ogg_video.h"

namespace engine::ads {

// A loaded ad: what to show and what a click opens.
struct HouseAd {
    std::string network;
    AdKind kind = AdKind::Banner;
    std::string unit;
    std::string app;  // the advertised app's bundle
    std::string appName;
    std::string storePage;            // the app's page at its store; empty when it has none here
    DecodedImage image;               // banners, rectangles, interstitials
    std::shared_ptr<OggVideo> video;  // rewarded videos
};

struct HouseAdResult {
    std::shared_ptr<HouseAd> ad;  // null on failure
    std::string message;          // the failure, as the network reports it
    bool unreachable = false;     // the ad service did not answer at all
};

// "scheme://host[:port]" of an absolute http(s) address, or empty.
std::string OriginOf(const std::string& url);
// The address of `ref` (absolute, or relative to `base`) when it lies on
// base's origin; empty otherwise.
std::string ResolveOnOrigin(const std::string& base, const std::string& ref);

class HouseAdSource {
  public:
    // `baseUrl`: the maker's server (LauncherURL). `app`, `os`: this app's
    // bundle and platform as the server's app list names them.
    HouseAdSource(std::string baseUrl, std::string app, std::string os);
    ~HouseAdSource();
    HouseAdSource(const HouseAdSource&) = delete;
    HouseAdSource& operator=(const HouseAdSource&) = delete;

    using Done = std::function<void(const HouseAdResult&)>;
    // Asks for an ad; `done` runs later on the main thread, unless the ticket
    // returned is cancelled (or the source is gone) first.
    std::uint64_t Request(const std::string& network, AdKind kind, const std::string& unit,
                          Done done);
    void Cancel(std::uint64_t ticket);

    // Counts an impression, click or completed video at the ad service.
    void PostEvent(const HouseAd& ad, const char* event);

    // Moves decoded creatives on to their requesters; the networks call it
    // once a frame.
    void Poll();
    // Requests in flight (asked, fetching or decoding).
    std::size_t InFlight() const { return pending_.size(); }

    const std::string& BaseUrl() const { return base_; }

  private:
    struct Work;
    void Finish(std::uint64_t ticket, HouseAdResult result);
    void Fail(std::uint64_t ticket, const std::string& message, bool logIt);
    void OnServe(std::uint64_t ticket, const std::string& body);
    void OnCreative(std::uint64_t ticket, std::string body);

    std::string base_;
    std::string app_;
    std::string os_;
    std::uint64_t nextTicket_ = 0;
    std::vector<std::unique_ptr<Work>> pending_;
    // Shared with the HTTP callbacks, which may outlive this source.
    std::shared_ptr<HouseAdSource*> self_;
};

}  // namespace engine::ads
