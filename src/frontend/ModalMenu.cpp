/*
 * Turns one button component into many, since what a press does is decided by the name of the
 * object it sits on. OnEnable derives the look from the unlock lists and stored settings, the
 * pointer handlers keep the pressed look while a press is held, and OnPointerUp hands the name to
 * Act. Act writes the choice to the settings first and then asks ModalMng, UiMng, TreasureMng or
 * SoundMng to redraw or react. CmnMng::processFlag is the shared busy flag that holds off presses,
 * and the worn-item handles in ModalMng let a newly chosen button undo the look of the one before.
 */
#include "frontend/ModalMenu.h"

#include <array>
#include <charconv>
#include <string_view>

#include "data/DataMng.h"
#include "data/stored_keys.h"
#include "data/unlock_list.h"
#include "frontend/ModalMng.h"
#include "frontend/SoundMng.h"
#include "frontend/TreasureMng.h"
#include "frontend/UiMng.h"
#include "platform/engine/drawable.h"
#include "platform/engine/physics.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "platform/services/external_apps.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"
#include "services/RankingMng.h"

engine::HookList<engine::Object*> ModalMenu::transferOpen;
std::string ModalMenu::storeAppId;

namespace {

bool Contains(std::string_view name, std::string_view part) {
    return name.find(part) != std::string_view::npos;
}

// The number that follows `prefix` in `name` ("ColorBtn12" -> 12); -1 when
// there is none.
int NumberAfter(std::string_view name, std::string_view prefix) {
    // The first occurrence of the prefix counts, and text after the digits is ignored, so
    // "Body3_x" with "Body" gives 3. No digits, or a number too large for int, gives -1. A minus
    // sign would be read as part of the number, so callers test for negative results themselves.
    const std::size_t at = name.find(prefix);
    if (at == std::string_view::npos) {
        return -1;
    }
    const std::string_view digits = name.substr(at + prefix.size());
    int value = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    return error == std::errc() ? value : -1;
}

using engine::EnableTouch;
using engine::ShowSprite;

// Out-of-range numbers count as locked. This matters because NumberAfter gives -1 for a name
// without a number, which must not be used as an index.
bool IsOpen(const std::vector<bool>& list, int n) {
    return n >= 0 && static_cast<std::size_t>(n) < list.size() && list[static_cast<std::size_t>(n)];
}

// The keys are string views, which do not turn into std::string by themselves.
std::string K(std::string_view key) {
    return std::string(key);
}

const char* Word(bool flag) {
    return flag ? "True" : "False";
}

// The three kinds of item button, by the word their names start with.
struct ItemKind {
    std::string_view word;
    std::string_view wornKey;
};
// The order is a contract: index 0 is the body, 1 the eye and 2 the part. CharaBtnSet picks the
// unlock list, the worn handle and the layout of InstObj by this index.
constexpr std::array<ItemKind, 3> kItemKinds = {{
    {"Body", Key::setCharaBody},
    {"Eye", Key::setCharaEye},
    {"Parts", Key::setCharaParts},
}};
// Indexed by the open tab, ModalMng::slctNo, so the order must stay the same as that of the tabs.
constexpr std::array<std::string_view, 3> kColorKeys = {Key::setColorBody, Key::setColorEye,
                                                        Key::setColorParts};

ModalMng* ModalMngOf(engine::Object* object) {
    return object != nullptr ? object->GetComponent<ModalMng>() : nullptr;
}

}  // namespace

void ModalMenu::Tint(engine::Object* object, float g) {
    if (object == nullptr) {
        return;
    }
    std::vector<engine::Drawable*> drawables;
    object->GetComponentsInChildren<engine::Drawable>(drawables, true);
    for (engine::Drawable* drawable : drawables) {
        drawable->color = {g, g, g, drawable->color.a};
    }
}

std::string ModalMenu::SupportMailSubject() {
    // The std::string in the middle is what makes + join the pieces, as two bare literals cannot
    // be added. Version 2.0 would give "Tarnhill_Android_2.0".
    return "Tarnhill_" + std::string("Android") + "_" + engine::Device::ApplicationVersion();
}

