#include "frontend/TreasureMng.h"

#include <string>

#include "data/DataMng.h"
#include "data/Functions.h"
#include "data/stored_keys.h"
#include "frontend/ModalMenu.h"
#include "frontend/ModalMng.h"
#include "frontend/SoundMng.h"
#include "frontend/UiMng.h"
#include "platform/engine/touch_area.h"
#include "platform/engine/tween.h"
#include "platform/system/log.h"
#include "platform/system/random.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"

engine::Handle<engine::Object> TreasureMng::OriginBtn;

namespace {

using engine::Object;
using engine::Vec3;

// The wardrobe's pictures (assets/art/chara), world units at 100 px a unit.
constexpr engine::Vec2 kBodySize{1.0f, 1.0f};
constexpr engine::Vec2 kEyeSize{0.6f, 0.28f};

// How the won item is placed: a body stands on its bottom edge and an eye is
// anchored at its right edge, so that the offsets below (half a picture's
// height or width) bring its centre onto the box's or the centre's anchor.
constexpr engine::Vec2 kBodyPivot{0.5f, 0.0f};
constexpr engine::Vec2 kEyePivot{1.0f, 0.5f};
constexpr float kBoxBodyScale = 0.75f;  // a body inside its box
// Items sit a little above the box's centre, over the open chest at its foot.
constexpr float kBoxItemLift = 0.12f;
constexpr float kCenterBodyScale = 1.5f;
constexpr float kCenterEyeScale = 2.0f;
// A part in the centre, beside the 1.5-times body and the twice-size eyes.
constexpr float kCenterPartScale = 1.8f;
constexpr float kLabelDrop = 1.06f;
constexpr float kLabelShift[3] = {0.08f, 0.0f, 0.15f};  // body, eye, parts
constexpr int kLabelDigits = 3;

// Drawing orders of what the lottery puts into the panel (the template's own
// pieces are ordered in treasure_build.cpp): the item inside a box draws over
// the open box and under its lid, the centre's items over the stage.
constexpr int kBoxPartBackOrder = 157;
constexpr int kBoxPartFrontOrder = 158;
constexpr int kCenterPartBackOrder = 166;
constexpr int kCenterPartFrontOrder = 167;
// A stand-alone part's own orders: its front and its back layer (CharaWardrobe).
constexpr int kWardrobePartFront = 10 + UiMng::kPartOrder;

bool Japanese() {
    return CmnMng::Lang == "Japanese";
}

int Stones() {
    return engine::Settings::GetInt(std::string(Key::recStoneCnt));
}

void PlayIfSoundOn(const SoundMng::Source& effect) {
    if (CmnMng::SoundFlag) {
        SoundMng::PlayEffect(effect);
    }
}

// A box's circle, the open-all button's box.
engine::TouchArea* AreaOf(Object* object) {
    return object != nullptr ? object->GetComponent<engine::TouchArea>() : nullptr;
}

void SetAreaEnabled(Object* object, bool enabled) {
    if (engine::TouchArea* area = AreaOf(object)) {
        area->SetEnabled(enabled);
    }
}

ModalMenu* MenuOf(Object* object) {
    return object != nullptr ? object->GetComponent<ModalMenu>() : nullptr;
}

Object* InstObj(ModalMenu& menu, std::size_t index) {
    return index < menu.InstObj.size() ? menu.InstObj[index].Get() : nullptr;
}

// Sets the alpha of every sprite and label of `object` and its descendants.
void SetAlphaAll(Object* object, float alpha) {
    if (object == nullptr) {
        return;
    }
    std::vector<engine::Drawable*> drawables;
    object->GetComponentsInChildren(drawables, true);
    for (engine::Drawable* drawable : drawables) {
        drawable->color.a = alpha;
    }
}

// Moves a cloned part's sprites into the panel's band of drawing orders,
// keeping its back layer behind its front.
void OrderPart(Object* part, int backOrder, int frontOrder) {
    std::vector<engine::Sprite*> sprites;
    part->GetComponentsInChildren(sprites, true);
    for (engine::Sprite* sprite : sprites) {
        sprite->order = sprite->order >= kWardrobePartFront ? frontOrder : backOrder;
    }
}

engine::SpriteImage WithPivot(engine::SpriteImage image, engine::Vec2 pivot) {
    image.pivot = pivot;
    return image;
}

}  // namespace

