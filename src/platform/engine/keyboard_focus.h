// The keyboard focus of the desktop: a visible ring around one button of the
// current screen or panel, moved with Tab (Shift+Tab backwards) or the arrow
// keys and pressed with Enter or Space through the pointer, as a mouse would
// press it, so every button keeps its own rules.
//
// A button here is a touch area that is live (enabled, on an active object),
// not a trigger, topmost at its own centre (so buttons under a cover or an open
// panel are skipped), smaller than the screen (a full-screen tap area or
// backdrop is not a button) and not the backdrop of another button (an area
// that holds another button's centre, such as a panel frame that takes the
// pointer). Buttons are read in rows, top to bottom, then left to right.
//
// The focus is checked every frame (Refresh): when its button goes away or is
// covered, it moves to the nearest button left, or is dropped when there is
// none. The hosts own one KeyboardFocus and drive it from their key events
// (key_input.h).
#pragma once

#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "platform/system/math.h"

namespace engine {

class PointerInput;

enum class FocusMove { Next, Previous, Left, Right, Up, Down };

class KeyboardFocus {
  public:
    // The ring draws above every layer of the game, at this order.
    static constexpr int kRingOrder = 400;
    static constexpr int kRingLayer = 100;

    // The picture the ring's bars are cut from: a plain white square.
    SpriteImage barImage{"art/ui/white"};

    // The buttons of the current scene in reading order.
    static void Buttons(std::vector<TouchArea*>& out);
    // Whether `area` counts as a button now (see above).
    static bool IsButton(const TouchArea* area);
    // Where a press on the area lands: the centre of its shape.
    static Vec2 Centre(const TouchArea& area);

    // Shows the focus on the first button (the last one for Previous) when it
    // is hidden, otherwise moves it. An arrow with no button in its direction
    // leaves the focus where it is. False when there is no button.
    bool Move(FocusMove move);
    // Puts the focus on `area` when it is a button.
    bool FocusOn(TouchArea* area);
    void Hide();

    bool Shown() const { return shown_ && focused_.Get() != nullptr; }
    TouchArea* Focused() const { return focused_.Get(); }

    // Enter or Space went down: with the focus shown, a pointer press at the
    // focused button's centre is queued and true returned; false leaves the
    // key to its old use.
    bool Press(PointerInput& pointer);
    // The key came up: the release at the point the press went to. False when
    // the key's press was not the focus's.
    bool Release(PointerInput& pointer);
    bool Pressing() const { return pressing_; }

    // Keeps the focus on a button (moving or dropping it as above) and the
    // ring around it; the hosts call this before every frame.
    void Refresh();

  private:
    void PlaceRing();
    Object* Ring();

    Handle<TouchArea> focused_;
    bool shown_ = false;
    Vec2 lastCentre_;
    bool pressing_ = false;
    Vec2 pressPoint_;
    Handle<Object> ring_;
    std::vector<TouchArea*> scratch_;
};

}  // namespace engine
