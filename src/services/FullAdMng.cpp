#include "services/FullAdMng.h"

#include <sstream>
#include <utility>

#include "platform/engine/handle.h"
#include "platform/system/log.h"
#include "services/BasicAdMng.h"
#include "services/CmnMng.h"
#include "services/VideoAdMng.h"
#include "services/ad_ids.h"

FullAdMng* FullAdMng::mng = nullptr;
bool FullAdMng::FullAdFlag = false;
bool FullAdMng::FullAdVideoFlag = false;

namespace {

engine::FullAdNetwork* Network() {
    engine::AdNetworks* networks = engine::AdNetworks::Active();
    if (networks == nullptr) {
        engine::LogWarning("Failed: full ad network: no ad networks on this host");
        return nullptr;
    }
    return &networks->Full();
}

}  // namespace

void FullAdMng::OnEnable() {
    mng = this;
    bannerFailed = false;
    rectangleFailed = false;
    interstitialFailed = false;
    videoLoaded = false;
}

void FullAdMng::OnDestroy() {
    for (auto* unit : {&bannerView, &rectangleView, &interstitial}) {
        if (*unit) {
            (*unit)->Destroy();
            unit->reset();
        }
    }
    if (rewardBasedVideo != nullptr) {
        if (engine::AdNetworks* networks = engine::AdNetworks::Active()) {
            networks->Full().SubscribeRewardedVideo({});
        }
        rewardBasedVideo = nullptr;
    }
    retired_.clear();
    if (mng == this) {
        mng = nullptr;
    }
}

void FullAdMng::Update() {
    if (!retired_.empty()) {
        retired_.clear();
    }
}

void FullAdMng::Retire(std::unique_ptr<engine::FullAdUnit>& unit) {
    if (unit) {
        unit->Destroy();
        retired_.push_back(std::move(unit));
    }
}

void FullAdMng::ShowBannar() {
    bannerWanted_ = true;
    if (bannerView) {
        bannerView->Show();
    } else {
        RequestBanner();
    }
}

void FullAdMng::ShowRectangle() {
    rectangleWanted_ = true;
    if (rectangleView) {
        rectangleView->Show();
    } else {
        RequestRectangle();
    }
}

void FullAdMng::HideBanner() {
    bannerWanted_ = false;
    if (bannerView) {
        bannerView->Hide();
    }
}

void FullAdMng::HideRectangle() {
    rectangleWanted_ = false;
    if (rectangleView) {
        rectangleView->Hide();
    }
}

// The banner and the rectangle are requested alike; only their names, their
// unit and which of the adapter's fields they use differ.
struct FullAdMng::AnchoredUnit {
    const char* logName;  // "Banner" or "Rectangle"
    std::unique_ptr<engine::FullAdUnit> FullAdMng::*view;
    bool FullAdMng::*failed;
    bool FullAdMng::*wanted;
    std::unique_ptr<engine::FullAdUnit> (engine::FullAdNetwork::*create)(engine::FullAdEvents);
    void (BasicAdMng::*fallBack)();
    std::string unitId;
};

void FullAdMng::RequestBanner() {
    RequestAnchored({"Banner", &FullAdMng::bannerView, &FullAdMng::bannerFailed,
                     &FullAdMng::bannerWanted_, &engine::FullAdNetwork::CreateBanner,
                     &BasicAdMng::InitBanner, AdIds::Current().fullBanner});
}

void FullAdMng::RequestRectangle() {
    RequestAnchored({"Rectangle", &FullAdMng::rectangleView, &FullAdMng::rectangleFailed,
                     &FullAdMng::rectangleWanted_, &engine::FullAdNetwork::CreateRectangle,
                     &BasicAdMng::InitRectangle, AdIds::Current().fullRectangle});
}

