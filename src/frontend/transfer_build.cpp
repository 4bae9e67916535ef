// The transfer screen assembled in code, the way the game's scene is
// authored. Layout in world units from the panel's centre (art in
// assets/art/transfer, see NOTES.md there): the title on the sky band, the
// description, the ID field and the caution on the dark board, the buttons on
// the rim below it.
#include "frontend/LoadMng.h"
#include "frontend/ModalMenu.h"
#include "frontend/SoundMng.h"
#include "frontend/StartMenu.h"
#include "frontend/TransferMng.h"
#include "frontend/TransferScreen.h"
#include "platform/engine/label.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "platform/system/log.h"
#include "services/CmnMng.h"
#include "services/board_ui.h"

namespace frontend {

namespace {

using engine::Color;
using engine::Object;
using engine::Vec3;

// Drawing orders 250-299 on the title's layer, in front of its panels.
constexpr int kDimOrder = 250;
constexpr int kPanelOrder = 252;
constexpr int kFieldOrder = 256;
constexpr int kButtonOrder = 260;  // face, caption +1, pressed look +2
constexpr int kTextOrder = 270;

constexpr float kPanelY = 0.1f;
constexpr float kTitleY = 3.22f;
constexpr float kDescriptionY = 1.28f;
constexpr float kFieldY = -0.48f;
constexpr float kCautionY = -1.42f;
constexpr float kButtonY = -2.7f;
constexpr float kButtonPitch = 1.85f;
constexpr engine::Vec2 kButtonSize{1.7f, 0.68f};

constexpr Color kInk{0.169f, 0.176f, 0.259f, 1.0f};
constexpr Color kCream{1.0f, 0.98f, 0.94f, 1.0f};
// The cautions' own colour, a warm salmon: the parts in white stand out.
constexpr Color kCautionColor{1.0f, 0.71f, 0.64f, 1.0f};

engine::Label* Text(Object* parent, const std::string& name, Vec3 at, int size, engine::Vec2 box,
                    Color color) {
    engine::Label* label = engine::CreateLabel(name, parent, at, size, box, kTextOrder, color);
    label->lineSpacing = 1.1f;
    return label;
}

}  // namespace

TransferScreen::~TransferScreen() {
    StartMenu::transferOpen.Remove(titleHook_);
    ModalMenu::transferOpen.Remove(settingsHook_);
    CmnMng::backKey.Remove(backKeyHook_);
}

void TransferScreen::Build() {
    Object* root = MakeRoot("TransferScene");
    root->SetLocalPosition({0.0f, 0.0f, kDepth});
    // Added while the root is hidden: it wakes the first time the panel opens.
    TransferMng* mng = root->AddComponent<TransferMng>();
    TransferMng::mng = mng;
    mng->dataMng = DataMng::mng;
    mng->soundMng = SoundMng::mng;
    mng->startScene = CmnMng::startScene;
    if (LoadMng* cover = cover_ != nullptr ? cover_ : LoadMng::mng.Get()) {
        mng->changeCover = cover->Owner();
    }

    Object* canvas = Object::Create("TransferCanvas", root);
    mng->canvas = canvas;

    // The dim over the title that also keeps its buttons from touches.
    Object* dim = engine::CreateSpriteObject("TransferDim", canvas, {0.0f, 0.0f, 0.5f}, "ui/white",
                                             kDimOrder, Color{0.07f, 0.07f, 0.12f, 0.55f});
    dim->SetLocalScale({60.0f, 120.0f});
    dim->AddComponent<engine::BoxArea>()->size = {1.0f, 1.0f};

    Object* panel = engine::CreateSpriteObject("TransferPanel", canvas, {0.0f, kPanelY, 0.0f},
                                               "transfer/panel", kPanelOrder);
    mng->TitleText = Text(panel, "TitleText", {0.0f, kTitleY, 0.0f}, 34, {440, 60}, kInk);
    mng->DiscriptionText =
        Text(panel, "DiscriptionText", {0.0f, kDescriptionY, 0.0f}, 20, {530, 250}, kCream);
    engine::Label* caution =
        Text(panel, "CautionText", {0.0f, kCautionY, 0.0f}, 20, {530, 90}, kCautionColor);
    mng->CautionText = caution;

    Object* field = engine::CreateSpriteObject("TransferInputField", panel, {0.0f, kFieldY, 0.0f},
                                               "transfer/field", kFieldOrder);
    engine::Label* typed = engine::CreateLabel("TransferInputText", field, {0.0f, 0.0f, 0.0f}, 34,
                                               {420, 60}, kFieldOrder + 2, kInk);
    // The ID as typed: letters and digits, never markup.
    typed->richText = false;
    mng->inputField = field;
    mng->inputText = typed;

    engine::Handle<TransferMng> self(mng);
    struct ButtonDef {
        const char* name;
        const char* art;
        float x;
        void (TransferMng::*step)();
    };
    const ButtonDef buttons[] = {
        {"TransferSaveBtn", "transfer/btn_save", -kButtonPitch, &TransferMng::OnSaveBtn},
        {"TransferLoadBtn", "transfer/btn_load", 0.0f, &TransferMng::OnLoadBtn},
        {"TransferCloseBtn", "transfer/btn_close", kButtonPitch, &TransferMng::OnCloseBtn},
        {"TransferStartBtn", "transfer/btn_load", -kButtonPitch * 0.5f, &TransferMng::OnStartBtn},
        {"TransferIdBtn", "transfer/btn_ok", -kButtonPitch * 0.5f, &TransferMng::OnIdBtn},
    };
    for (const ButtonDef& def : buttons) {
        engine::Label* caption = nullptr;
        const auto step = def.step;
        Object* button = board_ui::MakeButton(
            def.name, panel, {def.x, kButtonY, 0.0f}, def.art, kButtonSize, kButtonOrder,
            [self, step] {
                if (TransferMng* m = self.Get()) {
                    (m->*step)();
                }
            },
            &caption, 26);
        mng->Btns.emplace_back(button);
        mng->BtnText.emplace_back(caption);
    }

    titleHook_ = StartMenu::transferOpen.Add([](Object*) { TransferMng::Open(); });
    settingsHook_ = ModalMenu::transferOpen.Add([](Object*) { TransferMng::Open(); });
    backKeyHook_ = CmnMng::backKey.Add([](bool& taken) {
        if (taken) {
            return;
        }
        if (TransferMng* m = TransferMng::Current()) {
            taken = true;
            m->BackKey();
        }
    });
}

}  // namespace frontend
