// The common manager's side of the point service: the start in Japan and the
// handlers of what the point client and its portal report.
#include <string>
#include <vector>

#include "data/DataMng.h"
#include "platform/engine/touch_area.h"
#include "platform/system/config.h"
#include "platform/system/log.h"
#include "services/CmnMng.h"

engine::HookList<const std::string&, const std::vector<std::string>&> CmnMng::pointClientInit;
std::vector<std::string> CmnMng::PlumoMissionSecrets;
engine::HookList<> CmnMng::pointPanelRefresh;

namespace {

void Cover(bool on) {
    if (engine::TouchArea* cover = DataMng::cmnCover.Get()) {
        cover->SetEnabled(on);
    }
}

}  // namespace

void CmnMng::PlumoInit() {
    const std::string appSecret = engine::Config::GetString("PlumoSecrets.AppSecret");
    PlumoMissionSecrets = {engine::Config::GetString("PlumoSecrets.MissionSecret1"),
                           engine::Config::GetString("PlumoSecrets.MissionSecret2")};
    // Without its secrets the service answers nothing useful: the point
    // client stays off (no button, no invitation) rather than half-working.
    if (appSecret.empty() || PlumoMissionSecrets[0].empty() || PlumoMissionSecrets[1].empty()) {
        engine::LogWarning(
            "PlumoInit: PlumoSecrets are not all configured; the point client stays off");
        return;
    }
    if (pointClientInit.Empty()) {
        engine::LogWarning("PlumoInit: there is no point client");
        return;
    }
    pointClientInit.Call(appSecret, PlumoMissionSecrets);
}

void CmnMng::PLPortalOpen() {
    HideBannerAd();
}

void CmnMng::PLMissionComplete(const std::string& missionSecret) {
    if (PlumoMissionSecrets.size() > 1 && missionSecret == PlumoMissionSecrets[1]) {
        pointPanelRefresh.Call();
    }
}

void CmnMng::PLPlayVideo() {
    RewardType = "PlumoDouble";
    RewardVideoPlay();
}

void CmnMng::PLCloseComplete() {
    pointPanelRefresh.Call();
    Cover(false);
    ShowInterstitial();
    ShowBannerAd();
}

void CmnMng::PLInfoShowComplete() {
    Cover(true);
}

void CmnMng::PLInfoCloseComplete() {
    Cover(false);
}
