// One treasure panel: a ring of boxes turning round a centre stage. A box
// costs stones and gives one item still locked, drawn by lottery; the open-all
// button opens every box of the ring one after another for less per box. The
// panel is a clone of a template, made by the dressing panel's "TreasureBtn"
// and destroyed when it closes.
//
// Paying and winning are one stored step: the items of a purchase are drawn
// and their unlocks written before the price is taken from the stored stones,
// all within the press, and only then shown. The open-all run reveals its
// eight items 0.8 s apart, but they are all won and stored when the button is
// released, so closing the panel or quitting the game in between loses
// nothing. A purchase is refused (nothing drawn, nothing taken) while the
// panel is busy (entering, revealing, closing), when the stored stones do not
// cover the price or when too few items are still locked; the stones are
// read again from the store at every release, not taken on trust from the
// touch areas.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/sprite.h"
#include "platform/system/math.h"

class DataMng;
class ModalMng;
class UiMng;

class TreasureMng : public engine::Component {
  public:
    // The dressing panel's treasure button, hidden while a panel is open.
    static engine::Handle<engine::Object> OriginBtn;

    // --- given by the dressing panel when it clones the template
    engine::Handle<ModalMng> modalMng;
    engine::Handle<DataMng> dataMng;
    engine::Handle<UiMng> uiMng;

    // --- set in the template
    engine::Handle<engine::Object> Contents;
    engine::Handle<engine::Object> BackBtn;
    engine::Handle<engine::Object> MenuBack;
    engine::Handle<engine::Object> MenuBtns;
    std::vector<engine::Handle<engine::Object>> Btns;
    engine::Handle<engine::Object> AllBtn;
    engine::Handle<engine::Sprite> CenterObj;
    engine::Handle<engine::Sprite> CenterTxt;
    std::vector<engine::SpriteImage> CenterTxtSp;
    engine::Handle<engine::Object> GetObj;
    engine::Handle<engine::Object> GetTypeObj;
    std::vector<engine::SpriteImage> GetTypeSp;  // Japanese: [0] body, [1] eye, [2] parts
    std::vector<engine::Handle<engine::Sprite>> GetTypeDig;
    // The kind labels in English, by the same index as GetTypeSp.
    std::vector<engine::SpriteImage> GetTypeSpEn;
    // The open-all button's face with its label and price; [0] Japanese, [1] English.
    engine::Handle<engine::Sprite> AllBtnTxt;
    std::vector<engine::SpriteImage> AllBtnSp;

    // Item kinds, the index into DataMng::charaOpenList.
    static constexpr int kBody = 0;
    static constexpr int kEye = 1;
    static constexpr int kParts = 2;

    // Scale of the contents while they sit in the dressing panel's button.
    static constexpr float kFoldedScale = 0.296f;
    static constexpr double kGrowDelay = 0.2;
    static constexpr double kGrowSeconds = 0.4;
    static constexpr double kSettleSeconds = 0.2;
    static constexpr double kRevealSeconds = 0.8;
    static constexpr double kCloseSeconds = 0.4;
    static constexpr double kDestroyDelay = 0.1;
    static constexpr float kDisabledAlpha = 0.2f;

    // One won item: its kind and its 0-based number within the kind.
    struct Prize {
        int kind = 0;
        int item = 0;
        bool operator==(const Prize&) const = default;
    };

    enum class Phase { Created, Entering, Turning, OpeningAll, Closing };

    TreasureMng() = default;
    TreasureMng(const TreasureMng&) = default;

    void Awake() override;
    // The panel's set-up and entrance; the dressing panel has given its
    // fields by now.
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    // A box's or the open-all button's release.
    void OpenCtr(engine::Object* go);
    // The panel's close button.
    void CloseCtr();

    Phase State() const { return phase_; }
    // The items the running open-all has won and not yet shown.
    std::size_t PrizesToReveal() const { return prizes_.size() - nextReveal_; }

    // Every item not yet unlocked, of all kinds.
    static int LockedCount();

  private:
    void BtnCtr();
    // Draws one item among the locked ones and marks it unlocked in memory
    // (DataMng's arrays), so that the next draw of the same purchase cannot
    // give it again. The caller must have checked that one is locked.
    static Prize DrawPrize();
    // Stores the unlocks of `prizes` (already marked in memory), then takes
    // `price` from the stored stones, and refreshes the counter and the
    // dressing panel's buttons. False (nothing stored) when there is no data
    // manager to store with.
    bool StorePurchase(int price, const std::vector<Prize>& prizes);
    // Shows a won item in the box `go` and in the centre.
    void OpenLottery(engine::Object* go, const Prize& prize);
    void RefreshDressingPanel(const Prize& prize);
    DataMng* Data() const;
    int BoxIndex(const engine::Object* go) const;

    engine::Routine RotateCtr();
    engine::Routine AllOpenCtr();
    engine::Routine DisableCtr();
    void FinishOpenAll();

    engine::Vec3 DefPosi;
    int cntAll = 0;
    int cntOpen = 0;
    float time = 60.0f;  // the ring's turning period, seconds
    engine::Handle<engine::Object> CenterObjNew;

    Phase phase_ = Phase::Created;
    // The open-all run's items, won and stored at its press, revealed in box order.
    std::vector<Prize> prizes_;
    std::size_t nextReveal_ = 0;
    // The part shown in each box, replaced when the box is opened again.
    std::vector<engine::Handle<engine::Object>> boxParts_;
};
