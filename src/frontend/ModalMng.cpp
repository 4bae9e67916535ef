/*
 * Sets up the dressing, help and settings panels from stored settings and the current language.
 * ModalInit picks the panel by StartMng::ModalNo, and ModalMenu calls the same set-up methods
 * again after a tab, colour, page or language change, so they must be repeatable. The static tab,
 * help page and worn-button handles are shared with ModalMenu. A page turn begins there with
 * CmnMng::processFlag set and ends here in OnComplete, which clears it. Update looks after what
 * changes from outside: the scale of the figure's holder and the player's name.
 */
#include "frontend/ModalMng.h"

#include <string_view>

#include "data/DataMng.h"
#include "data/stored_keys.h"
#include "frontend/ModalMenu.h"
#include "frontend/StartMng.h"
#include "frontend/UiMng.h"
#include "platform/engine/drawable.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/touch_area.h"
#include "platform/engine/tween.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"
#include "services/RankingMng.h"

engine::Handle<ModalMng> ModalMng::mng;
int ModalMng::slctNo = 0;
engine::Handle<engine::Object> ModalMng::bodyBtn;
engine::Handle<engine::Object> ModalMng::eyeBtn;
engine::Handle<engine::Object> ModalMng::partsBtn;
int ModalMng::HelpPageNo = 0;

namespace {

// Frames between two looks at the board name while the settings are shown.
constexpr int kNameCheckFrames = 30;

// Indexed by tab, in the same order as slctNo: bodies, eyes, parts.
constexpr std::array<std::string_view, 3> kColorKeys = {Key::setColorBody, Key::setColorEye,
                                                        Key::setColorParts};

bool Japanese() {
    return CmnMng::Lang == "Japanese";
}

// Entry 0 is Japanese and entry 1 serves every other language value. It returns a reference into
// `texts`, so the array must outlive its use.
const std::string& InLanguage(const std::array<std::string, 2>& texts) {
    return texts[Japanese() ? 0 : 1];
}

void SetText(const engine::Handle<engine::Label>& label, const std::string& text) {
    if (engine::Label* l = label.Get()) {
        l->text = text;
    }
}

using engine::EnableTouch;
using engine::ShowSprite;

void SetActive(const engine::Handle<engine::Object>& object, bool active) {
    if (engine::Object* o = object.Get()) {
        o->SetActive(active);
    }
}

// Sets the alpha of every sprite and label of a help page at once.
void SetAlpha(engine::Object* page, float alpha) {
    if (page == nullptr) {
        return;
    }
    // Ends a page turn that may still be running, as its fade would go on changing the alpha set
    // below.
    engine::Tween::Stop(page, true);
    std::vector<engine::Drawable*> drawables;
    page->GetComponentsInChildren<engine::Drawable>(drawables, true);
    for (engine::Drawable* drawable : drawables) {
        drawable->color.a = alpha;
    }
}

}  // namespace

void ModalMng::Awake() {
    mng = this;
    // Holds pointers to this object's own vectors, so they are valid only as long as this
    // component stays where it is.
    CharaBtns = {&Bodys, &Eyes, &Parts};
    // The page number is static and would outlast the component, so a new one starts the help at
    // page 0.
    HelpPageNo = 0;
    // The name has to match the one HelpModalSet gives to its fade, or the end of a page turn
    // would not reach OnComplete and the buttons would stay blocked.
    RegisterOperation("OnComplete", [this] { OnComplete(); });
}

void ModalMng::Update() {
    KeepFigureProportions();
    engine::Label* name = PlayerNameText.Get();
    if (name == nullptr || !name->IsActiveAndEnabled()) {
        return;
    }
    // Starts at 0, so the first frame with the label visible refreshes at once, and then each 30th
    // visible frame does. While the label is hidden the count stands still.
    if (--nameCheckCountdown_ <= 0) {
        nameCheckCountdown_ = kNameCheckFrames;
        RefreshPlayerName();
    }
}

