// CmnMng's advertising side: the start of the ad networks, which network
// serves each banner, rectangle and interstitial, the result's counted
// interstitial, rewarded videos and what they give.
#include "data/DataMng.h"
#include "services/BasicAdMng.h"
#include "services/CmnMng.h"
#include "services/FullAdMng.h"
#include "services/VideoAdMng.h"

namespace {

// The full network while the launcher chose it; null otherwise (or when the
// adapter is missing from the scene).
FullAdMng* ChosenFull() {
    return FullAdMng::FullAdFlag ? FullAdMng::mng : nullptr;
}

}  // namespace

void CmnMng::AdInit() {
    InstCnt = 0;
    if (FullAdMng::FullAdFlag && FullAdMng::mng != nullptr) {
        FullAdMng::mng->ShowBannar();
        FullAdMng::mng->RequestInterstitial();
    } else {
        RouteBanner();
        if (BasicAdMng* basic = BasicAdMng::mng) {
            basic->InitInterstitial();
        }
    }
    if (FullAdMng::FullAdVideoFlag && FullAdMng::mng != nullptr) {
        FullAdMng::mng->InitVideoReward();
    } else if (VideoAdMng* video = VideoAdMng::mng) {
        video->Init();
    }
    adNetworksInit.Call();
    StartRoutine(FinishInit());
}

void CmnMng::RouteBanner() {
    FullAdMng* full = ChosenFull();
    if (full != nullptr && !full->bannerFailed) {
        full->ShowBannar();
    } else if (BasicAdMng* basic = BasicAdMng::mng) {
        basic->ShowBN();
    }
}

void CmnMng::ShowBannerAd() {
    RouteBanner();
    bannerShow.Call();
}

void CmnMng::HideBannerAd() {
    FullAdMng* full = ChosenFull();
    if (full != nullptr && !full->bannerFailed && full->bannerView) {
        full->HideBanner();
    }
    // Whichever network showed it, the basic network's banner goes too.
    if (BasicAdMng* basic = BasicAdMng::mng) {
        basic->HideBN();
    }
    bannerHide.Call();
}

void CmnMng::ShowRectangleAd() {
    FullAdMng* full = ChosenFull();
    if (full != nullptr && !full->rectangleFailed) {
        full->ShowRectangle();
    } else if (BasicAdMng* basic = BasicAdMng::mng) {
        basic->ShowRC();
    }
    rectangleShow.Call();
}

void CmnMng::HideRectangleAd() {
    FullAdMng* full = ChosenFull();
    if (full != nullptr && !full->rectangleFailed && full->rectangleView) {
        full->HideRectangle();
    }
    if (BasicAdMng* basic = BasicAdMng::mng) {
        basic->HideRC();
    }
    rectangleHide.Call();
}

void CmnMng::ShowInterstitial() {
    FullAdMng* full = ChosenFull();
    if (full != nullptr && !full->interstitialFailed) {
        // Only a loaded one: a request still under way shows nothing.
        if (full->interstitial && full->interstitial->IsLoaded()) {
            full->interstitial->Show();
        }
    } else if (BasicAdMng* basic = BasicAdMng::mng) {
        basic->ShowIS();
    }
    interstitialShow.Call();
}

bool CmnMng::PointSignedIn() {
    bool signedIn = false;
    pointSignedIn.Call(signedIn);
    return signedIn;
}

void CmnMng::ResultAdCtr() {
    if (DataMng::Area == "JP") {
        if (PointSignedIn()) {
            ShowInterstitial();
        } else if (InstCnt == 0) {
            // The first result since the start, then one in InstWaitCnt + 1.
            ShowInterstitial();
            InstCnt = 1;
        } else if (InstCnt < InstWaitCnt) {
            ++InstCnt;
        } else {
            InstCnt = 0;
        }
    } else if (RewardVideoLoaded()) {
        // Outside Japan the result plays a loaded video instead, for nothing.
        RewardType = "GameResult";
        RewardVideoPlay();
    }
    ShowRectangleAd();
}

void CmnMng::RewardVideoPlay() {
    if (VideoAdMng::videoLoaded && VideoAdMng::mng != nullptr) {
        VideoAdMng::videoComplete = false;
        VideoAdMng::mng->Show();
    } else if (FullAdMng* full = FullAdMng::mng;
               full != nullptr && full->videoLoaded && full->rewardBasedVideo != nullptr) {
        full->videoComplete = false;
        full->rewardBasedVideo->Show();
    }
    rewardVideoPlay.Call();
}

bool CmnMng::RewardVideoLoaded() {
    bool loaded =
        VideoAdMng::videoLoaded || (FullAdMng::mng != nullptr && FullAdMng::mng->videoLoaded);
    rewardVideoLoaded.Call(loaded);
    return loaded;
}

void CmnMng::GetReward() {
    if (RewardType == "FreeStone") {
        freeStoneReward.Call();
    } else if (RewardType == "PlumoVideo") {
        plumoVideoReward.Call();
    } else if (RewardType == "PlumoDouble") {
        plumoDoubleReward.Call(true);
    }
    // "GameResult" (the result's video outside Japan) gives nothing.
}
