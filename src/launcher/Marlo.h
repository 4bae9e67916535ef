// The maker's launcher. Every launch passes through it before play: it covers
// the screen with its own overlay, asks the maker's launcher server four
// things one after another (the connection's country, the maker's common
// device data, this app's properties, this app's notice), publishes what it
// learnt in its statics, and then either takes the overlay away or leaves it
// up under one alert (no network, update, maintenance, notice). When every
// request of the chain succeeded it hands over to the second start-up phase
// (DataMng::AdSetting). The same overlay carries the tracking prompt and the
// in-app web page panel (MLWebViewMng); the review request is counted here.
//
// One Marlo lives on UiMng::MarloObject and survives scene switches.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/canvas.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/touch_area.h"

class MLWebViewMng;

class Marlo : public engine::Component {
  public:
    // --- shared
    static engine::Handle<Marlo> mng;
    static engine::Handle<MLWebViewMng> webviewMng;
    static std::vector<std::string> iPadModelList;           // ["iPad8", "iPad13"]
    static std::vector<std::pair<float, float>> iPhoneList;  // known phone sizes, pixels
    static std::string AppID;      // store identifier; the server's once known
    static std::string Version;    // newest published version
    static std::string ReviewVer;  // version in store review ["0.0.0"]
    // Banners, rectangles, interstitials (FullAdFlag) and rewarded videos
    // (FullAdVideoFlag) from the full network: the same variables as
    // FullAdMng's, which the ad routing reads.
    static bool& FullAdFlag;
    static bool& FullAdVideoFlag;
    static bool MaintenanceFlag;

    // --- set in the scene (the launcher's builder)
    std::string Bundle;                     // this app's key in the server's tables
    std::string Path;                       // this app's folder on the server (web page addresses)
    engine::Handle<engine::Canvas> canvas;  // the full-screen overlay layer
    engine::Handle<engine::TouchArea> boxCollider;  // swallows taps while the overlay is up
    engine::Handle<engine::Object> BackgroundObj;
    engine::Handle<engine::Object> AlertObj;
    engine::Handle<engine::Object> AlertNetwork;
    engine::Handle<engine::Object> AlertMaintenance;
    engine::Handle<engine::Object> AlertUpdate;
    engine::Handle<engine::Object> AlertNews;
    engine::Handle<engine::Object> AlertAtt;
    engine::Handle<engine::Object> NewsDiscriptObj;
    engine::Handle<engine::Object> NewsCheckObj;
    engine::Handle<engine::Object> NewsCloseObj;
    engine::Handle<engine::Label> NewsDiscript;
    engine::Handle<engine::Object> WebViewObj;  // carries MLWebViewMng
    // The alerts' labels, for the English texts.
    engine::Handle<engine::Label> NetworkIndex, NetworkDiscript, NetworkLink;
    engine::Handle<engine::Label> MaintenanceIndex, MaintenanceDiscript, MaintenanceLink;
    engine::Handle<engine::Label> UpdateIndex, UpdateDiscript, UpdateLink;
    engine::Handle<engine::Label> NewsIndex, NewsCheck, NewsClose;
    engine::Handle<engine::Label> AttIndex, AttDiscript, AttCaution, AttAllow, AttExtend,
        AttNotAllow;

    // --- per launch
    std::string OS;
    bool NonNetworkFlag = false;
    bool UpdateFlag = false;
    bool NewsFlag = false;
    bool NewsLinkFlag = false;
    std::string LinkURL;
    int timeOut = 5;
    int RequirePlayCount = 5;
    int AttDefCheckCount = 5;
    int AttMaxCheckCount = 10;

    // Starts (or restarts) the start-up chain.
    void Init();
    // The end of the chain: the second start-up phase when nothing failed.
    void ProcessContinue();
    // Alerts, tracking prompt and review.
    void ShowAlert();
    void ButtonControl(const std::string& type);
    void OnClose();
    void CheckATT();
    void RequestATT();
    void RequestReview();
    // The overlay layer and its full-screen touch area up or down (the web
    // page panel brings it up over a free game, too).
    void SetOverlay(bool up);

    // The launcher's own start and the review's count: subscribed while the
    // component lives.
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // True while a start-up chain runs (a second one is never started beside it).
    bool ChainRunning() const { return chainRunning_; }
    // True once this launch handed over to the second start-up phase.
    static bool adSettingDone;
    // How many start-up chains ended, for tests and the benchmark.
    int ChainsEnded() const { return chainsEnded_; }
    // Wall-clock seconds the last chain took, from its first request to its
    // decision.
    double LastChainSeconds() const { return lastChainSeconds_; }
    // The height the notice box has grown to, canvas pixels.
    float NoticeBoxHeight() const;

    // The launcher server's time-out of the country check, seconds.
    static constexpr double kCountryTimeout = 5.0;
    static constexpr double kCloseSeconds = 0.25;

    // The launcher's texts in English, label by label (the Japanese ones are
    // authored on the labels).
    static void PutEnglishTexts(Marlo& marlo);

  private:
    engine::Routine Chain();
    engine::Routine CountryCode();
    engine::Routine GetCommonInfo();
    engine::Routine GetProperty();
    engine::Routine GetNortification();
    engine::Routine ShowAlertCtr();
    engine::Routine OnCloseEnd();
    engine::Routine RequestReviewAndroid(int cnt);

    std::string Endpoint(const char* path) const;
    void SetSheet(bool opaque);
    // The result of one POST of the chain, or its failure logged and flagged.
    bool Succeeded(const engine::HttpResult& result);

    bool chainRunning_ = false;
    bool reviewRunning_ = false;
    int chainsEnded_ = 0;
    double lastChainSeconds_ = 0.0;
    std::chrono::steady_clock::time_point chainStart_;
    std::uint64_t launcherHook_ = 0;
    std::uint64_t reviewHook_ = 0;
};
