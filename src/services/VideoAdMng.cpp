#include "services/VideoAdMng.h"

#include "platform/engine/handle.h"
#include "platform/system/log.h"
#include "services/CmnMng.h"
#include "services/ad_ids.h"

VideoAdMng* VideoAdMng::mng = nullptr;
bool VideoAdMng::videoLoaded = false;
bool VideoAdMng::videoComplete = false;

namespace {

engine::VideoAdNetwork* Network() {
    engine::AdNetworks* networks = engine::AdNetworks::Active();
    if (networks == nullptr) {
        engine::LogWarning("Failed: video ad network: no ad networks on this host");
        return nullptr;
    }
    return &networks->Video();
}

}  // namespace

void VideoAdMng::OnEnable() {
    mng = this;
}

void VideoAdMng::OnDestroy() {
    if (mng == this) {
        mng = nullptr;
    }
}

void VideoAdMng::Init() {
    engine::VideoAdNetwork* network = Network();
    if (network == nullptr) {
        return;
    }
    placementId_ = AdIds::Current().videoPlacement;
    if (placementId_.empty()) {
        engine::LogWarning("Failed: video ad network: no placement ID");
        return;
    }
    // The events reach this adapter only while it lives.
    engine::Handle<VideoAdMng> self(this);
    network->Init(placementId_, [self](const engine::VideoAdEventInfo& info) {
        if (VideoAdMng* video = self.Get()) {
            video->OnEvent(info);
        }
    });
    videoLoaded = false;
    network->Load();
}

void VideoAdMng::Load() {
    if (engine::VideoAdNetwork* network = Network()) {
        network->Load();
    }
}

void VideoAdMng::Show() {
    if (engine::VideoAdNetwork* network = Network()) {
        network->Show();
    }
}

std::string VideoAdMng::EventLine(const engine::VideoAdEventInfo& info) {
    std::string line =
        std::string(engine::VideoAdEventName(info.event)) + " placementId: " + info.placementId;
    if (!info.networkName.empty()) {
        line += " network: " + info.networkName;
    }
    if (!info.detail.empty()) {
        line += " " + info.detail;
    }
    return line;
}

void VideoAdMng::OnEvent(const engine::VideoAdEventInfo& info) {
    engine::Log(EventLine(info));
    switch (info.event) {
        case engine::VideoAdEvent::DidReceive:
            videoLoaded = true;
            // The point portal offers its video only while one is ready.
            CmnMng::rewardVideoReady.Call(true);
            break;
        case engine::VideoAdEvent::DidFailToLoad:
        case engine::VideoAdEvent::DidFailToShow:
        case engine::VideoAdEvent::DidExpired:
            videoLoaded = false;
            Load();
            break;
        case engine::VideoAdEvent::DidComplete:
            // One reward per video played: videoComplete is cleared only when
            // a video is started, so a second report of the same video gives
            // nothing more.
            if (videoComplete) {
                engine::LogWarning("Failed: rewarded video: reward already given for this video");
                break;
            }
            CmnMng::rewardVideoReady.Call(false);
            videoLoaded = false;
            Load();
            videoComplete = true;
            CmnMng::GetReward();
            break;
        case engine::VideoAdEvent::DidClose:
            if (engine::VideoAdNetwork* network = Network(); network && !network->IsReady()) {
                network->Load();
            }
            break;
        case engine::VideoAdEvent::DidOpen:
        case engine::VideoAdEvent::LoadStart:
        case engine::VideoAdEvent::LoadResult:
            break;
    }
}
