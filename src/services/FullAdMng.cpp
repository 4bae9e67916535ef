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

void FullAdMng::RequestBanner() {
    engine::FullAdNetwork* network = Network();
    if (network == nullptr) {
        return;
    }
    Retire(bannerView);
    engine::Handle<FullAdMng> self(this);
    engine::FullAdEvents events;
    events.loaded = [self](const std::string& adapterClassName) {
        FullAdMng* full = self.Get();
        if (full == nullptr) {
            return;
        }
        engine::Log("HandleOnBannerAdLoaded event received. MediationAdapterClassName: " +
                    adapterClassName);
        full->bannerFailed = false;
        // The view comes up with its ad unless it was hidden while loading.
        if (full->bannerWanted_ && full->bannerView) {
            full->bannerView->Show();
        }
    };
    events.failed = [self](const std::string& message) {
        FullAdMng* full = self.Get();
        if (full == nullptr) {
            return;
        }
        engine::Log("HandleOnBannerAdFailedToLoad event received with message: " + message);
        full->bannerFailed = true;
        full->Retire(full->bannerView);
        // The basic network serves the banner from now on.
        if (BasicAdMng* basic = BasicAdMng::mng) {
            basic->InitBanner();
        }
    };
    bannerView = network->CreateBanner(std::move(events));
    if (bannerView) {
        bannerView->Load(AdIds::Current().fullBanner);
    }
}

void FullAdMng::RequestRectangle() {
    engine::FullAdNetwork* network = Network();
    if (network == nullptr) {
        return;
    }
    Retire(rectangleView);
    engine::Handle<FullAdMng> self(this);
    engine::FullAdEvents events;
    events.loaded = [self](const std::string& adapterClassName) {
        FullAdMng* full = self.Get();
        if (full == nullptr) {
            return;
        }
        engine::Log("HandleOnRectangleAdLoaded event received. MediationAdapterClassName: " +
                    adapterClassName);
        full->rectangleFailed = false;
        if (full->rectangleWanted_ && full->rectangleView) {
            full->rectangleView->Show();
        }
    };
    events.failed = [self](const std::string& message) {
        FullAdMng* full = self.Get();
        if (full == nullptr) {
            return;
        }
        engine::Log("HandleOnRectangleAdFailedToLoad event received with message: " + message);
        full->rectangleFailed = true;
        full->Retire(full->rectangleView);
        if (BasicAdMng* basic = BasicAdMng::mng) {
            basic->InitRectangle();
        }
    };
    rectangleView = network->CreateRectangle(std::move(events));
    if (rectangleView) {
        rectangleView->Load(AdIds::Current().fullRectangle);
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