int TreasureMng::LockedCount() {
    int locked = 0;
    for (const std::vector<bool>* list : DataMng::charaOpenList) {
        if (list == nullptr) {
            continue;
        }
        for (bool open : *list) {
            locked += open ? 0 : 1;
        }
    }
    return locked;
}

void TreasureMng::Awake() {
    RegisterOperation("RotateCtr", [this] { StartRoutine(RotateCtr()); });
    RegisterOperation("DisableCtr", [this] { StartRoutine(DisableCtr()); });
}

void TreasureMng::Start() {
    if (!dataMng) {
        dataMng = DataMng::mng;
    }
    if (!uiMng) {
        uiMng = UiMng::mng;
    }
    boxParts_.assign(Btns.size(), {});

    Object* contents = Contents.Get();
    if (contents == nullptr) {
        engine::LogError("Error: the treasure panel has no contents");
        return;
    }
    // The contents grow out of the dressing panel's treasure button and
    // shrink back into it.
    if (Object* origin = OriginBtn.Get()) {
        const Vec3 from = origin->Position();
        contents->SetPosition({from.x, from.y, contents->Position().z});
    }
    DefPosi = contents->Position();

    const std::size_t lang = Japanese() ? 0 : 1;
    if (CenterTxt && lang < CenterTxtSp.size()) {
        CenterTxt->image = CenterTxtSp[lang];
    }
    if (AllBtnTxt && lang < AllBtnSp.size()) {
        AllBtnTxt->image = AllBtnSp[lang];
    }

    BtnCtr();
    PlayIfSoundOn(SoundMng::selectOpen);

    phase_ = Phase::Entering;
    const Vec3 own = Owner()->Position();
    engine::Tween::ScaleTo(contents, {1.0f, 1.0f}, kGrowSeconds).Delay(kGrowDelay);
    engine::Tween::MoveTo(contents, {own.x, own.y, DefPosi.z}, kGrowSeconds)
        .Delay(kGrowDelay)
        .OnComplete(Owner(), "RotateCtr");
}

void TreasureMng::OnEnable() {
    // Back after being hidden part way: the routines stopped with the panel.
    // An open-all run reveals the rest of its items (stored already); an
    // entrance or a closing whose motion ended meanwhile takes its next step.
    const bool moving = Contents && engine::Tween::IsTweening(Contents.Get());
    if (phase_ == Phase::OpeningAll) {
        CmnMng::processFlag = true;
        StartRoutine(AllOpenCtr());
    } else if (phase_ == Phase::Entering) {
        CmnMng::processFlag = true;
        if (!moving) {
            StartRoutine(RotateCtr());
        }
    } else if (phase_ == Phase::Closing && !moving) {
        StartRoutine(DisableCtr());
    }
}

void TreasureMng::OnDisable() {
    // The busy flag belongs to the entrance and the open-all run; a panel that
    // is destroyed (or hidden) in the middle of either must not leave the
    // title's buttons blocked.
    if (phase_ == Phase::Entering || phase_ == Phase::OpeningAll) {
        CmnMng::processFlag = false;
    }
}

engine::Routine TreasureMng::RotateCtr() {
    co_await engine::WaitSeconds(kSettleSeconds);
    if (Object* back = BackBtn.Get()) {
        back->SetActive(true);
    }
    CmnMng::processFlag = false;
    phase_ = Phase::Turning;
    for (Object* ring : {MenuBack.Get(), MenuBtns.Get()}) {
        if (ring != nullptr) {
            engine::Tween::RotateTo(ring, 720.0f, time).Loop(engine::LoopType::Restart, -1);
        }
    }
    for (const auto& box : Btns) {
        if (Object* b = box.Get()) {
            engine::Tween::RotateTo(b, -360.0f, 2.0 * time).Loop(engine::LoopType::PingPong, -1);
        }
    }
}

