#include "frontend/StartMng.h"

#include <cstdio>
#include <string_view>

#include "data/DataMng.h"
#include "data/stored_keys.h"
#include "frontend/ModalMng.h"
#include "frontend/SoundMng.h"
#include "frontend/StartMenu.h"
#include "frontend/TreasureMng.h"
#include "frontend/UiMng.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/touch_area.h"
#include "platform/engine/tween.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"
#include "services/RankingMng.h"

engine::Handle<StartMng> StartMng::mng;
int StartMng::SelectNo = 0;
int StartMng::ModalNo = 0;

namespace {

// Where the stage select shows its page, and how small the main menu gets
// when it shrinks into the back button's place.
constexpr engine::Vec2 kPageShown{0.0f, -0.86f};
constexpr float kMenuInBackButton = 0.148f;
// How far the medallion tilts away while a panel opens, and how small the
// frame is while it is closed.
constexpr float kMedallionTilt = -22.5f;
constexpr float kFrameClosedScale = 0.486f;
constexpr int kStagesPerPage = 8;

bool Japanese() {
    return CmnMng::Lang == "Japanese";
}

void SetActive(const engine::Handle<engine::Object>& object, bool active) {
    if (engine::Object* o = object.Get()) {
        o->SetActive(active);
    }
}

void PlayIfSoundOn(const SoundMng::Source& effect) {
    if (CmnMng::SoundFlag) {
        SoundMng::PlayEffect(effect);
    }
}

engine::Vec3 At(engine::Vec3 current, engine::Vec3 target) {
    return {target.x, target.y, current.z};
}

template <class T>
T* Entry(const std::vector<engine::Handle<T>>& list, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        return nullptr;
    }
    return list[static_cast<std::size_t>(index)].Get();
}

int StoredStones() {
    return engine::Settings::GetInt(std::string(Key::recStoneCnt), 0);
}

}  // namespace

std::string StartMng::RecordLine(int step, int turn) {
    char line[64];
    std::snprintf(line, sizeof line, "Step：%05d\nTurn：%05d", step, turn);
    return line;
}

void StartMng::Awake() {
    mng = this;
    if (engine::Object* menu = StartMenu.Get()) {
        startMenuPosi_ = menu->Position();
    }
    if (engine::Object* back = SelectBackBtn.Get()) {
        selectBackPosi_ = back->Position();
    }
    ApplyLanguage();

    SelectNo = 0;
    selectPageMax_ = DataMng::StageCnt / kStagesPerPage;
    selectSaveNo_.assign(static_cast<std::size_t>(selectPageMax_) + 1, 0);
    for (int k = 0; k <= selectPageMax_; ++k) {
        selectSaveNo_[static_cast<std::size_t>(k)] = kStagesPerPage * k;
    }

    // The tweens' completion steps.
    RegisterOperation("MainDisp", [this] { MainDisp(); });
    RegisterOperation("SelectBackBtnDisp", [this] { SelectBackBtnDisp(); });
    RegisterOperation("SelectDisp", [this] { SelectDisp(); });
    RegisterOperation("ModalOpen", [this] { StartRoutine(ModalOpen()); });
    RegisterOperation("ModalClose", [this] { StartRoutine(ModalClose()); });

    backKeyHook_ = CmnMng::backKey.Add([this](bool& taken) { BackKey(taken); });
    // A free-stone video that paid out adds its stones here.
    rewardHook_ = CmnMng::freeStoneReward.Add([this] { RewardCtr(true); });
}

void StartMng::OnDestroy() {
    CmnMng::backKey.Remove(backKeyHook_);
    backKeyHook_ = 0;
    CmnMng::freeStoneReward.Remove(rewardHook_);
    rewardHook_ = 0;
}

void StartMng::OnEnable() {
    selectPageNow_ = SelectNo / kStagesPerPage;
    ApplyLanguage();
    MainMenuDisp(false);
    DataMng::DispStoneCounter();
}

void StartMng::ApplyLanguage() {
    const std::size_t lang = Japanese() ? 0 : 1;
    if (engine::Sprite* logo = MainLogo.Get(); logo != nullptr && lang < MainLogoSp.size()) {
        logo->image = MainLogoSp[lang];
    }
    if (engine::Sprite* label = TransferBtnText.Get();
        label != nullptr && lang < TransferBtnSp.size()) {
        label->image = TransferBtnSp[lang];
    }
    for (const LangText& text : LangTexts) {
        if (engine::Label* label = text.label.Get()) {
            label->text = lang == 0 ? text.jp : text.en;
        }
    }
}

