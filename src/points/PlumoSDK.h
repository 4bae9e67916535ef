// The point service's client. A player signed in to the maker's reward-point
// service earns points for the daily missions of this game (play one run,
// watch one rewarded video) and collects them on the service's portal. This
// component remembers the signed-in player through the protected settings
// (PlumoData), reports mission actions, asks whether each mission is complete
// today, reads the points earned but not yet collected, and shows the portal
// in its own full-screen panel with an embedded web view.
//
// It only ever starts in the Japan area: DataMng's hand-over marks it
// available and, for the area "JP", the common manager's PlumoInit configures
// it and calls Initialize. Outside Japan it sends nothing.
//
// Every request goes to plurl + "mysql/post_zelvodata_v2.php" as a form POST
// with the "referer" header and a 15 s limit. The service checks the player's
// sign-in token on every request that reads or changes a player, so each one
// carries the stored token as a last field "Token".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/canvas.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/hook_list.h"
#include "platform/engine/object.h"
#include "platform/services/web_view_object.h"
#include "platform/system/device.h"
#include "platform/system/http.h"

class CmnMng;
class PlumoButton;
class StartMng;

class PlumoSDK : public engine::Component {
  public:
    // --- class-wide state
    static engine::Handle<PlumoSDK> mng;
    static std::string AppSecret;
    // Index 0 the run mission, index 1 the video mission.
    static std::vector<std::string> MissionSecret;
    static bool Logined;
    static int yetPoint;
    static std::map<std::string, bool> CompleteFlag;
    static std::map<std::string, int> ActionCount;
    static bool rewardVideoFlag;
    // Receives PLMissionComplete and the portal's notifications.
    static CmnMng* CallbackScript;
    static std::string AppOS;
    static bool available;

    // --- instance fields
    std::string plurl;
    int timeOut = 15;
    std::string adid;
    std::string appBundle;
    engine::DeviceTime nowTime;

    static constexpr const char* kServicePath = "mysql/post_zelvodata_v2.php";
    // The keys of the protected settings.
    static constexpr const char* kUserIdKey = "UserID";
    static constexpr const char* kTokenKey = "Token";
    static constexpr const char* kInfoKey = "Info";

    // --- the portal's scene objects (the builder sets them)
    engine::Handle<engine::Canvas> canvas;
    engine::Handle<engine::Object> TopObj;
    engine::Handle<engine::Object> BottomObj;
    engine::Handle<engine::Object> WebviewContent;
    engine::Handle<engine::LayoutRect> WebviewObjRect;
    engine::Handle<PlumoButton> BackButton;
    engine::Handle<PlumoButton> CloseButton;
    std::vector<engine::Handle<PlumoButton>> BotMenus;
    engine::Handle<engine::Object> InfomationObj;
    engine::Handle<PlumoButton> InfoToggle;
    // The portal's web view object while open.
    engine::Handle<engine::WebViewObject> webView;
    bool showFlag = false;
    // The mission panel's object (CmnMng's PlumoModal): the title's point
    // button activates it.
    engine::Handle<engine::Object> PlumoModal;
    // The title, whose point button PlumoInit shows.
    engine::Handle<StartMng> titleMng;

    static constexpr double kSlideSeconds = 0.4;

    PlumoSDK() = default;
    PlumoSDK(const PlumoSDK&) = delete;
    ~PlumoSDK() override;

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

    // --- the service
    void Initialize();
    // Initialize has run (Japan, with the secrets configured).
    bool Initialized() const { return initialized_; }
    void getCompleteCheck(const std::string& missionSecret);
    void getYetPoint();
    void postActionData(const std::string& missionSecret, int count);
    void videoResult(bool success);
    // The portal's addresses.
    std::string PortalEntryUrl() const;
    std::string MenuUrl(const std::string& page) const;
    std::string VideoResultUrl(bool success) const;
    std::string ServiceUrl() const { return plurl + kServicePath; }

    // --- the portal
    void Show();
    void Hide();
    void Menu(const std::string& page);
    void Back();
    void Reload();
    void ContentMove(float next);
    void ShowComplete() {}
    void HideComplete();
    void SetWebview();
    engine::WebView* View() const;

    // The web view's callbacks.
    void PageStarted(const std::string& url);
    void PageFinished(const std::string& url);
    void MessageReceived(const std::string& message);

    // --- the invitation
    void InfoShow();
    void InfoLoginButton();
    void InfoToggleValueChange();
    void InfoCloseButton();

    // The layer's height in its reference pixels.
    float LayerHeight() const;

    // Signs in as the portal reports it; signs out on "logout" and "caution".
    void SignIn(const std::string& token, const std::string& userId);
    void SignOut();

  private:
    void GetData();
    void LayOut();
    // Posts the form with the token appended; `done` gets the answer.
    void Post(engine::HttpFormFields fields, std::function<void(const engine::HttpResult&)> done);
    void SubscribeHooks();
    void UnsubscribeHooks();
    void SetMenusInteractable(bool on);

    std::uint64_t setUpHook_ = 0;
    std::uint64_t initHook_ = 0;
    std::uint64_t videoRewardHook_ = 0;
    std::uint64_t doubleRewardHook_ = 0;
    std::uint64_t videoReadyHook_ = 0;
    std::uint64_t signedInHook_ = 0;
    std::uint64_t backKeyHook_ = 0;
    std::uint64_t layoutHook_ = 0;
    std::uint64_t panelOpenHook_ = 0;
    std::uint64_t resultHook_ = 0;
    std::uint64_t revealHook_ = 0;
    bool initialized_ = false;
    // Requests in flight, so that a client going away cancels them.
    std::vector<std::shared_ptr<engine::HttpCall>> calls_;
};
