// The adapter of the basic ad network (banners, rectangles, interstitials).
// Each unit is configured through the network's settings, set up, then loaded
// once the network says it can be called. The network reports back by calling
// this adapter's operations by name (Receive) with a message that contains
// the unit's location ID; a failed load is retried at once.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/services/ad_networks.h"

class BasicAdMng : public engine::Component {
  public:
    // The instance; set each time the component is enabled.
    static BasicAdMng* mng;

    // The unit has received an ad and can simply be shown; false each time
    // the component is enabled.
    bool bannerInit = false;
    bool rectangleInit = false;
    // The banner's scale on iOS devices, computed before the first frame.
    float scale = 1.0f;

    // Set in the scene: the layout's extra space below the game's screen in
    // pixels (UiMng::addBot); half of it lifts the banner and the rectangle.
    const int* extraBottomSpace = nullptr;

    BasicAdMng() = default;
    BasicAdMng(const BasicAdMng&) = delete;

    // Shows the banner (rectangle), or sets the unit up again when it has no
    // ad yet.
    void ShowBN();
    void ShowRC();
    void HideBN();
    void HideRC();
    void ShowIS();
    // Configure, set up and load one unit.
    void InitBanner();
    void InitRectangle();
    void InitInterstitial();
    // Drops the three units (the application quits).
    void ReleaseUnits();

    // The network's reports, by operation name.
    void BasicAdReceiveAd(const std::string& msg);
    void BasicAdFailedToReceiveAd(const std::string& msg);
    void BasicAdExceedErrorLimit(const std::string& msg);
    void BasicAdNeedConnection(const std::string& msg);
    void BasicAdReceiveFiller(const std::string& msg);
    void BasicAdInterstitialClose(const std::string& msg);
    // Runs the report named `operation`; false (and logged) for a name this
    // adapter does not have.
    bool Receive(std::string_view operation, const std::string& msg);

    // The iOS banner scale for a screen `widthPixels` wide on a device named
    // `model`: 2 on an iPad, else the width over its whole multiple of 320,
    // over 320 (1080 pixels: 1080 / 3 / 320 = 1.125).
    static float BannerScale(const std::string& model, int widthPixels);
    // The settings each unit is set up with on this device.
    engine::BasicAdUnitSettings BannerSettings() const;
    engine::BasicAdUnitSettings RectangleSettings() const;
    engine::BasicAdUnitSettings InterstitialSettings() const;

    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void SetUpAndLoad(const engine::BasicAdUnitSettings& settings);
    engine::Routine LoadWhenCallable(std::string locationId);
    int BottomMargin() const;
};
