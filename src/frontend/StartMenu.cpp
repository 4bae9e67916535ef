#include "frontend/StartMenu.h"

#include <filesystem>

#include "data/DataMng.h"
#include "data/stored_keys.h"
#include "frontend/LoadMng.h"
#include "frontend/SoundMng.h"
#include "frontend/StartMng.h"
#include "frontend/TreasureMng.h"
#include "platform/engine/physics.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "platform/engine/tween.h"
#include "platform/services/external_apps.h"
#include "platform/services/share_sheet.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"
#include "services/RankingMng.h"

engine::HookList<> StartMenu::pointPanelOpen;
engine::HookList<engine::Object*> StartMenu::transferOpen;
engine::HookList<int> StartMenu::stageChosen;

namespace {

constexpr double kStageFadeSeconds = 0.5;

bool Contains(const std::string& name, std::string_view part) {
    return name.find(part) != std::string::npos;
}

void SetCircleArea(engine::Object* object, bool enabled) {
    if (object != nullptr) {
        if (auto* area = object->GetComponent<engine::CircleArea>())
            area->SetEnabled(enabled);
    }
}

}  // namespace

StartMenu::Kind StartMenu::Group() const {
    const std::string& name = Owner()->Name();
    if (Contains(name, "SlctBtn"))
        return Kind::Stage;
    if (Contains(name, "SlctLockBtn"))
        return Kind::LockCover;
    if (name == "PlumoBtn" || name == "BackBtn" || name == "TransferBtn" || name == "PrevBtn" ||
        name == "NextBtn") {
        return Kind::PlainTouch;
    }
    return Kind::PressedImage;
}

void StartMenu::SetPressedImage(bool shown) {
    if (auto* sprite = GetComponent<engine::Sprite>())
        sprite->SetEnabled(shown);
}

void StartMenu::FadeOwnSprite(float alpha) {
    engine::Tween::Stop(Owner());
    engine::Tween::FadeTo(Owner(), alpha, kStageFadeSeconds);
}

void StartMenu::OnPointerDown() {
    if (clickFlag || CmnMng::processFlag) {
        return;
    }
    switch (Group()) {
        case Kind::Stage:
            clickFlag = true;
            FadeOwnSprite(1.0f);
            break;
        case Kind::LockCover:
            clickFlag = true;
            break;
        case Kind::PlainTouch:
            break;
        case Kind::PressedImage:
            clickFlag = true;
            SetPressedImage(true);
            break;
    }
    if (CmnMng::SoundFlag && !sound.empty())
        SoundMng::PlayEffect(sound[0]);
}

void StartMenu::OnPointerExit() {
    if (!clickFlag || CmnMng::processFlag) {
        return;
    }
    if (Group() == Kind::Stage) {
        FadeOwnSprite(0.0f);
    } else if (Group() == Kind::PressedImage) {
        SetPressedImage(false);
    }
}

void StartMenu::OnPointerEnter() {
    if (!clickFlag || CmnMng::processFlag) {
        return;
    }
    if (Group() == Kind::Stage) {
        FadeOwnSprite(1.0f);
    } else if (Group() == Kind::PressedImage) {
        SetPressedImage(true);
    }
}

void StartMenu::OnPointerUp() {
    const engine::Vec2 point = engine::Pointer::WorldPosition();
    CmnMng::tapPoint = {point.x, point.y, 0.0f};
    engine::TouchArea* under = engine::Physics::OverlapPoint(point);
    CmnMng::collider2d = under;

    const Kind kind = Group();
    const bool wasHeld = clickFlag;
    if (kind == Kind::Stage || kind == Kind::LockCover) {
        clickFlag = false;
    } else if (kind == Kind::PressedImage) {
        clickFlag = false;
        SetPressedImage(false);
    }
    const bool counts =
        !CmnMng::processFlag && under != nullptr && under->Owner()->Name() == Owner()->Name();
    if (!counts) {
        // A stage button released elsewhere goes back to its resting look.
        if (kind == Kind::Stage && wasHeld && StartMng::mng &&
            StartMng::mng->SelectNowBtn() != Owner()) {
            FadeOwnSprite(0.0f);
        }
        return;
    }
    if (CmnMng::SoundFlag && sound.size() > 1)
        SoundMng::PlayEffect(sound[1]);
    Act(Owner()->Name());
}

