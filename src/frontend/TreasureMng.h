// One treasure panel: a ring of boxes turning round a centre stage. A box
// costs stones and gives one item still locked, drawn by lottery; the open-all
// button opens every box of the ring one after another for less per box. The
// panel is a clone of a template, made by the dressing panel's "TreasureBtn"
// and destroyed when it closes.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"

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
    std::vector<engine::SpriteImage> GetTypeSp;
    std::vector<engine::Handle<engine::Sprite>> GetTypeDig;

    TreasureMng() = default;
    TreasureMng(const TreasureMng&) = default;

    void Start() override;
    // A box's or the open-all button's release.
    void OpenCtr(engine::Object* go);
    // The panel's close button.
    void CloseCtr();
};