void ModalMng::ModalInit() {
    // Other numbers prepare nothing here.
    switch (StartMng::ModalNo) {
        case 0:
            CharaModalSet(0);
            break;
        case 2:
            HelpModalSet(true);
            break;
        case 3:
            SettingModalSet(true);
            break;
        default:
            break;
    }
}

// Opens tab `slct` and marks its stored colour. The open tab and the marked colour lose their
// touch, so they cannot be chosen again. ModalMenu calls this after storing a colour, and the
// marks follow because the setting is read anew.
void ModalMng::CharaModalSet(int slct) {
    slctNo = slct;
    for (std::size_t i = 0; i < SlctBtns.size(); ++i) {
        const bool open = static_cast<int>(i) == slct;
        engine::Object* tab = SlctBtns[i].Get();
        EnableTouch(tab, !open);
        ShowSprite(tab, open);
        if (i < SlctObjs.size()) {
            SetActive(SlctObjs[i], open);
        }
    }

    // A tab outside 0 to 2 gives -1, which matches no button, so no colour is marked. For a valid
    // tab with nothing stored, colour 0 is marked.
    const int stored =
        slct >= 0 && slct < 3
            ? engine::Settings::GetInt(std::string(kColorKeys[static_cast<std::size_t>(slct)]), 0)
            : -1;
    for (std::size_t i = 0; i < Colors.size(); ++i) {
        const bool marked = static_cast<int>(i) == stored;
        engine::Object* color = Colors[i].Get();
        EnableTouch(color, !marked);
        ShowSprite(color, marked);
    }

    SetText(UnlockText, InLanguage(UnlockTextSp));
    const bool japanese = Japanese();
    for (std::size_t i = 0; i < CharaTexts.size(); ++i) {
        const std::vector<std::string>& texts = japanese ? CharaTextJp : CharaTextEn;
        // The wording lists may be shorter than the label list; labels without an entry keep their
        // text.
        if (i < texts.size()) {
            SetText(CharaTexts[i], texts[i]);
        }
    }
    if (engine::Object* unlock = UnlockBtn.Get()) {
        // Has to be read before SetActive. A button that was hidden refreshes its cover in
        // ModalMenu::OnEnable when shown; one already shown gets no such call and needs
        // ColorBtnSet directly.
        const bool wasActive = unlock->ActiveSelf();
        unlock->SetActive(!DataMng::palleteOpen);
        // Already shown: the stones may have changed since it was enabled.
        if (wasActive && !DataMng::palleteOpen) {
            if (auto* menu = unlock->GetComponent<ModalMenu>()) {
                menu->ColorBtnSet();
            }
        }
    }
    // ModalMenu hides this button when it opens the treasure panel; setting up the dressing panel
    // brings it back.
    SetActive(TreasureBtn, true);
}

// With `first` set, fills in the texts and shows the current page without a fade. Otherwise it
// turns from HelpNowPage to the page in HelpPageNo, which the caller has already changed along
// with setting processFlag.
void ModalMng::HelpModalSet(bool first) {
    if (HelpContents.empty()) {
        return;
    }
    if (HelpPageNo < 0 || static_cast<std::size_t>(HelpPageNo) >= HelpContents.size()) {
        HelpPageNo = 0;
    }
    engine::Object* page = HelpContents[static_cast<std::size_t>(HelpPageNo)].Get();
    if (first) {
        SetText(HelpTitle, InLanguage(HelpTitleSp));
        const std::array<const std::array<std::string, 2>*, 3> texts = {&HelpText0Sp, &HelpText1Sp,
                                                                        &HelpText2Sp};
        for (std::size_t i = 0; i < HelpText.size() && i < texts.size(); ++i) {
            SetText(HelpText[i], InLanguage(*texts[i]));
        }
        // The page last read shows at once, the others are faded out.
        for (const auto& content : HelpContents) {
            SetAlpha(content.Get(), content.Get() == page ? 1.0f : 0.0f);
        }
    } else {
        // When the page is the same it must not fade out, as it would work against the fade in
        // below.
        if (engine::Object* now = HelpNowPage.Get(); now != nullptr && now != page) {
            engine::Tween::FadeTo(now, 0.0f, kHelpFadeSeconds, true).Ease(engine::EaseType::Linear);
        }
        if (page != nullptr) {
            engine::Tween::FadeTo(page, 1.0f, kHelpFadeSeconds, true)
                .Ease(engine::EaseType::Linear)
                .OnComplete(Owner(), "OnComplete");
        } else {
            // Without a page there is no fade to report its end, so the busy flag is cleared
            // directly.
            OnComplete();
        }
    }
    // Stored only after the fades have started, because the code above still needs the old page
    // here.
    HelpNowPage = page;

    // With three pages, page 0 offers only next, page 1 both and page 2 only previous.
    const bool last = static_cast<std::size_t>(HelpPageNo) + 1 >= HelpContents.size();
    if (!HelpPageBtns.empty()) {
        SetActive(HelpPageBtns[0], !last);
    }
    if (HelpPageBtns.size() > 1) {
        SetActive(HelpPageBtns[1], HelpPageNo > 0);
    }
}

