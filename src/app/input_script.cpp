#include "app/input_script.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "frontend/CoverScreen.h"
#include "frontend/LoadMng.h"
#include "launcher/MLWebViewMng.h"
#include "platform/engine/object.h"
#include "platform/engine/physics.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite.h"
#include "platform/engine/text_input.h"
#include "platform/engine/touch_area.h"
#include "platform/system/game_time.h"
#include "services/CmnMng.h"

namespace tarnhill_app {

namespace {

// Game time compares against the waits with the routines' own tolerance, so
// that "wait 1" is exactly 60 frames.
constexpr double kTimeTolerance = 1e-6;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> words;
    std::istringstream in{std::string(s)};
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// A number of seconds: finite and not negative.
std::optional<double> Seconds(const std::string& word) {
    double value = 0.0;
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value < 0.0) {
        return std::nullopt;
    }
    return value;
}

// The live touch areas of the active objects called `name` (pre-order over
// the scene); `found` tells whether such an object is active at all.
void AreasOf(engine::Object* object, const std::string& name, bool& found,
             std::vector<engine::TouchArea*>& out) {
    if (object == nullptr || !object->ActiveInHierarchy()) {
        return;
    }
    if (object->Name() == name) {
        found = true;
        std::vector<engine::TouchArea*> areas;
        object->GetComponents(areas);
        for (engine::TouchArea* area : areas) {
            if (area->IsActiveAndEnabled()) {
                out.push_back(area);
                break;
            }
        }
    }
    for (std::size_t i = 0; i < object->ChildCount(); ++i) {
        AreasOf(object->Child(i), name, found, out);
    }
}

engine::Vec2 Centre(const engine::TouchArea& area) {
    const engine::WorldShape shape = area.Shape();
    if (shape.circle) {
        return shape.center;
    }
    engine::Vec2 sum{0.0f, 0.0f};
    for (const engine::Vec2& corner : shape.corners) {
        sum.x += corner.x;
        sum.y += corner.y;
    }
    return {sum.x / 4.0f, sum.y / 4.0f};
}

// The touch area a player would press for `name`: several screens may have a
// button of that name at once (the stage buttons and the dressing panel's tabs
// share theirs), and the one in front, topmost at its own centre, is the one
// meant. With none in front, the first, so that the caller can say what
// covers it; null when no such button takes touches.
engine::TouchArea* FindArea(const std::string& name, bool& found) {
    found = false;
    engine::Scene* scene = engine::Scene::Current();
    if (scene == nullptr) {
        return nullptr;
    }
    std::vector<engine::TouchArea*> areas;
    for (std::size_t i = 0; i < scene->RootCount(); ++i) {
        AreasOf(scene->Root(i), name, found, areas);
    }
    for (engine::TouchArea* area : areas) {
        engine::TouchArea* top = engine::Physics::OverlapPoint(Centre(*area));
        if (top != nullptr && top->Owner() == area->Owner()) {
            return area;
        }
    }
    return areas.empty() ? nullptr : areas.front();
}

// A button drawn on a layer over the scene switch's cover (the launcher's
// alerts) can be pressed while the cover is up.
bool AboveCover(const engine::TouchArea& area) {
    const auto* sprite = area.Owner()->GetComponent<engine::Sprite>();
    return sprite != nullptr && sprite->sortingLayer > frontend::CoverScreen::kSortingLayer;
}

std::string Format(double seconds) {
    std::ostringstream out;
    out << seconds;
    return out.str();
}

}  // namespace

std::optional<InputScript> InputScript::Parse(std::string_view text, std::string* error) {
    InputScript script;
    int number = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        // Up to the next ';' or line break; a comment runs to the line's end.
        std::size_t end = text.find_first_of(";\n#", pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view piece = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (end < text.size() && text[end] == '#') {
            const std::size_t line = text.find('\n', end);
            pos = line == std::string_view::npos ? text.size() + 1 : line + 1;
        }
        if (piece.empty()) {
            continue;
        }
        ++number;
        const std::vector<std::string> words = Words(piece);
        Command command;
        command.number = number;
        command.text = std::string(piece);
        auto bad = [&](const std::string& why) {
            if (error != nullptr) {
                *error = "command " + std::to_string(number) + " '" + command.text + "': " + why;
            }
            return std::nullopt;
        };
        const std::string& verb = words[0];
        if (verb == "press" || verb == "wait") {
            if (words.size() < 2 || words.size() > 3) {
                return bad(verb == "press" ? "write press NAME [TIMEOUT]"
                                           : "write wait SECONDS or wait NAME [TIMEOUT]");
            }
            const auto seconds = Seconds(words[1]);
            if (verb == "wait" && seconds && words.size() == 2) {
                command.kind = Kind::WaitSeconds;
                command.seconds = *seconds;
            } else {
                command.kind = verb == "press" ? Kind::Press : Kind::WaitFor;
                command.name = words[1];
                command.seconds = kDefaultTimeout;
                if (words.size() == 3) {
                    const auto timeout = Seconds(words[2]);
                    if (!timeout) {
                        return bad("the timeout '" + words[2] + "' is not a number of seconds");
                    }
                    command.seconds = *timeout;
                }
            }
        } else if (verb == "screenshot") {
            if (words.size() != 2) {
                return bad("write screenshot FILE");
            }
            command.kind = Kind::Screenshot;
            command.name = words[1];
        } else if (verb == "page") {
            const bool other = words.size() == 4 && words[1] == "other";
            const bool plain = words.size() == 2 && (words[1] == "help" || words[1] == "privacy");
            if (!other && !plain) {
                return bad("write page help, page privacy or page other TITLE NAME");
            }
            command.kind = Kind::Page;
            command.name = words[1];
            command.seconds = kDefaultTimeout;
            if (other) {
                command.pageTitle = words[2];
                command.pageName = words[3];
            }
        } else if (verb == "type") {
            if (words.size() < 2 || words.size() > 3) {
                return bad("write type TEXT [TIMEOUT]");
            }
            command.kind = Kind::Type;
            command.name = words[1];
            command.seconds = kDefaultTimeout;
            if (words.size() == 3) {
                const auto timeout = Seconds(words[2]);
                if (!timeout) {
                    return bad("the timeout '" + words[2] + "' is not a number of seconds");
                }
                command.seconds = *timeout;
            }
        } else {
            return bad("unknown command '" + verb +
                       "' (the commands are press, wait, screenshot, page and type)");
        }
        script.commands_.push_back(std::move(command));
    }
    return script;
}