void FullAdMng::RequestAnchored(const AnchoredUnit& unit) {
    engine::FullAdNetwork* network = Network();
    if (network == nullptr) {
        return;
    }
    Retire(this->*unit.view);
    engine::Handle<FullAdMng> self(this);
    engine::FullAdEvents events;
    events.loaded = [self, unit](const std::string& adapterClassName) {
        FullAdMng* full = self.Get();
        if (full == nullptr) {
            return;
        }
        engine::Log(std::string("HandleOn") + unit.logName +
                    "AdLoaded event received. MediationAdapterClassName: " + adapterClassName);
        full->*unit.failed = false;
        // The view comes up with its ad unless it was hidden while loading.
        if (full->*unit.wanted && full->*unit.view) {
            (full->*unit.view)->Show();
        }
    };
    events.failed = [self, unit](const std::string& message) {
        FullAdMng* full = self.Get();
        if (full == nullptr) {
            return;
        }
        engine::Log(std::string("HandleOn") + unit.logName +
                    "AdFailedToLoad event received with message: " + message);
        full->*unit.failed = true;
        full->Retire(full->*unit.view);
        // The basic network serves this kind of ad from now on.
        if (BasicAdMng* basic = BasicAdMng::mng) {
            (basic->*unit.fallBack)();
        }
    };
    this->*unit.view = (network->*unit.create)(std::move(events));
    if (this->*unit.view) {
        (this->*unit.view)->Load(unit.unitId);
    }
}

void FullAdMng::RequestInterstitial() {
    engine::FullAdNetwork* network = Network();
    if (network == nullptr) {
        return;
    }
    Retire(interstitial);
    engine::Handle<FullAdMng> self(this);
    engine::FullAdEvents events;
    events.loaded = [self](const std::string& adapterClassName) {
        FullAdMng* full = self.Get();
        if (full == nullptr) {
            return;
        }
        engine::Log("HandleOnInterstitialAdLoaded event received. MediationAdapterClassName: " +
                    adapterClassName);
        full->interstitialFailed = false;
    };
    events.failed = [self](const std::string& message) {
        FullAdMng* full = self.Get();
        if (full == nullptr) {
            return;
        }
        engine::Log("HandleOnInterstitialAdFailedToLoad event received with message: " + message);
        full->interstitialFailed = true;
        full->Retire(full->interstitial);
        if (BasicAdMng* basic = BasicAdMng::mng) {
            basic->InitInterstitial();
        }
    };
    events.closed = [self] {
        // The next one is asked for at once, so the next result has one ready.
        if (FullAdMng* full = self.Get()) {
            full->RequestInterstitial();
        }
    };
    interstitial = network->CreateInterstitial(std::move(events));
    if (interstitial) {
        interstitial->Load(AdIds::Current().fullInterstitial);
    }
}

void FullAdMng::InitVideoReward() {
    engine::FullAdNetwork* network = Network();
    if (network == nullptr) {
        return;
    }
    rewardBasedVideo = &network->RewardedVideo();
    engine::Handle<FullAdMng> self(this);
    engine::FullAdEvents events;
    events.loaded = [self](const std::string& adapterClassName) {
        FullAdMng* full = self.Get();
        if (full == nullptr) {
            return;
        }
        engine::Log("HandleOnVideoRewardAdLoaded event received. MediationAdapterClassName: " +
                    adapterClassName);
        full->videoLoaded = true;
    };
    events.failed = [self](const std::string& message) {
        FullAdMng* full = self.Get();
        if (full == nullptr) {
            return;
        }
        engine::Log("HandleOnVideoRewardAdFailedToLoad event received with message: " + message);
        full->videoLoaded = false;
        // The video network serves rewarded videos from now on.
        if (VideoAdMng* video = VideoAdMng::mng) {
            video->Init();
        }
    };
    events.rewarded = [self](double amount, const std::string& type) {
        FullAdMng* full = self.Get();
        if (full == nullptr) {
            return;
        }
        std::ostringstream line;
        line << "HandleRewardBasedVideoRewarded event received for " << amount << " " << type;
        engine::Log(line.str());
        // One reward per video played: a second report of the same video
        // (videoComplete is cleared only when a video is started) gives
        // nothing more.
        if (full->videoComplete) {
            engine::LogWarning("Failed: rewarded video: reward already given for this video");
            return;
        }
        full->videoComplete = true;
        CmnMng::GetReward();
    };
    events.closed = [self] {
        if (FullAdMng* full = self.Get()) {
            full->RequestVideo();
        }
    };
    network->SubscribeRewardedVideo(std::move(events));
    RequestVideo();
}

void FullAdMng::RequestVideo() {
    if (rewardBasedVideo == nullptr) {
        return;
    }
    videoLoaded = false;
    rewardBasedVideo->Load(AdIds::Current().fullVideo);
}