std::string ModalMenu::StorePageAddress() {
    const std::string id = storeAppId.empty() ? engine::Device::ApplicationId() : storeAppId;
    // Nothing is put between the two parts, so the configured address must end where the id can
    // follow directly.
    return engine::Config::GetString("StorePageURL") + id;
}

bool ModalMenu::IsItemButton() const {
    const std::string& name = Owner()->Name();
    return Contains(name, "Body") || Contains(name, "Eye") || Contains(name, "Parts");
}

void ModalMenu::OnEnable() {
    clickFlag = false;
    const std::string& name = Owner()->Name();
    if (IsItemButton()) {
        CharaBtnSet();
    }
    if (name == "ColorUnlockBtn") {
        ColorBtnSet();
    }
    if (name == "SettingBGM" && InstObj.size() > 1) {
        ShowSprite(InstObj[1].Get(), CmnMng::MusicFlag);
    }
    if (name == "SettingSound" && InstObj.size() > 1) {
        ShowSprite(InstObj[1].Get(), CmnMng::SoundFlag);
    }
}

// Works out the item's kind and number from the name, then sets one of three states: locked, open
// but not worn, or worn. It also leaves the number in No, which ChooseItem stores later, so it has
// to run before a release is handled; OnEnable sees to that.
void ModalMenu::CharaBtnSet() {
    const std::string& name = Owner()->Name();
    int kind = -1;
    for (std::size_t k = 0; k < kItemKinds.size(); ++k) {
        if (Contains(name, kItemKinds[k].word)) {
            kind = static_cast<int>(k);
            break;
        }
    }
    if (kind < 0) {
        return;
    }
    const ItemKind& item = kItemKinds[static_cast<std::size_t>(kind)];
    No = NumberAfter(name, item.word);

    const std::vector<bool>& openList =
        kind == 0 ? DataMng::bodyOpen : (kind == 1 ? DataMng::eyeOpen : DataMng::partsOpen);
    const bool open = IsOpen(openList, No);
    // With nothing stored the choice reads as 0, so item 0 counts as worn if it is open. A locked
    // item is not shown as worn even if its number is the stored one.
    const bool worn = open && engine::Settings::GetInt(K(item.wornKey), 0) == No;

    engine::Object* self = Owner();
    Tint(self, worn ? kBright : kDim);
    // The worn item takes no touch, as choosing it again would change nothing, and a locked one
    // must not be chosen. Only an open item that is not worn can be pressed.
    EnableTouch(self, open && !worn);
    // Remembers this button so that ChooseItem can dim it and give its touch back when another
    // item of the same kind is chosen.
    if (worn) {
        (kind == 0 ? ModalMng::bodyBtn : (kind == 1 ? ModalMng::eyeBtn : ModalMng::partsBtn)) =
            self;
    }

    engine::Object* look = nullptr;
    engine::Object* lock = nullptr;
    // The layout of InstObj depends on the kind. A body button is its own picture and has the lock
    // at [1]; eye and part buttons have the picture at [1] and the lock at [2]. Entry [0] is left
    // to Act, which looks there for the UiMng.
    if (kind == 0) {
        lock = InstObj.size() > 1 ? InstObj[1].Get() : nullptr;
        ShowSprite(self, open);
    } else {
        look = InstObj.size() > 1 ? InstObj[1].Get() : nullptr;
        lock = InstObj.size() > 2 ? InstObj[2].Get() : nullptr;
        if (kind == 1) {
            ShowSprite(look, open);
        } else if (look != nullptr) {
            look->SetActive(open);
        }
    }
    ShowSprite(lock, !open);
}

void ModalMenu::ColorBtnSet() {
    if (InstObj.empty() || !InstObj[0]) {
        return;
    }
    const int stones = engine::Settings::GetInt(K(Key::recStoneCnt), 0);
    // The cover goes away as soon as the stones equal the price: with a price of 50, 49 stones
    // keep it and 50 remove it. Act uses the same comparison before it takes payment.
    InstObj[0]->SetActive(stones < DataMng::Price[3]);
}

