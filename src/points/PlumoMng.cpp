#include "points/PlumoMng.h"

#include <chrono>

#include "data/DataMng.h"
#include "data/date_text.h"
#include "data/device_locale.h"
#include "data/stored_keys.h"
#include "frontend/StartMng.h"
#include "platform/engine/touch_area.h"
#include "platform/system/device.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "points/PlumoSDK.h"
#include "services/CmnMng.h"

engine::Handle<PlumoMng> PlumoMng::mng;

namespace {

std::chrono::year_month_day LocalToday() {
    const engine::DeviceTime now = engine::Device::LocalNow();
    return std::chrono::year{now.year} / std::chrono::month{static_cast<unsigned>(now.month)} /
           std::chrono::day{static_cast<unsigned>(now.day)};
}

void Shown(engine::Object* object, bool shown) {
    if (object != nullptr) {
        object->SetActive(shown);
    }
}

void Shown(engine::Label* label, bool shown) {
    if (label != nullptr) {
        label->Owner()->SetActive(shown);
    }
}

void SetText(engine::Label* label, const std::string& text) {
    if (label != nullptr) {
        label->text = text;
    }
}

void Cover(bool on) {
    if (engine::TouchArea* cover = DataMng::cmnCover.Get()) {
        cover->SetEnabled(on);
    }
}

const std::string* VideoMission() {
    return PlumoSDK::MissionSecret.size() > 1 ? &PlumoSDK::MissionSecret[1] : nullptr;
}

}  // namespace

std::string PlumoMng::GroupSeparator() {
    const std::string locale = DeviceLocale();
    // The languages whose main region groups digits otherwise.
    for (const char* dot : {"de", "es", "it", "pt", "nl", "id", "tr", "da"}) {
        if (locale.starts_with(dot)) {
            return ".";
        }
    }
    for (const char* space : {"fr", "ru", "pl", "sv", "fi", "nb", "cs", "uk"}) {
        if (locale.starts_with(space)) {
            return "\u00a0";
        }
    }
    return ",";
}

std::string PlumoMng::PointsText(int points) {
    const bool negative = points < 0;
    std::string digits = std::to_string(negative ? -static_cast<long long>(points) : points);
    const std::string separator = GroupSeparator();
    std::string grouped;
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    grouped = digits.substr(0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        grouped += separator + digits.substr(i, 3);
    }
    return std::string(kPointsPrefix) + (negative ? "-" : "") + grouped + "pt";
}

void PlumoMng::Awake() {
    mng = engine::Handle<PlumoMng>(this);
}

void PlumoMng::OnDisable() {
    CmnMng::pointPanelRefresh.Remove(refreshHook_);
    refreshHook_ = 0;
}

void PlumoMng::OnDestroy() {
    CmnMng::pointPanelRefresh.Remove(refreshHook_);
    refreshHook_ = 0;
}

void PlumoMng::OnEnable() {
    // Only while open: the common manager's refresh after a completed video
    // mission or the portal's closing.
    if (refreshHook_ == 0) {
        engine::Handle<PlumoMng> self(this);
        refreshHook_ = CmnMng::pointPanelRefresh.Add([self] {
            if (PlumoMng* panel = self.Get()) {
                panel->ObjectControl();
            }
        });
    }
    CmnMng::processFlag = true;
    Cover(true);
    Shown(ClearText.Get(), false);
    const auto played = DateText::Parse(
        engine::Settings::GetString(std::string(Key::recRewardPlayTime)), DeviceLocale());
    if (!played || *played != LocalToday()) {
        playFlag = false;
        SetText(DiscriptText.Get(), kPlayText);
        Shown(CountText.Get(), false);
        Shown(VideoButton.Get(), false);
    } else {
        playFlag = true;
        SetText(DiscriptText.Get(), kNoVideoText);
        SetText(CountText.Get(), kWatchText);
        Shown(CountText.Get(), true);
        Shown(VideoButton.Get(), false);
    }
    ObjectControl();
}

void PlumoMng::ObjectControl() {
    if (!PlumoSDK::Logined) {
        return;
    }
    const std::string* video = VideoMission();
    if (video != nullptr) {
        if (const auto flag = PlumoSDK::CompleteFlag.find(*video);
            flag != PlumoSDK::CompleteFlag.end()) {
            getFlag = flag->second;
        }
    }
    if (PlumoSDK* sdk = PlumoSDK::mng.Get()) {
        sdk->getYetPoint();
    }
    if (getFlag) {
        Shown(VideoButton.Get(), false);
        SetText(CountText.Get(), kTomorrowText);
        Shown(CountText.Get(), true);
        Shown(DiscriptText.Get(), false);
        Shown(ClearText.Get(), true);
        return;
    }
    if (video != nullptr) {
        if (const auto count = PlumoSDK::ActionCount.find(*video);
            count != PlumoSDK::ActionCount.end() && count->second > 0) {
            engine::Settings::SetString(std::string(Key::recRewardTime),
                                        DateText::Format(LocalToday(), DeviceLocale()));
        }
    }
}

void PlumoMng::Update() {
    if (!PlumoSDK::Logined) {
        SetText(DiscriptText.Get(), kSignInText);
        Shown(DiscriptText.Get(), true);
        Shown(CountText.Get(), false);
        Shown(VideoButton.Get(), false);
        SetText(UngainedText.Get(), kNoPointsText);
        return;
    }
    if (getFlag) {
        // The cleared look stays as ObjectControl left it; the points still
        // follow the service's answers, or the points the completing report
        // gave, or a collection on the portal, would never show here.
        SetText(UngainedText.Get(), PointsText(PlumoSDK::yetPoint));
        return;
    }
    if (!playFlag) {
        Shown(VideoButton.Get(), false);
        SetText(DiscriptText.Get(), kPlayText);
        Shown(DiscriptText.Get(), true);
        Shown(CountText.Get(), false);
    } else if (CmnMng::RewardVideoLoaded()) {
        Shown(VideoButton.Get(), true);
        Shown(DiscriptText.Get(), false);
        SetText(CountText.Get(), kWatchText);
        Shown(CountText.Get(), true);
    } else {
        Shown(VideoButton.Get(), false);
        Shown(DiscriptText.Get(), true);
        Shown(CountText.Get(), false);
    }
    SetText(UngainedText.Get(), PointsText(PlumoSDK::yetPoint));
}

void PlumoMng::OnVideoButton() {
    CmnMng::RewardType = "PlumoVideo";
    CmnMng::RewardVideoPlay();
}

void PlumoMng::OnRewardLink() {
    if (PlumoSDK* sdk = PlumoSDK::mng.Get()) {
        sdk->Show();
    } else {
        engine::LogWarning("PlumoMng: there is no point client");
    }
}

void PlumoMng::OnClose() {
    Cover(false);
    CmnMng::processFlag = false;
    if (StartMng* start = startMng.Get()) {
        start->RewardBtnControl(true);
    }
    Owner()->SetActive(false);
}
