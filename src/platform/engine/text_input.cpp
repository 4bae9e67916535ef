/*
 * Holds one shared queue between the host, which adds typed text and editing keys, and the field,
 * which polls them oldest first. Start and Stop both empty it, so no event passes from one field
 * to the next, while the area outlives both calls.
 */
#include "platform/engine/text_input.h"

namespace engine {
namespace {

struct State {
    bool active = false;
    std::deque<TextInputEvent> events;
    TextInputArea area;
};

State& Shared() {
    static State state;
    return state;
}

}  // namespace

void TextInput::Start() {
    Shared().active = true;
    Shared().events.clear();
}

void TextInput::Stop() {
    Shared().active = false;
    Shared().events.clear();
}

void TextInput::SetArea(TextInputArea area) {
    Shared().area = area;
}

TextInputArea TextInput::Area() {
    return Shared().area;
}

bool TextInput::Active() {
    return Shared().active;
}

void TextInput::Type(std::string_view utf8) {
    if (!Shared().active || utf8.empty()) {
        return;
    }
    Shared().events.push_back({TextInputEvent::Kind::Text, std::string(utf8)});
}

void TextInput::Edit(TextInputEvent::Kind kind) {
    // Text is refused here because Edit has no characters to carry; Type is the way in for it.
    if (!Shared().active || kind == TextInputEvent::Kind::Text) {
        return;
    }
    Shared().events.push_back({kind, {}});
}

bool TextInput::Poll(TextInputEvent& out) {
    State& state = Shared();
    if (state.events.empty()) {
        return false;
    }
    out = std::move(state.events.front());
    state.events.pop_front();
    return true;
}

}  // namespace engine