// The three tests are separate because the kinds show a press differently: item buttons by
// brightness, tabs and colour buttons by their own sprite, settings buttons by the overlay at
// InstObj[0].
void ModalMenu::ShowPressed(bool shown) {
    const std::string& name = Owner()->Name();
    if (IsItemButton()) {
        Tint(Owner(), shown ? kBright : kDim);
    }
    if (Contains(name, "SlctBtn") || Contains(name, "Color")) {
        ShowSprite(Owner(), shown);
    }
    if (Contains(name, "Setting") && !InstObj.empty()) {
        ShowSprite(InstObj[0].Get(), shown);
    }
}

void ModalMenu::OnPointerDown() {
    // Ignores a second press before the first is released, and a press while something else is
    // busy. clickFlag is then what allows the exit and enter handlers to change the look.
    if (clickFlag || CmnMng::processFlag) {
        return;
    }
    clickFlag = true;
    ShowPressed(true);
    if (CmnMng::SoundFlag && !sound.empty()) {
        SoundMng::PlayEffect(sound[0]);
    }
}

void ModalMenu::OnPointerExit() {
    // clickFlag stays set when the pointer leaves, so sliding back onto the button restores the
    // pressed look and a release there still acts.
    if (clickFlag && !CmnMng::processFlag) {
        ShowPressed(false);
    }
}

void ModalMenu::OnPointerEnter() {
    if (clickFlag && !CmnMng::processFlag) {
        ShowPressed(true);
    }
}

void ModalMenu::OnPointerUp() {
    const engine::Vec2 point = engine::Pointer::WorldPosition();
    // The release point and the area under it are published before the checks below, so CmnMng
    // holds them even when this button does nothing.
    CmnMng::tapPoint = {point.x, point.y, 0.0f};
    engine::TouchArea* under = engine::Physics::OverlapPoint(point);
    CmnMng::collider2d = under;
    // Cleared before the early return; otherwise a release outside the button would leave it
    // refusing later presses.
    clickFlag = false;
    // The match is by object name, not identity, so buttons that can be on screen together need
    // distinct names.
    if (CmnMng::processFlag || under == nullptr || under->Owner()->Name() != Owner()->Name()) {
        return;
    }
    // This is decided before Act runs, so the sound switch uses the old setting: turning sound off
    // still plays the release sound, turning it on does not.
    if (sound.size() > 1 && sound[1] && CmnMng::SoundFlag) {
        SoundMng::PlayEffect(sound[1]);
    }
    Act(Owner()->Name());
}

// Stores No under `key` and moves the worn state to this button. `worn` must be the ModalMng
// handle of the same kind as the key. This button is not tinted here, because ShowPressed has
// already made it bright during the press.
void ModalMenu::ChooseItem(const char* key, engine::Handle<engine::Object>& worn) {
    engine::Settings::SetInt(key, No);
    // There may be no previous button, and it may be this one; dimming itself would leave the worn
    // item looking unworn.
    if (engine::Object* previous = worn.Get(); previous != nullptr && previous != Owner()) {
        Tint(previous, kDim);
        EnableTouch(previous, true);
    }
    EnableTouch(Owner(), false);
    worn = Owner();
}

