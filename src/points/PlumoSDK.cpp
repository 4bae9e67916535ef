// The point client's service side: its start, the three requests of the
// point service and what their answers change, and the hooks by which the
// start-up, the ads and the interstitial pacing reach it.
#include "points/PlumoSDK.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <optional>

#include "data/DataMng.h"
#include "data/date_text.h"
#include "data/device_locale.h"
#include "data/stored_keys.h"
#include "frontend/LoadMng.h"
#include "frontend/StartMenu.h"
#include "frontend/StartMng.h"
#include "frontend/UiMng.h"
#include "platform/services/advertising_id.h"
#include "platform/system/config.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "play/GmMng.h"
#include "points/PlumoData.h"
#include "points/point_answers.h"
#include "services/CmnMng.h"

engine::Handle<PlumoSDK> PlumoSDK::mng;
std::string PlumoSDK::AppSecret;
std::vector<std::string> PlumoSDK::MissionSecret;
bool PlumoSDK::Logined = false;
int PlumoSDK::yetPoint = 0;
std::map<std::string, bool> PlumoSDK::CompleteFlag;
std::map<std::string, int> PlumoSDK::ActionCount;
bool PlumoSDK::rewardVideoFlag = false;
CmnMng* PlumoSDK::CallbackScript = nullptr;
std::string PlumoSDK::AppOS;
bool PlumoSDK::available = false;

PlumoSDK::~PlumoSDK() {
    UnsubscribeHooks();
}

void PlumoSDK::Awake() {
    RegisterOperation("ShowComplete", [this] { ShowComplete(); });
    RegisterOperation("HideComplete", [this] { HideComplete(); });
    SubscribeHooks();
}

void PlumoSDK::OnEnable() {
    mng = engine::Handle<PlumoSDK>(this);
    available = false;
    // The service only knows the phone platforms; the desktop reports as
    // Android, whose pages and store links the desktop also uses.
    AppOS = "Android";
}

void PlumoSDK::OnDestroy() {
    UnsubscribeHooks();
    for (const auto& call : calls_) {
        call->Cancel();
    }
    calls_.clear();
}

void PlumoSDK::SubscribeHooks() {
    if (setUpHook_ != 0) {
        return;
    }
    engine::Handle<PlumoSDK> self(this);
    setUpHook_ = DataMng::pointClientSetUp.Add([] {
        available = true;
        if (DataMng::Area == "JP" && available) {
            if (CmnMng* cmn = CmnMng::mng) {
                cmn->PlumoInit();
            } else {
                engine::LogWarning("PlumoInit: there is no common manager");
            }
        }
    });
    initHook_ = CmnMng::pointClientInit.Add(
        [self](const std::string& appSecret, const std::vector<std::string>& missionSecrets) {
            PlumoSDK* sdk = self.Get();
            if (sdk == nullptr) {
                return;
            }
            AppSecret = appSecret;
            for (const std::string& secret : missionSecrets) {
                MissionSecret.push_back(secret);
            }
            CallbackScript = CmnMng::mng;
            sdk->Initialize();
            if (StartMng* start = sdk->titleMng.Get()) {
                if (engine::Object* button = start->PlumoBtn.Get()) {
                    button->SetActive(true);
                }
            }
        });
    videoRewardHook_ = CmnMng::plumoVideoReward.Add([self] {
        if (PlumoSDK* sdk = self.Get(); sdk != nullptr && MissionSecret.size() > 1) {
            sdk->postActionData(MissionSecret[1], 1);
        }
    });
    doubleRewardHook_ = CmnMng::plumoDoubleReward.Add([self](bool success) {
        if (PlumoSDK* sdk = self.Get()) {
            sdk->videoResult(success);
        }
    });
    videoReadyHook_ = CmnMng::rewardVideoReady.Add([](bool ready) { rewardVideoFlag = ready; });
    signedInHook_ = CmnMng::pointSignedIn.Add([](bool& signedIn) {
        if (Logined) {
            signedIn = true;
        }
    });
    panelOpenHook_ = StartMenu::pointPanelOpen.Add([self] {
        if (PlumoSDK* sdk = self.Get()) {
            if (engine::Object* panel = sdk->PlumoModal.Get()) {
                panel->SetActive(true);
            }
        }
    });
    // The run mission, last of the result's calls: only for a signed-in
    // player in Japan; the panel reads the date to know a run was reported.
    resultHook_ = GmMng::resultPlugins.Add([self] {
        PlumoSDK* sdk = self.Get();
        if (sdk == nullptr || !Logined || DataMng::Area != "JP" || MissionSecret.empty()) {
            return;
        }
        sdk->postActionData(MissionSecret[0], 0);
        const engine::DeviceTime now = engine::Device::LocalNow();
        const std::chrono::year_month_day today{
            std::chrono::year{now.year}, std::chrono::month{static_cast<unsigned>(now.month)},
            std::chrono::day{static_cast<unsigned>(now.day)}};
        engine::Settings::SetString(std::string(Key::recRewardPlayTime),
                                    DateText::Format(today, DeviceLocale()));
    });
    // The invitation, after the start-up's first switch to the title.
    revealHook_ = LoadMng::switchEnded.Add([self](const std::string& page) {
        PlumoSDK* sdk = self.Get();
        if (sdk != nullptr && sdk->Initialized() && page == "LoadScene" && DataMng::Area == "JP" &&
            available && !Logined) {
            sdk->InfoShow();
        }
    });
    layoutHook_ = UiMng::webViewInit.Add([self] {
        if (PlumoSDK* sdk = self.Get()) {
            sdk->LayOut();
        }
    });
    backKeyHook_ = CmnMng::backKey.Add([self](bool& taken) {
        // The portal ignores the system back key, and nothing under it gets it.
        PlumoSDK* sdk = self.Get();
        if (sdk != nullptr && sdk->showFlag) {
            taken = true;
        }
    });
}