StartMng::Screen StartMng::Showing() const {
    return screen_;
}

void StartMng::PageButtonsHidden() {
    for (const auto& button : SelectPrevBtns) SetActive(button, false);
    for (const auto& button : SelectNextBtns) SetActive(button, false);
}

void StartMng::MainMenuDisp(bool sound) {
    screen_ = Screen::Moving;
    SetActive(StartMenu, true);
    SetActive(SelectBackBtn, false);
    SetActive(SelectInfo, false);
    SetActive(SelectPlayBtn, false);
    SetActive(SelectUnlockBtn, false);
    PageButtonsHidden();
    if (sound) {
        PlayIfSoundOn(SoundMng::selectOpen);
    }
    if (engine::Object* page = Entry(SelectMenu, selectPageNow_)) {
        engine::Tween::ScaleTo(page, {0.0f, 0.0f}, 0.3);
    }
    if (engine::Object* menu = StartMenu.Get()) {
        engine::Tween::MoveTo(menu, At(menu->Position(), startMenuPosi_), 0.4);
        engine::Tween::ScaleTo(menu, {1.0f, 1.0f}, 0.4).OnComplete(Owner(), "MainDisp");
    } else {
        MainDisp();
    }
}

void StartMng::MainDisp() {
    RewardBtnControl(true);
    CmnMng::processFlag = false;
    screen_ = Screen::MainMenu;
}

void StartMng::RewardBtnControl(bool flag) {
    engine::Object* button = PlumoBtn.Get();
    if (button == nullptr) {
        return;
    }
    if (auto* sprite = button->GetComponent<engine::Sprite>()) {
        sprite->color = {1.0f, 1.0f, 1.0f, flag ? 1.0f : 0.6f};
    }
    if (auto* area = button->GetComponent<engine::BoxArea>()) {
        area->SetEnabled(flag);
    }
}

void StartMng::SelectMenuDisp() {
    screen_ = Screen::Moving;
    PlayIfSoundOn(SoundMng::selectOpen);
    SetActive(TransferBtn, false);
    if (engine::Object* menu = StartMenu.Get()) {
        engine::Tween::MoveTo(menu, At(menu->Position(), selectBackPosi_), 0.4);
        engine::Tween::ScaleTo(menu, {kMenuInBackButton, kMenuInBackButton}, 0.4)
            .OnComplete(Owner(), "SelectBackBtnDisp");
    }
    if (engine::Object* page = Entry(SelectMenu, selectPageNow_)) {
        engine::Tween::ScaleTo(page, {1.0f, 1.0f}, 0.4)
            .Delay(0.1)
            .OnComplete(Owner(), "SelectDisp");
    } else {
        SelectDisp();
    }
}

void StartMng::SelectBackBtnDisp() {
    SetActive(StartMenu, false);
    SetActive(SelectBackBtn, true);
    SetActive(SelectInfo, true);
}

