#include "platform/engine/key_input.h"

#include "platform/engine/text_input.h"
#include "platform/engine/touch.h"
#include "platform/system/back_key.h"

namespace engine {

void KeyInput::PointerUsed() {
    if (!focus_.Pressing()) {
        focus_.Hide();
    }
}

void KeyInput::Key(engine::Key key, bool down, bool shift, bool pointerBusy, PointerInput& pointer,
                   Vec2 screenCentre) {
    const bool typing = TextInput::Active();
    if (down) {
        switch (key) {
            case Key::Tab:
                focus_.Move(shift ? FocusMove::Previous : FocusMove::Next);
                return;
            case Key::Left:
                focus_.Move(FocusMove::Left);
                return;
            case Key::Right:
                focus_.Move(FocusMove::Right);
                return;
            case Key::Up:
                focus_.Move(FocusMove::Up);
                return;
            case Key::Down:
                focus_.Move(FocusMove::Down);
                return;
            case Key::Backspace:
                if (typing) {
                    TextInput::Edit(TextInputEvent::Kind::Backspace);
                }
                return;
            case Key::Paste:
                if (typing) {
                    TextInput::Edit(TextInputEvent::Kind::Paste);
                }
                return;
            case Key::Escape:
                if (typing) {
                    TextInput::Edit(TextInputEvent::Kind::Cancel);
                } else {
                    BackKey::Press();
                }
                return;
            case Key::Enter:
            case Key::Space:
                if (typing) {
                    // Space arrives as typed text; Enter is the field's OK,
                    // wherever the focus is (Escape is its cancel).
                    if (key == Key::Enter) {
                        TextInput::Edit(TextInputEvent::Kind::Submit);
                    }
                    return;
                }
                if (held_ || pointerBusy) {
                    return;
                }
                held_ = true;
                if (!focus_.Press(pointer)) {
                    pointer.Queue(PointerInput::Action::Press, screenCentre, false);
                }
                return;
        }
        return;
    }
    if ((key == Key::Enter || key == Key::Space) && held_) {
        held_ = false;
        if (!focus_.Release(pointer)) {
            pointer.Queue(PointerInput::Action::Release, screenCentre, false);
        }
    }
}

}  // namespace engine
