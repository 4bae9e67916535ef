#include "services/BasicAdMng.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "platform/engine/object.h"
#include "platform/system/device.h"
#include "platform/system/log.h"
#include "services/ad_ids.h"

BasicAdMng* BasicAdMng::mng = nullptr;

namespace {

engine::BasicAdNetwork* Network() {
    engine::AdNetworks* networks = engine::AdNetworks::Active();
    if (networks == nullptr) {
        engine::LogWarning("Failed: basic ad network: no ad networks on this host");
        return nullptr;
    }
    return &networks->Basic();
}

bool IsIos() {
    return engine::Device::Platform() == engine::DevicePlatform::IPhone;
}

// A report names its unit by containing the unit's location ID; an empty ID
// names no unit.
bool Names(const std::string& msg, const std::string& locationId) {
    return !locationId.empty() && msg.find(locationId) != std::string::npos;
}

}  // namespace

void BasicAdMng::OnEnable() {
    mng = this;
    bannerInit = false;
    rectangleInit = false;
}

void BasicAdMng::Start() {
    scale = BannerScale(engine::Device::Model(), engine::Device::ScreenWidth());
}

void BasicAdMng::OnDestroy() {
    if (mng == this) {
        if (engine::AdNetworks* networks = engine::AdNetworks::Active()) {
            networks->Basic().SetReport(nullptr);
        }
        mng = nullptr;
    }
}

float BasicAdMng::BannerScale(const std::string& model, int widthPixels) {
    if (model.find("iPad") != std::string::npos) {
        return 2.0f;
    }
    // A screen narrower than 320 pixels has no whole multiple of 320; it keeps
    // its own width (scale below 1) instead of dividing by zero.
    const int multiple = std::max(1, widthPixels / 320);
    const int w = widthPixels / multiple;
    return static_cast<float>(w) / 320.0f;
}

int BasicAdMng::BottomMargin() const {
    return extraBottomSpace != nullptr ? *extraBottomSpace / 2 : 0;
}

engine::BasicAdUnitSettings BasicAdMng::BannerSettings() const {
    engine::BasicAdUnitSettings s;
    s.kind = engine::AdKind::Banner;
    s.locationId = AdIds::Current().basicBanner;
    if (IsIos()) {
        s.type = "FREE";
        s.scale = scale;
        s.width = static_cast<int>(std::floor(scale * 320.0f));
        s.height = static_cast<int>(std::floor(scale * 50.0f));
    } else {
        s.type = "SP";
        s.scale = 1.0f;
    }
    s.autoIphonePosition = true;
    s.margin = {0, 0, 0, BottomMargin()};
    s.expandFrame = true;
    s.hidden = false;
    s.horizontal = "CENTER";
    s.vertical = "BOTTOM";
    s.receiver = Owner()->Name();
    return s;
}

engine::BasicAdUnitSettings BasicAdMng::RectangleSettings() const {
    engine::BasicAdUnitSettings s;
    s.kind = engine::AdKind::Rectangle;
    s.locationId = AdIds::Current().basicRectangle;
    s.type = "RECT";
    s.scale = 1.0f;
    s.autoIphonePosition = true;
    s.margin = {0, 0, 0, BottomMargin()};
    s.expandFrame = false;
    s.hidden = false;
    s.horizontal = "CENTER";
    s.vertical = "BOTTOM";
    s.receiver = Owner()->Name();
    return s;
}

engine::BasicAdUnitSettings BasicAdMng::InterstitialSettings() const {
    engine::BasicAdUnitSettings s;
    s.kind = engine::AdKind::Interstitial;
    s.locationId = AdIds::Current().basicInterstitial;
    s.backgroundStyle = 0;
    s.closeButtonStyle = 1;
    s.frequencyPercent = 100;
    s.accidentalClickGuard = false;
    s.fullScreen = true;
    s.receiver = Owner()->Name();
    return s;
}

void BasicAdMng::InitBanner() {
    SetUpAndLoad(BannerSettings());
}

void BasicAdMng::InitRectangle() {
    SetUpAndLoad(RectangleSettings());
}

void BasicAdMng::InitInterstitial() {
    SetUpAndLoad(InterstitialSettings());
}

void BasicAdMng::SetUpAndLoad(const engine::BasicAdUnitSettings& settings) {
    engine::BasicAdNetwork* network = Network();
    if (network == nullptr) {
        return;
    }
    if (settings.locationId.empty()) {
        engine::LogWarning(std::string("Failed: basic ad network: no location ID for the ") +
                           engine::AdKindName(settings.kind));
        return;
    }
    // The network calls the operations of the object named in a unit's
    // settings; this adapter's object is that receiver.
    network->SetReport(
        [](const std::string& receiver, const std::string& operation, const std::string& message) {
            engine::Object* object = engine::Object::FindInScene(receiver);
            BasicAdMng* basic = object != nullptr ? object->GetComponent<BasicAdMng>() : nullptr;
            if (basic == nullptr) {
                engine::LogWarning("Failed: basic ad network: no receiver named " + receiver +
                                   " for " + operation);
                return;
            }
            basic->Receive(operation, message);
        });
    if (!network->Setup(settings)) {
        return;  // the network logged why
    }
    StartRoutine(LoadWhenCallable(settings.locationId));
}

