// The treasure panel's template: everything TreasureMng runs, laid out inside
// the panel frame's inner area (kPanelWidth x kPanelHeight) and drawn at
// orders 150-199, over the dressing panel it is opened from.
//
//   TreasureModal            TreasureMng; inactive; in front of the frame
//     Blocker                takes every touch on and around the frame, so the
//                            dressing panel underneath gets none
//     Contents               grows in from the treasure button
//       Back                 the panel, with the caption band at the top
//       Caption              CenterTxt
//       CloseBtn             a title button (StartMenu) closing this panel
//       MenuBack             the turning backdrop
//       Stage                the centre stage
//       MenuBtns             the turning ring
//         TreasureOpenBtn0..7  the boxes: open box, Lid, Item, Cover
//       CenterObj            the won body or eyes, large
//       GetObj               the centre's display (a won part goes under it)
//         GetTypeObj         the kind label, with its three digit places
//       TreasureOpenBtnAll   the open-all button
//
// Art: assets/art/treasure (see NOTES.md there).
#include <cmath>
#include <string>

#include "frontend/ModalMenu.h"
#include "frontend/SoundMng.h"
#include "frontend/StartMenu.h"
#include "frontend/TreasureMng.h"
#include "frontend/UiMng.h"
#include "frontend/title_panels.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"