void TreasureMng::BtnCtr() {
    cntAll = DataMng::BodyCnt + DataMng::EyeCnt + DataMng::PartsCnt;
    cntOpen = cntAll - LockedCount();
    const int stones = Stones();

    // Nothing is enabled again here: within one visit the stones only go
    // down and the unlocked items only go up.
    if (stones < DataMng::Price[1] || cntOpen > cntAll - static_cast<int>(Btns.size())) {
        SetAreaEnabled(AllBtn.Get(), false);
        SetAlphaAll(AllBtn.Get(), kDisabledAlpha);
    }
    if (stones < DataMng::Price[0] || cntOpen == cntAll) {
        for (const auto& box : Btns) {
            ModalMenu* menu = MenuOf(box.Get());
            if (menu == nullptr || menu->no != 0) {
                continue;
            }
            SetAreaEnabled(box.Get(), false);
            if (Object* cover = InstObj(*menu, 3)) {
                cover->SetActive(true);
            }
        }
    }
}

DataMng* TreasureMng::Data() const {
    return dataMng ? dataMng.Get() : DataMng::mng.Get();
}

int TreasureMng::BoxIndex(const Object* go) const {
    for (std::size_t i = 0; i < Btns.size(); ++i) {
        if (Btns[i].Get() == go) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TreasureMng::OpenCtr(Object* go) {
    if (go == nullptr) {
        return;
    }
    // Only a turning panel sells: during the entrance, an open-all run or the
    // closing a press changes nothing.
    if (phase_ != Phase::Turning || CmnMng::processFlag) {
        return;
    }
    if (Data() == nullptr) {
        engine::LogError("Error: the treasure panel has no data manager; nothing is sold");
        return;
    }
    const int stones = Stones();

    if (go == AllBtn.Get()) {
        if (stones < DataMng::Price[1] || LockedCount() < static_cast<int>(Btns.size())) {
            BtnCtr();
            return;
        }
        prizes_.clear();
        nextReveal_ = 0;
        for (std::size_t i = 0; i < Btns.size(); ++i) {
            prizes_.push_back(DrawPrize());
        }
        if (!StorePurchase(DataMng::Price[1], prizes_)) {
            prizes_.clear();
            return;
        }
        CmnMng::processFlag = true;
        phase_ = Phase::OpeningAll;
        StartRoutine(AllOpenCtr());
        return;
    }

    const int index = BoxIndex(go);
    ModalMenu* box = MenuOf(go);
    if (index < 0 || box == nullptr || box->no != 0) {
        return;
    }
    if (stones < DataMng::Price[0] || LockedCount() == 0) {
        BtnCtr();
        return;
    }
    const Prize prize = DrawPrize();
    if (!StorePurchase(DataMng::Price[0], {prize})) {
        return;
    }
    OpenLottery(go, prize);
    BtnCtr();
}

TreasureMng::Prize TreasureMng::DrawPrize() {
    Prize prize;
    auto lockedOf = [](int kind) {
        int locked = 0;
        const std::vector<bool>* list = DataMng::charaOpenList[static_cast<std::size_t>(kind)];
        if (list == nullptr) {
            return 0;
        }
        for (bool open : *list) {
            locked += open ? 0 : 1;
        }
        return locked;
    };
    // Every kind that still has a locked item is equally likely, however
    // many items are left in it.
    do {
        prize.kind = engine::Random::Range(0, 3);
    } while (lockedOf(prize.kind) == 0);

    std::vector<bool>& list = *DataMng::charaOpenList[static_cast<std::size_t>(prize.kind)];
    std::vector<int> locked;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) {
            locked.push_back(static_cast<int>(i));
        }
    }
    prize.item =
        locked[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(locked.size())))];
    list[static_cast<std::size_t>(prize.item)] = true;
    return prize;
}

bool TreasureMng::StorePurchase(int price, const std::vector<Prize>& prizes) {
    DataMng* data = Data();
    if (data == nullptr) {
        return false;
    }
    // The unlocks go to the store first: should the game be killed between
    // the two writes, the player keeps the items rather than losing stones.
    data->DataSave();
    const std::string stoneKey(Key::recStoneCnt);
    engine::Settings::SetInt(stoneKey, engine::Settings::GetInt(stoneKey) - price);
    DataMng::DispStoneCounter();
    for (const Prize& prize : prizes) {
        RefreshDressingPanel(prize);
    }
    return true;
}