engine::Routine BasicAdMng::LoadWhenCallable(std::string locationId) {
    for (;;) {
        engine::AdNetworks* networks = engine::AdNetworks::Active();
        if (networks == nullptr) {
            co_return;
        }
        if (networks->Basic().CanCall(locationId)) {
            networks->Basic().Load(locationId);
            co_return;
        }
        co_await engine::NextFrame();
    }
}

void BasicAdMng::ShowBN() {
    if (bannerInit) {
        if (engine::BasicAdNetwork* network = Network()) {
            network->Show(AdIds::Current().basicBanner);
        }
    } else {
        InitBanner();
    }
}

void BasicAdMng::ShowRC() {
    if (rectangleInit) {
        if (engine::BasicAdNetwork* network = Network()) {
            network->Show(AdIds::Current().basicRectangle);
        }
    } else {
        InitRectangle();
    }
}

void BasicAdMng::HideBN() {
    const std::string id = AdIds::Current().basicBanner;
    engine::AdNetworks* networks = engine::AdNetworks::Active();
    if (networks != nullptr && !id.empty()) {
        networks->Basic().Hide(id);
    }
}

void BasicAdMng::HideRC() {
    const std::string id = AdIds::Current().basicRectangle;
    engine::AdNetworks* networks = engine::AdNetworks::Active();
    if (networks != nullptr && !id.empty()) {
        networks->Basic().Hide(id);
    }
}

void BasicAdMng::ShowIS() {
    if (engine::BasicAdNetwork* network = Network()) {
        network->Show(AdIds::Current().basicInterstitial);
    }
}

void BasicAdMng::ReleaseUnits() {
    engine::AdNetworks* networks = engine::AdNetworks::Active();
    if (networks == nullptr) {
        return;
    }
    const AdIds ids = AdIds::Current();
    for (const std::string* id : {&ids.basicBanner, &ids.basicRectangle, &ids.basicInterstitial}) {
        if (!id->empty()) {
            networks->Basic().Release(*id);
        }
    }
}

bool BasicAdMng::Receive(std::string_view operation, const std::string& msg) {
    using Report = void (BasicAdMng::*)(const std::string&);
    struct Entry {
        std::string_view name;
        Report report;
    };
    static constexpr std::array<Entry, 6> kReports{{
        {"BasicAdReceiveAd", &BasicAdMng::BasicAdReceiveAd},
        {"BasicAdFailedToReceiveAd", &BasicAdMng::BasicAdFailedToReceiveAd},
        {"BasicAdExceedErrorLimit", &BasicAdMng::BasicAdExceedErrorLimit},
        {"BasicAdNeedConnection", &BasicAdMng::BasicAdNeedConnection},
        {"BasicAdReceiveFiller", &BasicAdMng::BasicAdReceiveFiller},
        {"BasicAdInterstitialClose", &BasicAdMng::BasicAdInterstitialClose},
    }};
    for (const Entry& entry : kReports) {
        if (entry.name == operation) {
            (this->*entry.report)(msg);
            return true;
        }
    }
    engine::LogWarning("Failed: basic ad network: no operation " + std::string(operation));
    return false;
}

void BasicAdMng::BasicAdReceiveAd(const std::string& msg) {
    engine::Log(msg);
    const AdIds ids = AdIds::Current();
    if (Names(msg, ids.basicBanner)) {
        bannerInit = true;
    } else if (Names(msg, ids.basicRectangle)) {
        rectangleInit = true;
    }
}

void BasicAdMng::BasicAdFailedToReceiveAd(const std::string& msg) {
    engine::Log(msg);
    const AdIds ids = AdIds::Current();
    engine::AdNetworks* networks = engine::AdNetworks::Active();
    auto reload = [&](const std::string& id) {
        if (networks != nullptr) {
            networks->Basic().Load(id);
        }
    };
    if (Names(msg, ids.basicBanner)) {
        bannerInit = false;
        reload(ids.basicBanner);
    } else if (Names(msg, ids.basicRectangle)) {
        rectangleInit = false;
        reload(ids.basicRectangle);
    } else if (Names(msg, ids.basicInterstitial)) {
        reload(ids.basicInterstitial);
    }
}

void BasicAdMng::BasicAdExceedErrorLimit(const std::string& msg) {
    engine::Log(msg);
}

void BasicAdMng::BasicAdNeedConnection(const std::string& msg) {
    engine::Log(msg);
}

void BasicAdMng::BasicAdReceiveFiller(const std::string& msg) {
    engine::Log(msg);
}

void BasicAdMng::BasicAdInterstitialClose(const std::string& msg) {
    engine::Log(msg);
    const std::string id = AdIds::Current().basicInterstitial;
    if (engine::AdNetworks* networks = engine::AdNetworks::Active(); networks && !id.empty()) {
        networks->Basic().Load(id);
    }
    // Phones go back into their full-screen mode here; the desktop draws the
    // interstitial inside the game's own window, which keeps the mode the
    // player chose, so there is nothing to restore.
}