void PlumoSDK::UnsubscribeHooks() {
    DataMng::pointClientSetUp.Remove(setUpHook_);
    CmnMng::pointClientInit.Remove(initHook_);
    CmnMng::plumoVideoReward.Remove(videoRewardHook_);
    CmnMng::plumoDoubleReward.Remove(doubleRewardHook_);
    CmnMng::rewardVideoReady.Remove(videoReadyHook_);
    CmnMng::pointSignedIn.Remove(signedInHook_);
    CmnMng::backKey.Remove(backKeyHook_);
    StartMenu::pointPanelOpen.Remove(panelOpenHook_);
    GmMng::resultPlugins.Remove(resultHook_);
    LoadMng::switchEnded.Remove(revealHook_);
    UiMng::webViewInit.Remove(layoutHook_);
    panelOpenHook_ = resultHook_ = revealHook_ = layoutHook_ = 0;
    setUpHook_ = initHook_ = videoRewardHook_ = doubleRewardHook_ = videoReadyHook_ =
        signedInHook_ = backKeyHook_ = 0;
}

// --- the start --------------------------------------------------------------------

void PlumoSDK::Initialize() {
    if (plurl.empty()) {
        plurl = engine::Config::GetString("plurl");
    }
    LayOut();
    engine::Handle<PlumoSDK> self(this);
    engine::AdvertisingId::Active().Request(
        [self](const std::string& id, bool /*trackingEnabled*/, const std::string& /*error*/) {
            if (PlumoSDK* sdk = self.Get()) {
                sdk->adid = id;
            }
        });
    appBundle = points::UrlEscape(engine::Device::ApplicationId());
    if (!PlumoData::LoadString(kUserIdKey, "").empty()) {
        Logined = true;
        GetData();
        getYetPoint();
    }
    if (PlumoData::LoadString(kInfoKey, "").empty()) {
        PlumoData::SaveString(kInfoKey, "False");
    }
    initialized_ = true;
    engine::Log("Finish PLUMO Initialize");
}

void PlumoSDK::GetData() {
    for (const std::string& secret : MissionSecret) {
        CompleteFlag.try_emplace(secret, false);
        ActionCount.try_emplace(secret, 0);
        getCompleteCheck(secret);
    }
    nowTime = engine::Device::LocalNow();
}

// --- the requests -------------------------------------------------------------------

void PlumoSDK::Post(engine::HttpFormFields fields,
                    std::function<void(const engine::HttpResult&)> done) {
    engine::HttpClient* http = engine::HttpClient::Instance();
    if (http == nullptr) {
        engine::LogError("PlumoSDK: there is no HTTP client");
        return;
    }
    // The service checks the sign-in token on every request about a player.
    fields.emplace_back("Token", PlumoData::LoadString(kTokenKey, ""));
    engine::HttpOptions options;
    options.headerName = "referer";
    options.headerValue = plurl;
    options.timeoutSeconds = timeOut;
    std::shared_ptr<engine::HttpCall> call = http->PostForm(ServiceUrl(), fields, options);
    calls_.push_back(call);
    engine::Handle<PlumoSDK> self(this);
    engine::HttpCall* raw = call.get();
    call->OnDone([self, raw, done = std::move(done)](const engine::HttpResult& result) {
        PlumoSDK* sdk = self.Get();
        if (sdk == nullptr) {
            return;
        }
        std::erase_if(sdk->calls_, [raw](const auto& c) { return c.get() == raw; });
        done(result);
    });
}

