// Typed text for a text field on the desktop. The game starts text input
// while a field is open and stops it when the field closes; in between the
// host hands over what the player types (whole UTF-8 characters, from the
// keyboard layout and input method) and the editing keys, in order, and the
// field takes them once a frame. Nothing is kept while input is stopped.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace engine {

struct TextInputEvent {
    enum class Kind {
        Text,       // `text` was typed
        Backspace,  // remove the character before the caret
        Submit,     // Enter: the field's OK
        Cancel,     // Escape: the field's cancel (it is not the back key then)
        Paste,      // Ctrl+V or Shift+Insert: the field takes the clipboard's text
    };
    Kind kind = Kind::Text;
    std::string text;
};

// Where the field lies on the screen, in screen pixels (origin top left).
struct TextInputArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TextInputArea&) const = default;
};

class TextInput {
  public:
    static void Start();
    static void Stop();
    static bool Active();

    // The field's place, so that the input method's candidate window opens
    // beside it rather than at a corner of the window. Kept until changed.
    static void SetArea(TextInputArea area);
    static TextInputArea Area();

    // Host side; ignored while input is stopped.
    static void Type(std::string_view utf8);
    static void Edit(TextInputEvent::Kind kind);

    // Game side: the next event, oldest first; false when there is none.
    static bool Poll(TextInputEvent& out);
};

}  // namespace engine
