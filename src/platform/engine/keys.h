// The keys a desktop has and a phone lacks, as the hosts report them to the
// engine (key_input.h): both hosts map their own key events to these, so the
// keyboard behaves the same in a window and in tests.
#pragma once

namespace engine {

enum class Key {
    Tab,
    Left,
    Right,
    Up,
    Down,
    Enter,  // Return and the keypad's Enter
    Space,
    Escape,  // and a phone's back key
    Backspace,
    Paste,  // Ctrl+V or Shift+Insert
};

}  // namespace engine
