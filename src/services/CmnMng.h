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

    // --- ad routing. The full network serves banners, rectangles and
    // interstitials while the launcher's FullAdFlag is on and its unit has not
    // failed; otherwise the basic network does (FullAdMng.h, BasicAdMng.h).
    // Each call also runs its hook list afterwards, for whoever follows the
    // calls (tests, screens that track the banner).
    // The banner at the bottom (the scene switch asks for it) and its hiding
    // (the run's end hides it, so the result shows clear).
    static void HideBannerAd();
    static engine::HookList<> bannerHide;
    static void ShowBannerAd();
    static engine::HookList<> bannerShow;
    // The rectangle on the result board; the scene switch hides it when the
    // play scene is involved.
    static void HideRectangleAd();
    static engine::HookList<> rectangleHide;
    static void ShowRectangleAd();
    static engine::HookList<> rectangleShow;
    // The full-screen interstitial (the result's pacing, the point portal's
    // closing): the full network's when it has one loaded and has not failed,
    // else the basic network's.
    static void ShowInterstitial();
    static engine::HookList<> interstitialShow;

    // The result's ads, before its other plugins: in Japan the counted
    // interstitial, elsewhere a loaded rewarded video (for nothing), then the
    // rectangle. GmMng::ResultPluginCtr calls it on every finished run.
    static void ResultAdCtr();

    // What the rewarded video now playing is for: "FreeStone", "GameResult",
    // "PlumoVideo" or "PlumoDouble". Callers set it before RewardVideoPlay.
    static std::string RewardType;
    // Plays a rewarded video when a network has one loaded: the video
    // network's first, else the full network's; nothing otherwise. The hook
    // list runs afterwards.
    static void RewardVideoPlay();
    static engine::HookList<> rewardVideoPlay;
    // True when some network has a rewarded video loaded (the adapters' flags,
    // and each subscriber of rewardVideoLoaded may set its argument too).
    static bool RewardVideoLoaded();
    static engine::HookList<bool& /*loaded*/> rewardVideoLoaded;
    // A video finished with its reward earned (the adapters call it once per
    // video): hands out what RewardType says.
    static void GetReward();
    // A "FreeStone" video paid out: the title adds the stones (StartMng
    // subscribes its RewardCtr(true)).
    static engine::HookList<> freeStoneReward;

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
    // Starts the ad networks: the banner and the interstitial on the full
    // network when FullAdFlag is on, else the basic network's banner and
    // interstitial; the rewarded video on the full network when
    // FullAdVideoFlag is on, else on the video network; then adNetworksInit
    // runs, then FinishInit: after
    // kFinishInitSeconds of game time the title root is shown and the cover is
    // lifted onto it (titleReveal). DataMng::AdSetting calls it.
    void AdInit();
    static constexpr double kFinishInitSeconds = 2.0;
    // The ad networks have been started (for whoever follows the start-up).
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
    // The routing of ShowBannerAd without its hook list (AdInit's banner).
    static void RouteBanner();
    // Whether the point client says a player is signed in.
    static bool PointSignedIn();
    engine::Routine FinishInit();

    engine::HookList<>::Id adInitHook_ = 0;
};
