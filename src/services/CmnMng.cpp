#include "services/CmnMng.h"

#include "data/DataMng.h"
#include "data/Functions.h"
#include "data/property_check.h"
#include "data/stored_keys.h"
#include "data/unlock_list.h"
#include "platform/services/analytics.h"
#include "platform/system/application.h"
#include "platform/system/back_key.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "services/BasicAdMng.h"
#include "services/RankingMng.h"

CmnMng* CmnMng::mng = nullptr;
engine::HookList<> CmnMng::bannerHide;
engine::HookList<> CmnMng::bannerShow;
engine::HookList<> CmnMng::rectangleHide;
engine::HookList<> CmnMng::rectangleShow;
engine::HookList<> CmnMng::interstitialShow;
engine::HookList<> CmnMng::rewardVideoPlay;
engine::HookList<bool&> CmnMng::rewardVideoLoaded;
engine::HookList<> CmnMng::adNetworksInit;
engine::HookList<> CmnMng::titleReveal;
engine::HookList<> CmnMng::plumoVideoReward;
engine::HookList<bool> CmnMng::plumoDoubleReward;
engine::HookList<bool> CmnMng::rewardVideoReady;
engine::HookList<bool&> CmnMng::pointSignedIn;
engine::HookList<> CmnMng::freeStoneReward;
int CmnMng::InstCnt = 0;
engine::HookList<bool&> CmnMng::backKey;
std::string CmnMng::RewardType;
std::string& CmnMng::UUID = Functions::installId;
engine::Handle<engine::Object> CmnMng::startScene;
bool CmnMng::processFlag = false;
engine::Vec3 CmnMng::tapPoint;
engine::Handle<engine::TouchArea> CmnMng::collider2d;
bool CmnMng::MusicFlag = true;
bool CmnMng::SoundFlag = true;
bool CmnMng::RecFlag = false;
bool CmnMng::FaceFlag = false;
bool CmnMng::RecSupportedFlag = false;
std::string CmnMng::Lang = "English";
int& CmnMng::InstWaitCnt = PropertyCheck::instWaitCnt;
int& CmnMng::RewardStone = PropertyCheck::rewardStone;

namespace {

std::string K(std::string_view key) {
    return std::string(key);
}

}  // namespace

void CmnMng::Awake() {
    // The second start-up phase reaches this manager through DataMng, which
    // sits below it.
    adInitHook_ = DataMng::adInit.Add([this] { AdInit(); });
}

void CmnMng::OnEnable() {
    mng = this;
}

void CmnMng::OnDestroy() {
    DataMng::adInit.Remove(adInitHook_);
    if (mng == this) {
        mng = nullptr;
    }
}

engine::Routine CmnMng::FinishInit() {
    co_await engine::WaitSeconds(kFinishInitSeconds);
    engine::Object* title = StartScene ? StartScene.Get() : startScene.Get();
    if (title != nullptr) {
        title->SetActive(true);
    } else {
        engine::LogError("Error: start-up: no title scene to show");
    }
    titleReveal.Call();
}

void CmnMng::Start() {
    startScene = StartScene;

    if (engine::Settings::HasKey(K(Key::setUUIDmock))) {
        UUID = engine::Settings::GetString(K(Key::setUUIDmock));
    } else {
        // A new ID, which makeUUID also makes this installation's UUID.
        engine::Settings::SetString(K(Key::setUUIDmock), Functions::makeUUID());
        // The installation ID identifies this device from now on: make it
        // durable at once rather than at quit.
        engine::Settings::Save();
    }
    SendStartUpAnalytics();

    if (!engine::Settings::HasKey(K(Key::setMusicFlag))) {
        engine::Settings::SetString(K(Key::setMusicFlag), "True");
    }
    if (!engine::Settings::HasKey(K(Key::setSoundFlag))) {
        engine::Settings::SetString(K(Key::setSoundFlag), "True");
    }
    engine::Settings::SetString(K(Key::setRecFlag), "False");
    engine::Settings::SetString(K(Key::setFaceFlag), "False");
    if (!engine::Settings::HasKey(K(Key::setLanguage))) {
        engine::Settings::SetString(
            K(Key::setLanguage),
            engine::Device::SystemLanguage() == "Japanese" ? "Japanese" : "English");
    }
    DataSetUp();
    RankingMng::Auth();
}

void CmnMng::Update() {
    if (!engine::BackKey::DownThisFrame()) {
        return;
    }
    bool taken = false;
    backKey.Call(taken);
    if (!taken && engine::Device::Platform() == engine::DevicePlatform::Android) {
        engine::Application::Quit();
    }
}

void CmnMng::OnApplicationQuit() {
    // The basic network keeps its units until they are released.
    if (BasicAdMng* basic = BasicAdMng::mng) {
        basic->ReleaseUnits();
    }
    const auto temp = engine::Files::TemporaryCachePath();
    for (const char* file : kScreenshotFiles) engine::Files::DeleteFile(temp / file);
}

void CmnMng::DataSetUp() {
    MusicFlag = UnlockList::ParseWord(engine::Settings::GetString(K(Key::setMusicFlag)));
    SoundFlag = UnlockList::ParseWord(engine::Settings::GetString(K(Key::setSoundFlag)));
    RecFlag = UnlockList::ParseWord(engine::Settings::GetString(K(Key::setRecFlag)));
    FaceFlag = UnlockList::ParseWord(engine::Settings::GetString(K(Key::setFaceFlag)));
    Lang = engine::Settings::GetString(K(Key::setLanguage));
}

std::string CmnMng::AnalyticsAppName() {
    const char* platform = "PC";
    switch (engine::Device::Platform()) {
        case engine::DevicePlatform::Android:
            platform = "And";
            break;
        case engine::DevicePlatform::IPhone:
            platform = "iOS";
            break;
        case engine::DevicePlatform::Desktop:
            platform = "PC";
            break;
    }
    return std::string("Tarnhill_") + platform + "_" + engine::Device::ApplicationVersion();
}

void CmnMng::SendStartUpAnalytics() {
    engine::Analytics& ga = engine::Analytics::Active();
    const std::string name = AnalyticsAppName();
    ga.SetProfileId(engine::Config::GetString("AnalyticsProfileId"));
    ga.SetAppName(name);
    ga.SetAppVersion(engine::Device::ApplicationVersion());
    ga.StartSession();
    ga.LogScreen(name + " | StartUp");
    ga.StopSession();
}
