// A button inside the title's panels or the treasure panel's boxes. A press
// shows the pressed look with the press sound; the action runs on release by
// the button's name, only when the touch area under the release point is the
// button's own and nothing is busy.
#pragma once

#include <vector>

#include "platform/engine/audio_source.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/object.h"

class ModalMenu : public engine::Component {
  public:
    // --- set in the scene
    int no = 0;  // a treasure box: 0 closed, 1 opened
    engine::Handle<engine::Object> ParentObj;
    std::vector<engine::Handle<engine::Object>> InstObj;
    std::vector<engine::Handle<engine::AudioSource>> sound;  // [0] press, [1] release

    ModalMenu() = default;
    ModalMenu(const ModalMenu&) = default;

    void OnEnable() override;
    void OnPointerDown() override;
    void OnPointerUp() override;
    void OnPointerExit() override;
    void OnPointerEnter() override;

    // An item button's look from the unlock lists and the stored choice.
    void CharaBtnSet();
    // The palette unlock's cover, shown while the stones do not suffice.
    void ColorBtnSet();

  private:
    int No = 0;
    bool clickFlag = false;
};
