// How the desktop ad networks show their ads: engine objects on a UI layer of
// their own ("AdCanvas", sorting layer 4 at orders 100..199), above the game
// and the scene switch's cover and below the launcher's alerts (500 and up),
// so the same ads show in the desktop window and in the headless host's
// captures. Its touch areas lie between the cover and the launcher's overlay.
//
// Sizes follow the phones' points: a screen is `Points()` wide, the whole
// number of 320-point columns that fits its pixels (a 1080-pixel screen is 360
// points), and one point is 640 / Points() canvas pixels.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/handle.h"
#include "platform/engine/object.h"
#include "platform/services/ads/house_ad_source.h"
#include "platform/system/math.h"

namespace engine::ads {

inline constexpr int kAdSortingLayer = 4;
inline constexpr int kAdOrder = 100;  // up to 199
inline constexpr float kAdDepth = -9.6f;

// The ad layer of the current scene, made on first use; null without a scene.
Object* AdLayer();
// The canvas's size in canvas pixels (640 wide).
Vec2 AdCanvasSize();
float ScreenPoints();
float CanvasPixelsPerPoint();

// Where a banner or rectangle sits.
struct AnchoredPlacement {
    // The full network's adaptive banner: the screen's whole width, as high as
    // the creative's shape asks. Otherwise `size` points.
    bool fullWidth = false;
    Vec2 size{320.0f, 50.0f};
    float bottomMargin = 0.0f;  // points
    enum class Horizontal { Left, Center, Right } horizontal = Horizontal::Center;
    enum class Vertical { Bottom, Top } vertical = Vertical::Bottom;
    // A band across the whole width behind the ad.
    bool expandFrame = false;
};

// A banner or rectangle on the ad layer: made when first shown and made again
// in a new scene; nothing happens with no scene.
class AnchoredAdView {
  public:
    AnchoredAdView() = default;
    ~AnchoredAdView();
    AnchoredAdView(const AnchoredAdView&) = delete;
    AnchoredAdView& operator=(const AnchoredAdView&) = delete;

    // The ad to show (replacing the last) and what a click does.
    void SetAd(std::shared_ptr<HouseAd> ad, AnchoredPlacement placement, int order,
               std::function<void()> onClick);
    void Show();
    void Hide();
    // Drops the ad and its objects.
    void Clear();
    bool HasAd() const { return ad_ != nullptr; }
    // On screen now.
    bool Visible() const;
    Object* ViewObject() const { return object_.Get(); }

  private:
    void Build();

    std::shared_ptr<HouseAd> ad_;
    AnchoredPlacement placement_;
    int order_ = kAdOrder;
    std::function<void()> onClick_;
    std::string texture_;
    Handle<Object> object_;
};

struct FullScreenCallbacks {
    std::function<void()> click;
    // Videos: watched to the end; at most once a showing.
    std::function<void()> completed;
    // The player closed the ad; `completed` tells whether a video ran out.
    std::function<void(bool completed)> closed;
};

// An interstitial picture or a rewarded video over the whole screen, with its
// close button (and, for a video, its sound and the seconds left). The view
// goes when it is closed; a view lost with its scene reports nothing.
// Returns the view's object, or an empty handle with no scene.
Handle<Object> ShowFullScreenAd(const std::shared_ptr<HouseAd>& ad, FullScreenCallbacks callbacks);

}  // namespace engine::ads
