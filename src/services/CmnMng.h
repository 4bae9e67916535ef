// The common manager: brings the game up in a fixed order (installation ID,
// start-up analytics, settings defaults, flags, leaderboard sign-in), holds the
// flags and the shared input and busy state every screen reads, quits on the
// Android back key and removes the screenshot files when the application quits.
// It sits on the managers' object next to DataMng; other managers read and
// write its class-wide fields directly.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/hook_list.h"
#include "platform/engine/touch_area.h"
#include "platform/system/math.h"

class CmnMng : public engine::Component {
  public:
    // The instance; set each time the component is enabled.
    static CmnMng* mng;

    // Installation ID, 10 characters: the stored one, or on the first start the one
    // Functions::makeUUID makes. The same string as Functions::installId, where
    // makeUUID stores it.
    static std::string& UUID;
    // The title screen's root (copied from StartScene before the first frame).
    static engine::Handle<engine::Object> startScene;
    // Set while a screen transition or panel animation runs; menu buttons
    // ignore touches meanwhile.
    static bool processFlag;
    // World position under the pointer at the last button release, and the
    // touch area found there; a menu button acts only when it is its own.
    static engine::Vec3 tapPoint;
    static engine::Handle<engine::TouchArea> collider2d;
    static bool MusicFlag;
    static bool SoundFlag;
    static bool RecFlag;
    static bool FaceFlag;
    static bool RecSupportedFlag;
    // "Japanese" or "English"; every text choice tests it against "Japanese".
    static std::string Lang;

    // Results skipped between counted interstitials. Every property check puts it
    // back to the default before asking the server, so that is also its first value.
    // The same variable as PropertyCheck::instWaitCnt, which the check writes.
    static int& InstWaitCnt;
    // Stones one free-stone video gives, unless the server's property answer says
    // otherwise. The same variable as PropertyCheck::rewardStone.
    static int& RewardStone;

    // Set in the scene.
    engine::Handle<engine::Object> StartScene;

    // Hides the banner advertisement (the run's end does, so the result shows
    // clear). The ad networks subscribe to bannerHide; with none, nothing shows.
    static void HideBannerAd();
    static engine::HookList<> bannerHide;
    // The banner at the bottom (the scene switch asks for it) and the
    // rectangle ad (the scene switch hides it when the play scene is involved).
    // The ad networks subscribe; with none, nothing shows.
    static void ShowBannerAd();
    static engine::HookList<> bannerShow;
    static void HideRectangleAd();
    static engine::HookList<> rectangleHide;
    // The rectangle on the result board, and the full-screen interstitial (the
    // result's pacing, the point portal's closing). The ad routing subscribes.
    static void ShowRectangleAd();
    static engine::HookList<> rectangleShow;
    static void ShowInterstitial();
    static engine::HookList<> interstitialShow;

    // What the rewarded video now playing is for: "FreeStone", "GameResult",
    // "PlumoVideo" or "PlumoDouble". Callers set it before RewardVideoPlay.
    static std::string RewardType;
    // Plays a rewarded video when a network has one loaded. The ad routing
    // subscribes; with none, nothing plays and nothing is given.
    static void RewardVideoPlay();
    static engine::HookList<> rewardVideoPlay;
    // True when some network has a rewarded video loaded (each subscriber
    // sets its argument when its network has one).
    static bool RewardVideoLoaded();
    static engine::HookList<bool& /*loaded*/> rewardVideoLoaded;

    // --- what the ads hand to the point client (Japan only); the point client
    // subscribes, and with nobody subscribed nothing is sent anywhere.
    // A "PlumoVideo" video was watched: report the video mission.
    static engine::HookList<> plumoVideoReward;
    // A "PlumoDouble" video was watched: the portal shows its video result.
    static engine::HookList<bool /*success*/> plumoDoubleReward;
    // The rewarded-video network has a video ready (true), or one was watched
    // (false): the portal offers its video only while one is ready.
    static engine::HookList<bool /*ready*/> rewardVideoReady;
    // Whether a player is signed in to the point service (the interstitial
    // pacing shows one after every run then); the point client sets it.
    static engine::HookList<bool& /*signedIn*/> pointSignedIn;

    // --- the second start-up phase's part here
    // Interstitials shown or skipped since the game came up (the result
    // board's pacing).
    static int InstCnt;
    // Starts the ad networks (adNetworksInit), then FinishInit: after
    // kFinishInitSeconds of game time the title root is shown and the cover is
    // lifted onto it (titleReveal). DataMng::AdSetting calls it.
    void AdInit();
    static constexpr double kFinishInitSeconds = 2.0;
    // The banner, interstitial and rewarded-video networks start; the ad
    // networks subscribe. With nobody subscribed, nothing shows.
    static engine::HookList<> adNetworksInit;
    // The end of FinishInit, with the title root shown: the scene switch
    // subscribes (its first ChangeScene, "LoadScene").
    static engine::HookList<> titleReveal;

    void Awake() override;
    // The back key, offered to the screens first: a screen that uses the
    // press (closes its panel, goes back a step) sets `taken`, and a
    // subscriber finding it set leaves the press alone. A press nobody took
    // quits on Android, as the phone's back key does at the top of the game.
    static engine::HookList<bool& /*taken*/> backKey;

    void OnEnable() override;
    void OnDestroy() override;
    void Start() override;
    void Update() override;
    void OnApplicationQuit() override;

    // Loads the flags and the language from the settings store.
    static void DataSetUp();
    // "Tarnhill_" + And|iOS|PC + "_" + version: the name analytics knows the app by.
    static std::string AnalyticsAppName();
    // The screenshot files the quit clean-up removes from the temporary folder.
    static constexpr const char* kScreenshotFiles[] = {"screenshotS.png", "screenshotP.png",
                                                       "screenshotR.png"};

    // --- the point client's side (Japan only); in CmnMng_points.cpp. The
    // point client lives above this library: PlumoInit reaches it through
    // pointClientInit, and it calls the PL* handlers on this component.
    // Reads the app secret and the two mission secrets (PlumoSecrets) from the
    // configuration and hands them to the point client, which starts.
    void PlumoInit();
    static engine::HookList<const std::string& /*appSecret*/,
                            const std::vector<std::string>& /*missionSecrets*/>
        pointClientInit;
    // The mission secrets PlumoInit handed over (0 the run, 1 the video).
    static std::vector<std::string> PlumoMissionSecrets;
    // The point panel re-reads the mission state; the panel subscribes.
    static engine::HookList<> pointPanelRefresh;
    void PLPortalOpen();
    void PLMissionComplete(const std::string& missionSecret);
    void PLPlayVideo();
    void PLCloseComplete();
    void PLInfoShowComplete();
    void PLInfoCloseComplete();

  private:
    static void SendStartUpAnalytics();
    engine::Routine FinishInit();

    engine::HookList<>::Id adInitHook_ = 0;
};