void StartMenu::Update() {
    // The free-stone button's cover says no video is ready; it goes as soon
    // as a network has one.
    if (Owner()->Name() != "FreeStoneBtn" || InstObj.empty()) {
        return;
    }
    engine::Object* cover = InstObj[0].Get();
    if (cover != nullptr && cover->ActiveSelf() && CmnMng::RewardVideoLoaded()) {
        cover->SetActive(false);
    }
}

void StartMenu::LeaveSelectedStage() {
    StartMng* start = StartMng::mng.Get();
    if (start == nullptr)
        return;
    if (engine::Object* now = start->selectNowBtn_.Get()) {
        engine::Tween::Stop(now);
        engine::Tween::FadeTo(now, 0.0f, kStageFadeSeconds);
        SetCircleArea(now, true);
    }
}

void StartMenu::Act(const std::string& name) {
    StartMng* start = StartMng::mng.Get();
    if (start == nullptr) {
        engine::LogWarning("Failed: " + name + " has no title manager");
        return;
    }
    if (name == "CharaBtn" || name == "HelpBtn" || name == "SettingBtn") {
        CmnMng::processFlag = true;
        StartMng::ModalNo = no;
        start->RewardBtnControl(false);
        start->ModalOpenCtr();
    } else if (name == "StartBtn") {
        CmnMng::processFlag = true;
        start->RewardBtnControl(false);
        start->SelectMenuDisp();
    } else if (name == "FreeStoneBtn") {
        if (!InstObj.empty() && InstObj[0])
            InstObj[0]->SetActive(true);
        start->FreeStoneCtr();
    } else if (name == "MarloBtn") {
        // The app list is not offered on an iPhone.
        if (engine::Device::Platform() != engine::DevicePlatform::IPhone) {
            if (!engine::SystemBrowser::Active().Open(AppListUrl())) {
                engine::LogWarning("Failed: open " + AppListUrl());
            }
        }
    } else if (name == "ShareBtn") {
        ShareCtr();
    } else if (name == "RankBtn") {
        RankingMng::ShowLeaderboardUI();
    } else if (name == "PlumoBtn") {
        start->RewardBtnControl(false);
        pointPanelOpen.Call();
    } else if (name == "TransferBtn") {
        engine::Object* screen = InstObj.empty() ? nullptr : InstObj[0].Get();
        if (screen != nullptr)
            screen->SetActive(true);
        transferOpen.Call(screen);
    } else if (name == "PlayBtn") {
        engine::Object* coverObj = InstObj.empty() ? nullptr : InstObj[0].Get();
        LoadMng* cover = coverObj != nullptr ? coverObj->GetComponent<LoadMng>() : nullptr;
        if (cover == nullptr) {
            engine::LogWarning("Failed: PlayBtn has no scene switch");
            return;
        }
        stageChosen.Call(StartMng::SelectNo);
        cover->toOtherScene(ParentObj.Get(), "setGameScene");
        Owner()->SetActive(false);
    } else if (Contains(name, "SlctBtn")) {
        LeaveSelectedStage();
        SetCircleArea(Owner(), false);
        start->selectNowBtn_ = Owner();
        StartMng::SelectNo = no;
        start->SelectDisp();
    } else if (name == "UnlockBtn") {
        const std::string key(Key::recStoneCnt);
        const int stones = engine::Settings::GetInt(key, 0);
        const int price = DataMng::Price[2];
        // The button only takes touches when the stones suffice; should the
        // count have changed meanwhile, nothing is taken.
        if (stones < price || !DataMng::IsStage(StartMng::SelectNo)) {
            engine::LogWarning("Failed: stage unlock needs " + std::to_string(price) + " stones, " +
                               std::to_string(stones) + " held");
            start->SelectDisp();
            return;
        }
        engine::Settings::SetInt(key, stones - price);
        DataMng::DispStoneCounter();
        if (DataMng::stageOpen.size() < static_cast<std::size_t>(DataMng::StageCnt)) {
            DataMng::stageOpen.resize(DataMng::StageCnt, false);
        }
        DataMng::stageOpen[static_cast<std::size_t>(StartMng::SelectNo)] = true;
        DataMng* data = nullptr;
        if (!InstObj.empty() && InstObj[0])
            data = InstObj[0]->GetComponent<DataMng>();
        if (data == nullptr)
            data = DataMng::mng.Get();
        if (data != nullptr) {
            data->DataSave();
        } else {
            engine::LogError("Failed: no DataMng to store the stage unlock");
        }
        start->SelectDisp();
    } else if (name == "PrevBtn" || name == "NextBtn") {
        LeaveSelectedStage();
        if (name == "PrevBtn") {
            start->SelectPrevCtr();
        } else {
            start->SelectNextCtr();
        }
    } else if (name == "BackBtn") {
        start->MainMenuDisp(true);
    } else if (name == "CloseBtn") {
        engine::Object* parent = ParentObj.Get();
        if (parent == nullptr)
            return;
        if (parent->Name() == "StartScene") {
            start->ModalCloseCtr();
        } else if (Contains(parent->Name(), "TreasureModal")) {
            if (auto* treasure = parent->GetComponent<TreasureMng>())
                treasure->CloseCtr();
        }
    }
    // Lock covers have nothing of their own beyond their sounds.
}

