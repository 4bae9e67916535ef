// The title's panel frame and the three panels it shows (dressing, help,
// settings). ModalMng prepares the chosen panel each time the frame opens;
// every button inside the panels carries a ModalMenu (ModalMenu.h).
#pragma once

#include <array>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"

class ModalMng : public engine::Component {
  public:
    static engine::Handle<ModalMng> mng;
    // The open tab of the dressing panel: 0 bodies, 1 eyes, 2 parts.
    static int slctNo;
    // The buttons of the worn body, eye and part.
    static engine::Handle<engine::Object> bodyBtn;
    static engine::Handle<engine::Object> eyeBtn;
    static engine::Handle<engine::Object> partsBtn;

    // --- set in the scene (the panels' builder); the rest of the fields are
    // the panels' own
    engine::Handle<engine::Object> TreasureBtn;
    std::vector<engine::Handle<engine::Object>> Bodys;
    std::vector<engine::Handle<engine::Object>> Eyes;
    std::vector<engine::Handle<engine::Object>> Parts;
    engine::Handle<engine::Object> UnlockBtn;  // "ColorUnlockBtn"

    // Bodys, Eyes, Parts in that order: index = item kind.
    std::array<std::vector<engine::Handle<engine::Object>>*, 3> CharaBtns{};

    ModalMng() = default;
    ModalMng(const ModalMng&) = delete;

    void Awake() override;
    // Prepares the panel StartMng::ModalNo names.
    void ModalInit();
    void CharaModalSet(int slct);
    void HelpModalSet(bool first);
    void SettingModalSet(bool init);
    void OnComplete();
};