// The tests are separate ifs, not a chain, since one name can need several steps: an item button
// first stores its choice and then redraws the figure. New button names must not contain words
// tested here by accident, as most tests look for a part of the name.
void ModalMenu::Act(const std::string& name) {
    ModalMng* modal = ModalMngOf(ParentObj.Get());

    if (Contains(name, "SlctBtn")) {
        if (const int tab = NumberAfter(name, "SlctBtn"); modal != nullptr && tab >= 0 && tab < 3) {
            modal->CharaModalSet(tab);
        }
    }
    if (Contains(name, "Body")) {
        ChooseItem("setCharaBody", ModalMng::bodyBtn);
    }
    if (Contains(name, "Eye")) {
        ChooseItem("setCharaEye", ModalMng::eyeBtn);
    }
    if (Contains(name, "Parts")) {
        ChooseItem("setCharaParts", ModalMng::partsBtn);
    }
    // Saves the colour for the open tab. "ColorBtn12" with tab 1 stores 12 under the eye's colour
    // key. The panel is set up again afterwards because CharaModalSet reads the stored colour to
    // decide which button is marked.
    if (Contains(name, "ColorBtn")) {
        const int color = NumberAfter(name, "ColorBtn");
        const int tab = ModalMng::slctNo;
        if (color >= 0 && tab >= 0 && tab < 3) {
            engine::Settings::SetInt(K(kColorKeys[static_cast<std::size_t>(tab)]), color);
        }
        if (modal != nullptr) {
            modal->CharaModalSet(ModalMng::slctNo);
        }
    }
    // Runs after the choice has been stored, so the edit starts from the new settings. UiMng::mng
    // serves only when InstObj[0] is empty; an object there without a UiMng means no redraw.
    if (IsItemButton() || Contains(name, "ColorBtn")) {
        engine::Object* uiObj = InstObj.empty() ? nullptr : InstObj[0].Get();
        UiMng* ui = uiObj != nullptr ? uiObj->GetComponent<UiMng>() : UiMng::mng.Get();
        if (ui != nullptr) {
            ui->CharaEdit();
        }
    }
    if (name == "ColorUnlockBtn") {
        const int stones = engine::Settings::GetInt(K(Key::recStoneCnt), 0);
        // The cover takes the touch while the stones do not suffice; a press
        // that reaches the button all the same (the keyboard's focus) must
        // not leave a debt.
        if (stones < DataMng::Price[3]) {
            engine::LogWarning("Failed: the palette costs " + std::to_string(DataMng::Price[3]) +
                               " stones, the player has " + std::to_string(stones));
            ColorBtnSet();
            return;
        }
        // The price is taken before the counter is refreshed, and the unlock is kept both in
        // memory and in the settings. With a price of 50, 80 stones become 30.
        engine::Settings::SetInt(K(Key::recStoneCnt), stones - DataMng::Price[3]);
        DataMng::DispStoneCounter();
        DataMng::palleteOpen = true;
        engine::Settings::SetString(K(Key::setColorPalleteOpen), "True");
        Owner()->SetActive(false);
    }
    if (name == "TreasureBtn") {
        const engine::Object* panelTemplate = InstObj.empty() ? nullptr : InstObj[0].Get();
        if (panelTemplate == nullptr || !ParentObj) {
            engine::LogWarning("Failed: the treasure button has no treasure panel to open");
        } else {
            // Marks the game busy before the panel is built, so the buttons behind it refuse
            // presses. It is set only once the template and parent are known to exist, as a failed
            // opening must not leave the flag on.
            CmnMng::processFlag = true;
            engine::Object* panel = engine::Instantiate(*panelTemplate, ParentObj.Get());
            TreasureMng::OriginBtn = Owner();
            // The managers are handed over before the panel is activated below. Where InstObj[1]
            // does not supply a UiMng, the shared one is used.
            if (auto* treasure = panel->GetComponent<TreasureMng>()) {
                engine::Object* managers = InstObj.size() > 1 ? InstObj[1].Get() : nullptr;
                treasure->modalMng = modal;
                treasure->dataMng =
                    managers != nullptr ? managers->GetComponent<DataMng>() : DataMng::mng.Get();
                UiMng* ui = managers != nullptr ? managers->GetComponent<UiMng>() : nullptr;
                treasure->uiMng = ui != nullptr ? ui : UiMng::mng.Get();
            }
            panel->SetActive(true);
            Owner()->SetActive(false);
        }
    }
    if (Contains(name, "TreasureOpenBtn")) {
        engine::Object* parent = ParentObj.Get();
        if (auto* treasure = parent != nullptr ? parent->GetComponent<TreasureMng>() : nullptr) {
            treasure->OpenCtr(Owner());
        }
    }
    // Past either end nothing happens: with three pages, NextBtn on page 2 gives 3 and is ignored.
    // The range check also ensures there are pages, so HelpModalSet gets as far as the fade whose
    // end clears processFlag.
    if ((name == "NextBtn" || name == "PrevBtn") && modal != nullptr) {
        const int step = name == "NextBtn" ? 1 : -1;
        const int page = ModalMng::HelpPageNo + step;
        if (page >= 0 && static_cast<std::size_t>(page) < modal->HelpContents.size()) {
            CmnMng::processFlag = true;
            ModalMng::HelpPageNo = page;
            modal->HelpModalSet(false);
        }
    }
    // Takes away the overlay that ShowPressed put up, since a release on the button brings no
    // other call to hide it.
    if (Contains(name, "Setting") && !InstObj.empty()) {
        ShowSprite(InstObj[0].Get(), false);
    }
    if (name == "SettingBGM") {
        // Stores the opposite word and reads the flag back from the settings, so memory follows
        // what was stored. If music is on, "False" is written and the music fades out below.
        engine::Settings::SetString(K(Key::setMusicFlag), Word(!CmnMng::MusicFlag));
        CmnMng::MusicFlag =
            UnlockList::ParseWord(engine::Settings::GetString(K(Key::setMusicFlag)));
        if (InstObj.size() > 1) {
            ShowSprite(InstObj[1].Get(), CmnMng::MusicFlag);
        }
        engine::Object* soundObj = InstObj.size() > 2 ? InstObj[2].Get() : nullptr;
        SoundMng* sounds = soundObj != nullptr ? soundObj->GetComponent<SoundMng>() : nullptr;
        if (sounds != nullptr) {
            CmnMng::MusicFlag ? sounds->MainBgmPlay() : sounds->MainBgmStop();
        }
    }
    if (name == "SettingSound") {
        engine::Settings::SetString(K(Key::setSoundFlag), Word(!CmnMng::SoundFlag));
        CmnMng::SoundFlag =
            UnlockList::ParseWord(engine::Settings::GetString(K(Key::setSoundFlag)));
        if (InstObj.size() > 1) {
            ShowSprite(InstObj[1].Get(), CmnMng::SoundFlag);
        }
    }
    if (name == "SettingReview" && engine::Device::Platform() != engine::DevicePlatform::IPhone) {
        engine::SystemBrowser::Active().Open(StorePageAddress());
    }
    if (name == "SettingLang") {
        // Any language other than "Japanese" switches to Japanese. The panel is then relabelled
        // with init false, which leaves its buttons as they are.
        CmnMng::Lang = CmnMng::Lang == "Japanese" ? "English" : "Japanese";
        engine::Settings::SetString(K(Key::setLanguage), CmnMng::Lang);
        if (modal != nullptr) {
            modal->SettingModalSet(false);
        }
    }
    if (name == "SettingSupport") {
        // The composer escapes the subject for the mailto: address itself;
        // escaping it here as well would show the escapes in the subject.
        engine::MailComposer::Active().Compose(engine::Config::GetString("SupportMailAddress"),
                                               SupportMailSubject(), "");
    }
    if (name == "Ovitt") {
        engine::SystemBrowser::Active().Open(engine::Config::GetString("PartnerPageURL"));
    }
    if (name == "SettingTransfer") {
        if (!InstObj.empty()) {
            ShowSprite(InstObj[0].Get(), false);
        }
        engine::Object* screen = InstObj.size() > 1 ? InstObj[1].Get() : nullptr;
        if (screen != nullptr) {
            screen->SetActive(true);
        }
        // The hooks are called even when there is no screen, so a subscriber must accept null.
        transferOpen.Call(screen);
    }
    if (name == "SettingName") {
        RankingMng::ShowNameEntry();
    }
}