void StartMng::SelectDisp() {
    // The stage buttons' locks follow the stones each time the select shows a
    // stage (the page appearing, another stage chosen, a stage unlocked).
    SelectUnlock();
    SetActive(SelectPlayBtn, false);
    SetActive(SelectUnlockBtn, false);

    if (SelectNo < kStagesPerPage) {
        if (!SelectNextBtns.empty())
            SetActive(SelectNextBtns[0], true);
    } else {
        if (engine::Object* prev = Entry(SelectPrevBtns, selectPageNow_))
            prev->SetActive(true);
        if (selectPageNow_ != selectPageMax_) {
            if (engine::Object* next = Entry(SelectNextBtns, selectPageNow_))
                next->SetActive(true);
        }
    }

    const std::string title(DataMng::Title(SelectNo, Japanese()).value_or(""));
    for (const auto& label : SelectTitleTxt) {
        if (engine::Label* l = label.Get())
            l->text = title;
    }
    if (engine::Label* state = SelectStateTxt.Get()) {
        state->text =
            RecordLine(engine::Settings::GetInt(StageKey(Key::recStageStep, SelectNo), 0),
                       engine::Settings::GetInt(StageKey(Key::recStageTurn, SelectNo), 0));
    }

    const bool open = DataMng::IsStage(SelectNo) &&
                      static_cast<std::size_t>(SelectNo) < DataMng::stageOpen.size() &&
                      DataMng::stageOpen[static_cast<std::size_t>(SelectNo)];
    // A locked stage has no lane cleared yet; its marks never keep another
    // stage's.
    {
        const std::string lanes =
            open ? engine::Settings::GetString(StageKey(Key::recStageLv, SelectNo), "not,not,not")
                 : std::string("not,not,not");
        std::size_t start = 0;
        for (std::size_t i = 0; i < SelectBall.size(); ++i) {
            std::string entry;
            if (start <= lanes.size()) {
                const std::size_t comma = lanes.find(',', start);
                entry = lanes.substr(
                    start, comma == std::string::npos ? std::string::npos : comma - start);
                start = comma == std::string::npos ? lanes.size() + 1 : comma + 1;
            }
            // Anything but "not" counts as cleared, as the run's end writes "clear".
            const bool cleared = !entry.empty() && entry != "not";
            if (engine::Sprite* ball = SelectBall[i].Get())
                ball->SetEnabled(cleared);
            if (i < SelectBallText.size() && UiMng::ballColors.size() >= 2) {
                if (engine::Sprite* text = SelectBallText[i].Get()) {
                    text->color = UiMng::ballColors[cleared ? 1 : 0];
                }
            }
        }
    }
    if (open) {
        SetActive(SelectPlayBtn, true);
    } else {
        const bool enough = StoredStones() >= DataMng::Price[2];
        if (engine::Object* unlock = SelectUnlockBtn.Get()) {
            if (auto* area = unlock->GetComponent<engine::CircleArea>())
                area->SetEnabled(enough);
        }
        if (engine::Object* lack = Entry(SelectLockObj, 0))
            lack->SetActive(!enough);
        if (engine::Object* ready = Entry(SelectLockObj, 1))
            ready->SetActive(enough);
        SetActive(SelectUnlockBtn, true);
    }

    if (engine::Object* button = Entry(SelectMenuBtn, SelectNo)) {
        if (auto* menu = button->GetComponent<::StartMenu>())
            menu->SelectBtnFirst();
    }
    CmnMng::processFlag = false;
    screen_ = Screen::StageSelect;
}

void StartMng::SelectUnlock() {
    for (const auto& button : SelectBtns) {
        if (engine::Object* b = button.Get()) {
            if (auto* menu = b->GetComponent<::StartMenu>())
                menu->SelectBtnCtr();
        }
    }
}

void StartMng::SelectNextCtr() {
    TurnPage(+1);
}

void StartMng::SelectPrevCtr() {
    TurnPage(-1);
}

void StartMng::TurnPage(int step) {
    screen_ = Screen::Moving;
    PlayIfSoundOn(SoundMng::selectOpen);
    SetActive(SelectPlayBtn, false);
    SetActive(SelectUnlockBtn, false);
    if (engine::Object* next = Entry(SelectNextBtns, selectPageNow_))
        next->SetActive(false);
    if (engine::Object* prev = Entry(SelectPrevBtns, selectPageNow_))
        prev->SetActive(false);
    const int target = selectPageNow_ + step;
    if (target < 0 || target > selectPageMax_) {
        SelectDisp();
        return;
    }
    // The page left shrinks towards the button that turned it: forward pages
    // leave by the previous-page button's place, backward ones by the next's.
    if (engine::Object* page = Entry(SelectMenu, selectPageNow_)) {
        const engine::Vec3 exit = step > 0 ? selectPrevBtnPosi_ : selectNextBtnPosi_;
        engine::Tween::MoveTo(page, At(page->Position(), exit), 0.4);
        engine::Tween::ScaleTo(page, {0.0f, 0.0f}, 0.4);
    }
    selectSaveNo_[static_cast<std::size_t>(selectPageNow_)] = SelectNo;
    selectPageNow_ = target;
    SelectNo = selectSaveNo_[static_cast<std::size_t>(selectPageNow_)];
    if (engine::Object* page = Entry(SelectMenu, selectPageNow_)) {
        engine::Tween::MoveTo(page, At(page->Position(), {kPageShown.x, kPageShown.y, 0.0f}), 0.4)
            .Delay(0.1);
        engine::Tween::ScaleTo(page, {1.0f, 1.0f}, 0.4)
            .Delay(0.1)
            .OnComplete(Owner(), "SelectDisp");
    } else {
        SelectDisp();
    }
}

void StartMng::ModalOpenCtr() {
    screen_ = Screen::Moving;
    SetActive(StartBtn, false);
    PlayIfSoundOn(SoundMng::modalOpen);
    if (engine::Object* center = StartMenuCenter.Get()) {
        engine::Tween::RotateTo(center, kMedallionTilt, 0.4)
            .Delay(0.1)
            .OnComplete(Owner(), "ModalOpen");
    } else {
        StartRoutine(ModalOpen());
    }
}

