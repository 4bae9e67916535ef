// A button of the point portal, the invitation and the mission panel: darker
// while pressed, the action on a release over the button itself. A button that
// is not interactable shows dimmed and ignores touches (the portal locks its
// menu while a page loads). A toggle flips its state on each press and shows
// its check mark while on.
#pragma once

#include <functional>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/object.h"

class PlumoButton : public engine::Component {
  public:
    std::function<void()> onClick;
    // A toggle: each press flips `isOn` before onClick runs.
    bool toggle = false;
    bool isOn = false;
    // Shown while a toggle is on.
    engine::Handle<engine::Object> checkMark;

    void SetInteractable(bool on);
    bool Interactable() const { return interactable_; }
    void SetIsOn(bool on);
    // What a release over the button does, for the keyboard focus and tests.
    void Click();

    void OnPointerDown() override;
    void OnPointerUp() override;
    void OnPointerExit() override;
    void OnPointerEnter() override;
    void OnDisable() override;

  private:
    void Tint();
    bool interactable_ = true;
    bool pressed_ = false;
    bool over_ = false;
};