void TreasureMng::RefreshDressingPanel(const Prize& prize) {
    ModalMng* modal = modalMng.Get();
    if (modal == nullptr) {
        return;
    }
    if (const auto* buttons = modal->CharaBtns[static_cast<std::size_t>(prize.kind)]) {
        if (static_cast<std::size_t>(prize.item) < buttons->size()) {
            if (ModalMenu* button =
                    MenuOf((*buttons)[static_cast<std::size_t>(prize.item)].Get())) {
                button->CharaBtnSet();
            }
        }
    }
    if (ModalMenu* unlock = MenuOf(modal->UnlockBtn.Get())) {
        unlock->ColorBtnSet();
    }
}

void TreasureMng::OpenLottery(Object* go, const Prize& prize) {
    ModalMenu* box = MenuOf(go);
    if (box == nullptr) {
        return;
    }
    PlayIfSoundOn(SoundMng::treasureGet);
    SetAreaEnabled(go, false);

    if (engine::Sprite* center = CenterObj.Get()) {
        center->SetEnabled(false);
    }
    if (CenterObjNew) {
        engine::Destroy(CenterObjNew.Get());
        CenterObjNew.Reset();
    }

    const std::size_t kind = static_cast<std::size_t>(prize.kind);
    Object* get = GetObj.Get();
    const Vec3 getAt = get != nullptr ? get->Position() : Vec3{};
    if (Object* type = GetTypeObj.Get()) {
        const auto& labels = Japanese() || GetTypeSpEn.size() <= kind ? GetTypeSp : GetTypeSpEn;
        if (auto* sprite = type->GetComponent<engine::Sprite>(); sprite && kind < labels.size()) {
            sprite->image = labels[kind];
        }
        type->SetPosition(getAt + Vec3{kLabelShift[kind], -kLabelDrop, -0.1f});
    }
    Functions::DispNumberZero(prize.item, kLabelDigits, GetTypeDig, {}, UiMng::cmnNums);
    if (get != nullptr) {
        get->SetActive(true);
    }

    box->no = 1;
    if (Object* lid = InstObj(*box, 1)) {
        lid->SetActive(false);
    }
    if (Object* cover = InstObj(*box, 3)) {
        cover->SetActive(false);
    }
    // A box opened again by the open-all run shows only its new item.
    const int index = BoxIndex(go);
    if (index >= 0 && static_cast<std::size_t>(index) < boxParts_.size()) {
        engine::Destroy(boxParts_[static_cast<std::size_t>(index)].Get());
        boxParts_[static_cast<std::size_t>(index)].Reset();
    }
    Object* picture = InstObj(*box, 2);
    engine::Sprite* pictureSprite =
        picture != nullptr ? picture->GetComponent<engine::Sprite>() : nullptr;
    engine::Sprite* center = CenterObj.Get();
    UiMng* ui = uiMng.Get();
    if (ui == nullptr) {
        engine::LogError("Error: the treasure panel has no layout manager to draw items with");
        return;
    }

    switch (prize.kind) {
        case kBody:
        case kEye: {
            const bool body = prize.kind == kBody;
            const auto& table = body ? ui->CharaBodySp : ui->CharaEyeSp;
            if (static_cast<std::size_t>(prize.item) >= table.size()) {
                break;
            }
            const engine::SpriteImage image = WithPivot(table[static_cast<std::size_t>(prize.item)],
                                                        body ? kBodyPivot : kEyePivot);
            if (pictureSprite != nullptr) {
                pictureSprite->image = image;
                pictureSprite->SetEnabled(true);
                // In the box's own frame, so the item stays centred while the
                // box turns.
                if (body) {
                    picture->SetLocalScale({kBoxBodyScale, kBoxBodyScale});
                    picture->SetLocalPosition(
                        {0.0f, kBoxItemLift - 0.5f * kBodySize.y * kBoxBodyScale, -0.1f});
                } else {
                    picture->SetLocalScale({1.0f, 1.0f});
                    picture->SetLocalPosition({0.5f * kEyeSize.x, kBoxItemLift, -0.1f});
                }
                picture->SetActive(true);
            }
            if (center != nullptr) {
                Object* centerObj = center->Owner();
                center->image = image;
                if (body) {
                    centerObj->SetLocalScale({kCenterBodyScale, kCenterBodyScale});
                    centerObj->SetPosition(
                        {getAt.x, getAt.y - 0.75f * kBodySize.y, getAt.z - 0.1f});
                } else {
                    centerObj->SetLocalScale({kCenterEyeScale, kCenterEyeScale});
                    centerObj->SetPosition({getAt.x + kEyeSize.x, getAt.y, getAt.z - 0.1f});
                }
                center->SetEnabled(true);
                centerObj->SetActive(true);
            }
            break;
        }
        case kParts:
        default: {
            if (picture != nullptr) {
                picture->SetActive(false);
            }
            if (static_cast<std::size_t>(prize.item) >= ui->CharaPartsX.size()) {
                break;
            }
            Object* original = ui->CharaPartsX[static_cast<std::size_t>(prize.item)].Get();
            if (original == nullptr) {
                break;
            }
            Object* inBox = engine::Instantiate(*original, go);
            inBox->SetLocalPosition({0.0f, kBoxItemLift, -0.5f});
            inBox->SetLocalRotationZ(0.0f);
            inBox->SetLocalScale({1.0f, 1.0f});
            OrderPart(inBox, kBoxPartBackOrder, kBoxPartFrontOrder);
            if (index >= 0 && static_cast<std::size_t>(index) < boxParts_.size()) {
                boxParts_[static_cast<std::size_t>(index)] = inBox;
            }
            if (get != nullptr) {
                Object* inCenter = engine::Instantiate(*original, get);
                inCenter->SetLocalPosition({0.0f, 0.0f, -0.5f});
                inCenter->SetLocalRotationZ(0.0f);
                inCenter->SetLocalScale({kCenterPartScale, kCenterPartScale});
                OrderPart(inCenter, kCenterPartBackOrder, kCenterPartFrontOrder);
                CenterObjNew = inCenter;
            }
            break;
        }
    }
}