void ModalMng::OnComplete() {
    CmnMng::processFlag = false;
}

// `init` is true when the panel opens and false after a language switch, which needs just the
// labels again.
void ModalMng::SettingModalSet(bool init) {
    if (init) {
        if (!SettingMidButtons.empty()) {
            SetActive(SettingMidButtons[0], true);
        }
        if (SettingBtns.size() > 2) {
            if (engine::Object* button = SettingBtns[2].Get()) {
                const bool supported = CmnMng::RecSupportedFlag;
                // An unsupported button stays visible in grey, and its touch area is switched off
                // so it cannot be pressed.
                ModalMenu::Tint(button, supported ? 1.0f : ModalMenu::kUnsupported);
                if (auto* area = button->GetComponent<engine::CircleArea>()) {
                    area->SetEnabled(supported);
                }
            }
        }
    }
    const bool japanese = Japanese();
    for (std::size_t i = 0; i < Texts.size(); ++i) {
        const std::vector<std::string>& texts = japanese ? TextJp : TextEn;
        if (i < texts.size()) {
            SetText(Texts[i], texts[i]);
        }
    }
    SetText(TopLogo, InLanguage(LogoSp));
    SetText(TransferBtnText, InLanguage(TransferBtnSp));
    RefreshPlayerName();
}

void ModalMng::KeepFigureProportions() {
    // The figure's holder takes the world scale of UiMng.ModalOb when it is
    // dressed; dressed while the frame is scaled down (closed, or opening) it
    // would come out too large for the figure once the frame is at full size.
    // The eyes and part belong at the figure's own scale.
    UiMng* ui = UiMng::mng.Get();
    if (ui == nullptr || !PanelFigure || ui->Internals.size() <= UiMng::kPanelFigure) {
        return;
    }
    engine::Object* holder = ui->Internals[UiMng::kPanelFigure].Get();
    // Corrects the holder only while it hangs under the panel's figure; under another parent its
    // scale is left alone.
    if (holder != nullptr && holder->Parent() == PanelFigure.Get()) {
        const engine::Vec2 scale = holder->LocalScale();
        // Once set to exactly 1 the test fails, so later frames do nothing until the holder is
        // scaled again. The position is centred at the same time, with z kept.
        if (scale.x != 1.0f || scale.y != 1.0f) {
            holder->SetLocalScale({1.0f, 1.0f});
            holder->SetLocalPosition({0.0f, 0.0f, holder->LocalPosition().z});
        }
    }
}

void ModalMng::RefreshPlayerName() {
    engine::Label* label = PlayerNameText.Get();
    if (label == nullptr) {
        return;
    }
    std::string name = RankingMng::PlayerName();
    if (name.empty()) {
        // Not made yet (the boards make one on first use).
        name = Japanese() ? "未設定" : "not set";
    }
    // Assigns only on a real change, since this runs again and again while the settings are shown.
    if (label->text != name) {
        label->text = std::move(name);
    }
}
