// What the desktop's keys do, the same on both hosts (the desktop window maps
// its key events to engine::Key, the headless host takes them injected):
// - Tab (Shift+Tab backwards) and the arrow keys move the keyboard focus
//   between the buttons of the current screen (keyboard_focus.h).
// - Enter or Space presses the focused button and releases it when the key
//   comes up; with no focus shown they press and release at the centre of the
//   screen, a tap anywhere for a full-screen tap area (the play screen).
// - Escape is the back key.
// - While a text field takes input (text_input.h), Backspace, Enter and Escape
//   edit, submit and cancel it, Ctrl+V (Shift+Insert) pastes into it, and
//   Space is typed text, not a tap; the focus still moves, but the field's
//   own keys stand for its buttons.
// Using the mouse or a finger hides the focus: the player has left the keys.
#pragma once

#include "platform/engine/keyboard_focus.h"
#include "platform/engine/keys.h"
#include "platform/system/math.h"

namespace engine {

class PointerInput;

class KeyInput {
  public:
    // A key went down or came up. `pointerBusy`: the mouse or a finger holds
    // the pointer, so Enter and Space do not press. `screenCentre` in screen
    // pixels.
    void Key(engine::Key key, bool down, bool shift, bool pointerBusy, PointerInput& pointer,
             Vec2 screenCentre);
    // The mouse or a finger pressed: the focus hides.
    void PointerUsed();
    // Before every frame: keeps the focus on a button that is still there.
    void BeforeFrame() { focus_.Refresh(); }

    // Enter or Space holds the pointer down.
    bool Held() const { return held_; }
    KeyboardFocus& Focus() { return focus_; }

  private:
    KeyboardFocus focus_;
    bool held_ = false;
};

}  // namespace engine