namespace frontend {

namespace {

using engine::Object;
using engine::Vec3;

constexpr int kBoxes = 8;
// In front of everything the frame holds, so the panel takes the touches.
constexpr float kPanelDepth = -5.0f;
// The ring's centre and radius, and the centre display's anchor, in the
// panel's own units (its inner area, centred on the frame).
constexpr Vec3 kRingCentre{0.0f, 0.3f, 0.0f};
constexpr float kRingRadius = 1.95f;
constexpr float kBoxRadius = 0.46f;
constexpr Vec3 kGetAt{0.0f, 0.45f, -0.3f};
constexpr Vec3 kCaptionAt{-0.15f, 3.19f, -0.2f};
// The close button sits on the frame's top right corner, where the frame's
// own close button is, and covers it while the panel is open.
constexpr Vec3 kCloseAt{2.7f, 3.6f, -0.4f};
constexpr engine::Vec2 kCloseSize{0.84f, 0.84f};
constexpr Vec3 kAllBtnAt{0.0f, -2.98f, -0.2f};
constexpr engine::Vec2 kAllBtnSize{3.3f, 0.96f};
// The kind label's digits: the cmnNums pictures (28 x 40 px) at this scale,
// from the label's right edge.
constexpr float kDigitScale = 0.62f;
constexpr float kDigitPitch = 0.2f;
constexpr float kDigitGap = 0.04f;
// Wider than the screen and the frame: while the panel is open only its own
// buttons take touches.
constexpr engine::Vec2 kBlockerSize{20.0f, 40.0f};

// Drawing orders, back to front.
constexpr int kBackOrder = 150;
constexpr int kRaysOrder = 151;
constexpr int kStageOrder = 152;
constexpr int kBoxOrder = 155;
constexpr int kItemOrder = 156;
constexpr int kLidOrder = 160;
constexpr int kCoverOrder = 161;
constexpr int kCenterOrder = 165;
constexpr int kLabelOrder = 168;
constexpr int kCaptionOrder = 170;
constexpr int kAllBtnOrder = 172;
constexpr int kCloseOrder = 175;
constexpr int kClosePressedOrder = 176;

engine::SpriteImage Art(const std::string& name, engine::Vec2 pivot = {0.5f, 0.5f}) {
    engine::SpriteImage image;
    image.texture = "art/treasure/" + name;
    image.pivot = pivot;
    return image;
}

Object* Node(const std::string& name, Object* parent, Vec3 position) {
    Object* object = Object::Create(name, parent);
    object->SetLocalPosition(position);
    return object;
}

engine::Sprite* AddSprite(Object* object, const engine::SpriteImage& image, int order) {
    auto* sprite = object->AddComponent<engine::Sprite>();
    sprite->image = image;
    sprite->order = order;
    return sprite;
}

Object* SpriteNode(const std::string& name, Object* parent, Vec3 position,
                   const engine::SpriteImage& image, int order) {
    Object* object = Node(name, parent, position);
    AddSprite(object, image, order);
    return object;
}

std::vector<engine::Handle<engine::AudioSource>> PressSound() {
    return {SoundMng::mouseDown};
}

}  // namespace

engine::Object* BuildTreasureTemplate(engine::Object* parent) {
    Object* root = Node("TreasureModal", parent, {0.0f, 0.0f, kPanelDepth});
    root->SetActive(false);
    auto* mng = root->AddComponent<TreasureMng>();

    Object* blocker = Node("TreasureBlocker", root, {0.0f, 0.0f, 0.0f});
    blocker->AddComponent<engine::BoxArea>()->size = kBlockerSize;

    Object* contents = Node("Contents", root, {0.0f, 0.0f, 0.0f});
    contents->SetLocalScale({TreasureMng::kFoldedScale, TreasureMng::kFoldedScale});
    mng->Contents = contents;

    SpriteNode("Back", contents, {0.0f, 0.0f, 0.0f}, Art("panel"), kBackOrder);

    Object* caption =
        SpriteNode("CenterTxt", contents, kCaptionAt, Art("caption_jp"), kCaptionOrder);
    mng->CenterTxt = caption->GetComponent<engine::Sprite>();
    mng->CenterTxtSp = {Art("caption_jp"), Art("caption_en")};

    // The close button: a title button with a pressed image (its own sprite,
    // hidden at rest) over its face. Hidden until the panel has come in.
    Object* close = Node("CloseBtn", contents, kCloseAt);
    AddSprite(close, Art("close_pressed"), kClosePressedOrder)->SetEnabled(false);
    SpriteNode("Face", close, {0.0f, 0.0f, 0.0f}, Art("close"), kCloseOrder);
    close->AddComponent<engine::BoxArea>()->size = kCloseSize;
    auto* closeMenu = close->AddComponent<StartMenu>();
    closeMenu->ParentObj = root;
    closeMenu->sound = PressSound();
    close->SetActive(false);
    mng->BackBtn = close;

    Object* rays = SpriteNode("MenuBack", contents, kRingCentre + Vec3{0.0f, 0.0f, -0.05f},
                              Art("rays"), kRaysOrder);
    mng->MenuBack = rays;
    SpriteNode("Stage", contents, kRingCentre + Vec3{0.0f, 0.0f, -0.1f}, Art("stage"), kStageOrder);

    Object* ring = Node("MenuBtns", contents, kRingCentre + Vec3{0.0f, 0.0f, -0.2f});
    mng->MenuBtns = ring;
    for (int i = 0; i < kBoxes; ++i) {
        // Clockwise from the top.
        const float angle = 3.14159265f * (0.5f - static_cast<float>(i) / (kBoxes / 2.0f));
        Object* box =
            SpriteNode("TreasureOpenBtn" + std::to_string(i), ring,
                       {kRingRadius * std::cos(angle), kRingRadius * std::sin(angle), 0.0f},
                       Art("box_open"), kBoxOrder);
        box->AddComponent<engine::CircleArea>()->radius = kBoxRadius;
        Object* lid = SpriteNode("Lid", box, {0.0f, 0.0f, -0.2f}, Art("box_lid"), kLidOrder);
        Object* item = Node("Item", box, {0.0f, 0.0f, -0.1f});
        AddSprite(item, {}, kItemOrder)->SetEnabled(false);
        Object* cover =
            SpriteNode("Cover", box, {0.0f, 0.0f, -0.3f}, Art("box_cover"), kCoverOrder);
        cover->SetActive(false);
        auto* menu = box->AddComponent<ModalMenu>();
        menu->no = 0;
        menu->ParentObj = root;
        menu->InstObj = {nullptr, lid, item, cover};
        menu->sound = PressSound();
        mng->Btns.emplace_back(box);
    }

    Object* center = Node("CenterObj", contents, kGetAt + Vec3{0.0f, 0.0f, -0.1f});
    AddSprite(center, {}, kCenterOrder)->SetEnabled(false);
    mng->CenterObj = center->GetComponent<engine::Sprite>();

    Object* get = Node("GetObj", contents, kGetAt);
    get->SetActive(false);
    mng->GetObj = get;
    // The label's picture ends at its right edge, where the digits begin.
    Object* type = SpriteNode("GetTypeObj", get, {0.0f, -1.06f, -0.1f},
                              Art("type_body_jp", {1.0f, 0.5f}), kLabelOrder);
    mng->GetTypeObj = type;
    mng->GetTypeSp = {Art("type_body_jp", {1.0f, 0.5f}), Art("type_eye_jp", {1.0f, 0.5f}),
                      Art("type_parts_jp", {1.0f, 0.5f})};
    mng->GetTypeSpEn = {Art("type_body_en", {1.0f, 0.5f}), Art("type_eye_en", {1.0f, 0.5f}),
                        Art("type_parts_en", {1.0f, 0.5f})};
    // Slot 0 is the ones digit, the rightmost place.
    for (int d = 0; d < 3; ++d) {
        const float x = kDigitGap + kDigitPitch * (2.5f - static_cast<float>(d));
        Object* digit = Node("Dig" + std::to_string(d), type, {x, 0.0f, 0.0f});
        digit->SetLocalScale({kDigitScale, kDigitScale});
        engine::SpriteImage zero;
        if (!UiMng::cmnNums.empty()) {
            zero = UiMng::cmnNums[0];
        }
        mng->GetTypeDig.emplace_back(AddSprite(digit, zero, kLabelOrder));
    }

    Object* all = Node("TreasureOpenBtnAll", contents, kAllBtnAt);
    mng->AllBtnTxt = AddSprite(all, Art("btn_all_jp"), kAllBtnOrder);
    mng->AllBtnSp = {Art("btn_all_jp"), Art("btn_all_en")};
    all->AddComponent<engine::BoxArea>()->size = kAllBtnSize;
    auto* allMenu = all->AddComponent<ModalMenu>();
    allMenu->ParentObj = root;
    allMenu->sound = PressSound();
    mng->AllBtn = all;

    return root;
}

}  // namespace frontend