void StartMenu::SelectBtnFirst() {
    if (!Contains(Owner()->Name(), "SlctBtn") || no != StartMng::SelectNo) {
        return;
    }
    engine::Tween::Stop(Owner());
    engine::Tween::FadeTo(Owner(), 1.0f, kStageFadeSeconds);
    SetCircleArea(Owner(), false);
    if (StartMng* start = StartMng::mng.Get())
        start->selectNowBtn_ = Owner();
}

void StartMenu::SelectBtnCtr() {
    engine::Object* cover = InstObj.empty() ? nullptr : InstObj[0].Get();
    const bool open = DataMng::IsStage(no) &&
                      static_cast<std::size_t>(no) < DataMng::stageOpen.size() &&
                      DataMng::stageOpen[static_cast<std::size_t>(no)];
    // A locked stage stays selectable: choosing it is how the player reaches
    // the unlock button. Its cover is a look only and lets touches through to
    // the stage button; its signs say whether the stones suffice.
    SetCircleArea(Owner(), true);
    if (cover == nullptr)
        return;
    if (open) {
        cover->SetActive(false);
        return;
    }
    const bool enough =
        engine::Settings::GetInt(std::string(Key::recStoneCnt), 0) >= DataMng::Price[2];
    SetCircleArea(cover, false);
    if (InstObj.size() > 1 && InstObj[1])
        InstObj[1]->SetActive(!enough);
    if (InstObj.size() > 2 && InstObj[2])
        InstObj[2]->SetActive(enough);
    cover->SetActive(true);
}

std::string StartMenu::ShareText(bool japanese) {
    std::string text = japanese ? "Tarnhillをプレイ！" : "Played Tarnhill! ";
    text += " #TarnhillApp\n";
    text += engine::Config::GetString("ShortLink");
    return text;
}

std::string StartMenu::AppListUrl() {
    return engine::Config::GetString("LauncherURL") + "applist/all.php?Name=Tarnhill";
}

void StartMenu::ShareCtr() {
    // The screenshot the scene switch saved after the title came up.
    std::filesystem::path image;
    switch (engine::Device::Platform()) {
        case engine::DevicePlatform::Android:
            image = engine::Files::PersistentDataPath() / "screenshotS.png";
            break;
        case engine::DevicePlatform::IPhone:
        case engine::DevicePlatform::Desktop:
            image = engine::Files::TemporaryCachePath() / "screenshotS.png";
            break;
    }
    std::error_code error;
    if (!std::filesystem::exists(image, error)) {
        engine::LogWarning("Failed: no title screenshot at " + image.string() +
                           "; sharing the text");
        image.clear();
    }
    if (!engine::ShareSheet::Active().Share(ShareText(CmnMng::Lang == "Japanese"), "", image)) {
        engine::LogWarning("Failed: share");
    }
}