void PlumoSDK::getCompleteCheck(const std::string& missionSecret) {
    Post({{"mode", "Complete"},
          {"AppSecret", AppSecret},
          {"MissionSecret", missionSecret},
          {"UserId", PlumoData::LoadString(kUserIdKey, "")},
          {"AppOS", AppOS}},
         [missionSecret](const engine::HttpResult& result) {
             if (!result.ok) {
                 engine::LogWarning(result.error);
                 return;
             }
             const std::string& answer = result.body;
             if (points::IsErrorAnswer(answer)) {
                 engine::LogWarning(answer);
                 return;
             }
             if (answer.empty()) {
                 return;
             }
             if (answer == "true") {
                 CompleteFlag[missionSecret] = true;
                 return;
             }
             CompleteFlag[missionSecret] = false;
             if (const std::optional<int> count = points::DecimalInteger(answer)) {
                 ActionCount[missionSecret] = *count;
             } else {
                 engine::LogWarning(answer);
             }
         });
}

void PlumoSDK::getYetPoint() {
    Post({{"mode", "Yet"},
          {"AppSecret", AppSecret},
          {"UserId", PlumoData::LoadString(kUserIdKey, "")},
          {"AppOS", AppOS}},
         [](const engine::HttpResult& result) {
             if (!result.ok) {
                 engine::LogWarning(result.error);
                 return;
             }
             const std::string& answer = result.body;
             if (points::IsErrorAnswer(answer)) {
                 engine::LogWarning(answer);
                 return;
             }
             if (answer.empty()) {
                 yetPoint = 0;
             } else if (const std::optional<int> points = points::DecimalInteger(answer)) {
                 yetPoint = *points;
             } else {
                 engine::LogWarning(answer);
             }
         });
}

void PlumoSDK::postActionData(const std::string& missionSecret, int count) {
    // Nobody signed in since the start (no refresh ever made the mission's
    // entry): there is nothing to report for, and no refresh to start either.
    if (CompleteFlag.find(missionSecret) == CompleteFlag.end()) {
        return;
    }
    // A new day is noticed here only, by the day of the month: the refresh's
    // answers come later, so this report still sees yesterday's state.
    if (nowTime.day != engine::Device::LocalNow().day) {
        GetData();
    }
    if (CompleteFlag[missionSecret]) {
        return;
    }
    engine::Handle<PlumoSDK> self(this);
    Post({{"mode", "Action"},
          {"AppSecret", AppSecret},
          {"MissionSecret", missionSecret},
          {"Count", std::to_string(count)},
          {"UserId", PlumoData::LoadString(kUserIdKey, "")},
          {"AppOS", AppOS}},
         [self, missionSecret](const engine::HttpResult& result) {
             if (!result.ok) {
                 engine::LogWarning(result.error);
                 return;
             }
             const std::string& answer = result.body;
             if (points::IsErrorAnswer(answer)) {
                 engine::LogWarning(answer);
                 return;
             }
             if (answer == "complete") {
                 CompleteFlag[missionSecret] = true;
                 if (CallbackScript != nullptr) {
                     CallbackScript->PLMissionComplete(missionSecret);
                 }
                 if (PlumoSDK* sdk = self.Get()) {
                     sdk->getYetPoint();
                 }
                 return;
             }
             if (const std::optional<int> counted = points::DecimalInteger(answer)) {
                 ActionCount[missionSecret] = *counted;
             } else {
                 engine::LogWarning(answer);
             }
         });
}

// --- the portal's addresses ----------------------------------------------------------

std::string PlumoSDK::PortalEntryUrl() const {
    return plurl + "login_check.php?AppSecret=" + AppSecret + "&AdId=" + adid +
           "&AppBundle=" + appBundle + "&RewardVideo=" + PlumoData::BoolText(rewardVideoFlag) +
           "&Token=" + PlumoData::LoadString(kTokenKey, "") + "&AppOS=" + AppOS;
}

std::string PlumoSDK::MenuUrl(const std::string& page) const {
    return plurl + page + ".php?AppSecret=" + AppSecret;
}

std::string PlumoSDK::VideoResultUrl(bool success) const {
    return plurl + "mission_get.php?AppSecret=" + AppSecret +
           "&VideoResult=" + PlumoData::BoolText(success);
}

void PlumoSDK::videoResult(bool success) {
    if (engine::WebView* view = View()) {
        view->Load(VideoResultUrl(success));
    } else {
        engine::LogWarning("PlumoSDK: the portal is closed; the video result is not shown");
    }
}

// --- sign-in and sign-out as the portal reports them ------------------------------------

void PlumoSDK::SignIn(const std::string& token, const std::string& userId) {
    PlumoData::SaveString(kTokenKey, token);
    PlumoData::SaveString(kUserIdKey, userId);
    Logined = true;
    GetData();
    getYetPoint();
}

void PlumoSDK::SignOut() {
    PlumoData::SaveString(kUserIdKey, "");
    PlumoData::SaveString(kTokenKey, "");
    Logined = false;
}