engine::Routine StartMng::ModalOpen() {
    co_await engine::WaitSeconds(0.2);
    SetActive(ModalObj, true);
    SetActive(StartMenuCenter, false);
    if (engine::Object* frame = ModalObj.Get()) {
        engine::Tween::ScaleTo(frame, {1.0f, 1.0f}, 0.4);
        if (auto* modal = frame->GetComponent<ModalMng>()) {
            modal->ModalInit();
        }
    }
    co_await engine::WaitSeconds(0.5);
    SetActive(TransferBtn, false);
    SetActive(ModalCloseBtn, true);
    if (engine::Object* content = Entry(ModalContent, ModalNo))
        content->SetActive(true);
    CmnMng::processFlag = false;
    screen_ = Screen::Panel;
}

void StartMng::ModalCloseCtr() {
    screen_ = Screen::Moving;
    SetActive(ModalCloseBtn, false);
    if (engine::Object* content = Entry(ModalContent, ModalNo))
        content->SetActive(false);
    PlayIfSoundOn(SoundMng::modalClose);
    // A language chosen in the settings panel shows on the main menu as it
    // comes back.
    ApplyLanguage();
    if (engine::Object* frame = ModalObj.Get()) {
        engine::Tween::ScaleTo(frame, {kFrameClosedScale, kFrameClosedScale}, 0.4)
            .OnComplete(Owner(), "ModalClose");
    } else {
        StartRoutine(ModalClose());
    }
}

engine::Routine StartMng::ModalClose() {
    co_await engine::WaitSeconds(0.2);
    SetActive(ModalObj, false);
    SetActive(StartMenuCenter, true);
    if (engine::Object* center = StartMenuCenter.Get()) {
        engine::Tween::RotateTo(center, 0.0f, 0.4).Delay(0.1);
    }
    co_await engine::WaitSeconds(0.5);
    PlayIfSoundOn(SoundMng::modalLock);
    RewardBtnControl(true);
    SetActive(StartBtn, true);
    CmnMng::processFlag = false;
    screen_ = Screen::MainMenu;
}

void StartMng::FreeStoneCtr() {
    if (CmnMng::MusicFlag) {
        // Silenced at once, without the fade: the video's sound takes over.
        if (SoundMng* sound = soundMng.Get()) {
            if (engine::Object* bgm = sound->MainBgm.Get()) {
                if (auto* source = bgm->GetComponent<engine::AudioSource>()) {
                    source->SetVolume(0.0f);
                    source->Stop();
                }
            }
        }
    }
    CmnMng::RewardType = "FreeStone";
    CmnMng::RewardVideoPlay();
}

void StartMng::RewardCtr(bool success) {
    if (success) {
        const std::string key(Key::recStoneCnt);
        engine::Settings::SetInt(key, StoredStones() + CmnMng::RewardStone);
        DataMng::DispStoneCounter();
    }
    if (CmnMng::MusicFlag) {
        if (SoundMng* sound = soundMng.Get())
            sound->MainBgmPlay();
    }
}

void StartMng::BackKey(bool& taken) {
    if (taken || !IsActiveAndEnabled()) {
        return;
    }
    // The leaderboard and the name entry lie over the title and close on
    // the key themselves (also in the frame they closed in).
    if (RankingMng::ScreenOpen()) {
        taken = true;
        return;
    }
    // The treasure panel lies over the dressing panel: it closes first.
    if (engine::Object* treasure = engine::Object::FindInScene("TreasureModal")) {
        taken = true;
        if (!CmnMng::processFlag) {
            if (auto* mngT = treasure->GetComponent<TreasureMng>())
                mngT->CloseCtr();
        }
        return;
    }
    switch (screen_) {
        case Screen::MainMenu:
            // Left to the common manager: on a phone the back key leaves the
            // game from the title's main menu.
            return;
        case Screen::Moving:
            // A transition runs: the key is used up, nothing else happens.
            taken = true;
            return;
        case Screen::Panel:
            taken = true;
            if (!CmnMng::processFlag) {
                PlayIfSoundOn(SoundMng::mouseUp);
                ModalCloseCtr();
            }
            return;
        case Screen::StageSelect:
            taken = true;
            if (!CmnMng::processFlag) {
                PlayIfSoundOn(SoundMng::mouseUp);
                MainMenuDisp(true);
            }
            return;
    }
}
