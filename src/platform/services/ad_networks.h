// The three ad networks the game's ad adapters talk to. Phones have each
// network's own package; the desktop has none of them, so each network here
// is a small layer of our own that takes house ads (the maker's other apps)
// from the maker's server's ad service and shows them over the game: a banner
// at the bottom, a 300 x 250 rectangle, a full-screen interstitial with a
// close button, a full-screen rewarded video with its sound, the seconds left
// and a close button. A click opens the advertised app's page in the system
// browser.
//
// The three differ in how they report back, as their adapters expect:
//   - the full network: units with loaded / failed / closed / rewarded events;
//   - the basic network: units configured by settings, set up, then loaded once
//     the network can be called; it reports by calling the receiver's
//     operations by name with a message that contains the unit's location ID;
//   - the video network: one placement with nine named events.
//
// Every event arrives later on the main loop (never inside the call that
// started the work), so adapters only set flags and start requests in them.
// AdNetworks::Active() gives the networks the host created (the desktop ones
// on both hosts, reading the ad service at LauncherURL); a test may set its own.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class AdKind { Banner, Rectangle, Interstitial, RewardedVideo };

// "banner", "rectangle", "interstitial", "video": the words the ad service's
// `kind` parameter takes.
const char* AdKindName(AdKind kind);

// --- the full network -------------------------------------------------------

struct FullAdEvents {
    // The serving adapter's class name, for the adapter's log line.
    std::function<void(const std::string& adapterClassName)> loaded;
    std::function<void(const std::string& message)> failed;
    // Interstitials and videos: the player closed the full-screen ad.
    std::function<void()> closed;
    // Videos: watched to the end. At most once per shown video, whatever the
    // network's server or the player does.
    std::function<void(double amount, const std::string& type)> rewarded;
};

// One unit of the full network: a banner or rectangle view, an interstitial,
// or the network's single rewarded-video object.
class FullAdUnit {
  public:
    virtual ~FullAdUnit() = default;
    // Requests an ad (an empty request). `unitId` names the unit at the network.
    virtual void Load(const std::string& unitId) = 0;
    virtual bool IsLoaded() const = 0;
    // Banners and rectangles: visible at the bottom of the screen. Interstitials
    // and videos: full screen until the player closes them. Nothing happens
    // when no ad is loaded.
    virtual void Show() = 0;
    // Banners and rectangles only.
    virtual void Hide() = 0;
    virtual void Destroy() = 0;
};

class FullAdNetwork {
  public:
    virtual ~FullAdNetwork() = default;
    // A banner view: the full-width adaptive banner size, anchored at the bottom.
    virtual std::unique_ptr<FullAdUnit> CreateBanner(FullAdEvents events) = 0;
    // A 300 x 250 medium rectangle, anchored at the bottom.
    virtual std::unique_ptr<FullAdUnit> CreateRectangle(FullAdEvents events) = 0;
    virtual std::unique_ptr<FullAdUnit> CreateInterstitial(FullAdEvents events) = 0;
    // The network's one rewarded-video object; Subscribe replaces its events.
    virtual FullAdUnit& RewardedVideo() = 0;
    virtual void SubscribeRewardedVideo(FullAdEvents events) = 0;
};

// --- the basic network ------------------------------------------------------

// A unit's settings, in the basic network's own words.
struct BasicAdUnitSettings {
    AdKind kind = AdKind::Banner;  // banner, rectangle or interstitial
    std::string locationId;        // numeric string; empty never matches a report
    std::string type;              // "SP", "FREE" or "RECT" (not for interstitials)
    float scale = 1.0f;
    int width = 0;   // pixels, for "FREE"
    int height = 0;  // pixels, for "FREE"
    bool autoIphonePosition = false;
    std::array<int, 4> margin{};  // the fourth is the bottom margin, in pixels
    bool expandFrame = false;
    bool hidden = false;
    std::string horizontal = "CENTER";
    std::string vertical = "BOTTOM";
    // Interstitials.
    int backgroundStyle = 0;
    int closeButtonStyle = 1;
    int frequencyPercent = 100;
    bool accidentalClickGuard = false;
    bool fullScreen = true;
    // The name of the object whose operations the network calls.
    std::string receiver;
};

class BasicAdNetwork {
  public:
    virtual ~BasicAdNetwork() = default;
    // Sets the unit up; false when the settings cannot be used (logged).
    virtual bool Setup(const BasicAdUnitSettings& settings) = 0;
    // Whether the network can be called for the unit yet (true some frames
    // after Setup).
    virtual bool CanCall(const std::string& locationId) const = 0;
    virtual void Load(const std::string& locationId) = 0;
    virtual void Show(const std::string& locationId) = 0;
    virtual void Hide(const std::string& locationId) = 0;
    // Drops the unit (the application quits).
    virtual void Release(const std::string& locationId) = 0;
    // How the network reports: it calls `operation` ("BasicAdReceiveAd",
    // "BasicAdFailedToReceiveAd", "BasicAdExceedErrorLimit",
    // "BasicAdNeedConnection", "BasicAdReceiveFiller",
    // "BasicAdInterstitialClose") on the object named `receiver` with a message
    // containing the unit's location ID.
    using Report = std::function<void(const std::string& receiver, const std::string& operation,
                                      const std::string& message)>;
    virtual void SetReport(Report report) = 0;
};

// --- the video network ------------------------------------------------------

enum class VideoAdEvent {
    DidReceive,
    DidFailToLoad,
    DidFailToShow,
    DidExpired,
    DidComplete,
    DidClose,
    DidOpen,
    LoadStart,
    LoadResult
};

// "VideoAdDidReceive", ... "VideoAdLoadResult".
const char* VideoAdEventName(VideoAdEvent event);

struct VideoAdEventInfo {
    VideoAdEvent event = VideoAdEvent::LoadStart;
    std::string placementId;
    std::string networkName;  // the serving network, where given
    std::string detail;       // the error text or the load result, where given
};

class VideoAdNetwork {
  public:
    virtual ~VideoAdNetwork() = default;
    // Initialises the network for the placement and registers the listener.
    virtual void Init(const std::string& placementId,
                      std::function<void(const VideoAdEventInfo&)> listener) = 0;
    virtual void Load() = 0;
    virtual bool IsReady() const = 0;
    // Plays the loaded video full screen; DidComplete comes at most once, and
    // only when it was watched to the end.
    virtual void Show() = 0;
};

// --- the networks the host made --------------------------------------------

class AdNetworks {
  public:
    virtual ~AdNetworks() = default;
    virtual FullAdNetwork& Full() = 0;
    virtual BasicAdNetwork& Basic() = 0;
    virtual VideoAdNetwork& Video() = 0;

    // The networks set last (a test's, or the host's); null when none is set.
    static AdNetworks* Active();
    static void SetActive(std::unique_ptr<AdNetworks> networks);
};

}  // namespace engine