void InputScript::Fail(const Command& command, const std::string& reason) {
    state_ = State::Failed;
    error_ = "command " + std::to_string(command.number) + " '" + command.text + "': " + reason;
}

// One command's work in this frame; true once it has finished.
bool InputScript::Step(engine::Host& host, const Command& command) {
    const double now = engine::Time::GameTime();
    if (!begun_) {
        begun_ = true;
        startTime_ = now;
    }
    const double waited = now - startTime_;
    const bool timedOut = waited + kTimeTolerance >= command.seconds;
    switch (command.kind) {
        case Kind::WaitSeconds:
            return timedOut;
        case Kind::Screenshot:
            if (!host.RequestCapture(command.name)) {
                Fail(command, "the screen could not be captured");
            }
            return true;
        case Kind::Page: {
            MLWebViewMng* panel = MLWebViewMng::Panel();
            std::string waitingFor;
            if (panel == nullptr) {
                waitingFor = "the game has no web page panel";
            } else if (panel->Showing() != MLWebViewMng::State::Closed) {
                waitingFor = "the web page panel stayed open";
            } else if (CmnMng::processFlag) {
                waitingFor = "the screen stayed busy";
            }
            if (waitingFor.empty()) {
                if (!MLWebViewMng::Open(command.name, command.pageTitle, command.pageName)) {
                    Fail(command, "the web page panel did not open");
                }
                return true;
            }
            if (timedOut) {
                Fail(command, waitingFor + " (waited " + Format(command.seconds) + " s)");
            }
            return false;
        }
        case Kind::Type:
            if (engine::TextInput::Active()) {
                host.InjectText(command.name);
                return true;
            }
            if (timedOut) {
                Fail(command, "no text field took typing within " + Format(command.seconds) + " s");
            }
            return false;
        case Kind::WaitFor: {
            if (engine::Object::FindInScene(command.name) != nullptr) {
                return true;
            }
            if (timedOut) {
                Fail(command, "'" + command.name + "' did not appear within " +
                                  Format(command.seconds) + " s");
            }
            return false;
        }
        case Kind::Press: {
            if (pressed_) {
                host.InjectPointer(false, pressedAt_);
                pressed_ = false;
                return true;
            }
            bool found = false;
            engine::TouchArea* area = FindArea(command.name, found);
            std::string waitingFor;
            engine::Vec2 at{0.0f, 0.0f};
            if (area == nullptr) {
                waitingFor = found ? "'" + command.name + "' is on screen but takes no touches"
                                   : "'" + command.name + "' is not on the screen";
            } else {
                at = Centre(*area);
                engine::TouchArea* top = engine::Physics::OverlapPoint(at);
                LoadMng* cover = LoadMng::mng.Get();
                if (top == nullptr || top->Owner()->Name() != command.name) {
                    waitingFor = "'" + command.name + "' is covered by '" +
                                 (top != nullptr ? top->Owner()->Name() : std::string("nothing")) +
                                 "'";
                } else if (cover != nullptr && cover->Covering() && !AboveCover(*area)) {
                    waitingFor = "the scene switch is still running";
                } else if (CmnMng::processFlag) {
                    waitingFor = "the screen stayed busy";
                }
            }
            if (waitingFor.empty()) {
                host.InjectPointer(true, at);
                pressed_ = true;
                pressedAt_ = at;
                return false;
            }
            if (timedOut) {
                Fail(command, waitingFor + " (waited " + Format(command.seconds) + " s)");
            }
            return false;
        }
    }
    return true;
}

InputScript::State InputScript::Tick(engine::Host& host) {
    if (state_ != State::Running) {
        return state_;
    }
    if (finishing_) {
        state_ = State::Done;
        return state_;
    }
    // Commands that finish without needing a frame of their own run on in
    // this one; a press takes a frame for the press and one for the release.
    while (next_ < commands_.size()) {
        const Command& command = commands_[next_];
        const bool finished = Step(host, command);
        if (state_ == State::Failed) {
            return state_;
        }
        if (!finished) {
            return state_;
        }
        ++next_;
        begun_ = false;
        if (command.kind == Kind::Press || command.kind == Kind::Screenshot ||
            command.kind == Kind::Page) {
            break;
        }
    }
    if (next_ >= commands_.size()) {
        finishing_ = true;
    }
    return state_;
}

}  // namespace tarnhill_app