engine::Routine TreasureMng::AllOpenCtr() {
    while (nextReveal_ < prizes_.size() && nextReveal_ < Btns.size()) {
        const std::size_t i = nextReveal_++;
        OpenLottery(Btns[i].Get(), prizes_[i]);
        co_await engine::WaitSeconds(kRevealSeconds);
    }
    FinishOpenAll();
}

void TreasureMng::FinishOpenAll() {
    prizes_.clear();
    nextReveal_ = 0;
    phase_ = Phase::Turning;
    BtnCtr();
    CmnMng::processFlag = false;
}

void TreasureMng::CloseCtr() {
    if (phase_ != Phase::Turning) {
        return;
    }
    phase_ = Phase::Closing;
    if (Object* back = BackBtn.Get()) {
        back->SetActive(false);
    }
    std::vector<Object*> turning = {MenuBack.Get(), MenuBtns.Get()};
    for (const auto& box : Btns) {
        turning.push_back(box.Get());
    }
    for (Object* object : turning) {
        if (object != nullptr) {
            engine::Tween::Stop(object);
        }
    }
    PlayIfSoundOn(SoundMng::selectOpen);
    for (Object* object : turning) {
        if (object != nullptr) {
            engine::Tween::RotateTo(object, 0.0f, kCloseSeconds);
        }
    }
    if (Object* contents = Contents.Get()) {
        engine::Tween::ScaleTo(contents, {kFoldedScale, kFoldedScale}, kCloseSeconds);
        engine::Tween::MoveTo(contents, DefPosi, kCloseSeconds).OnComplete(Owner(), "DisableCtr");
    } else {
        StartRoutine(DisableCtr());
    }
}

engine::Routine TreasureMng::DisableCtr() {
    if (Object* origin = OriginBtn.Get()) {
        origin->SetActive(true);
    }
    co_await engine::WaitSeconds(kDestroyDelay);
    engine::Destroy(Owner());
}
