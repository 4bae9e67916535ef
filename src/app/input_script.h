// A small input script for the real program: a list of commands that press
// buttons by their object names and wait, run one after the other while the
// game runs (`tarnhill --headless --script "press StartBtn; wait 2; ..."`).
//
//   press NAME [TIMEOUT]   press and release at the centre of the touch area
//                          of the active object NAME, through the host's
//                          pointer, as soon as a player could: the object is
//                          on screen, nothing else lies over that point, no
//                          screen is busy (CmnMng::processFlag) and the scene
//                          switch's cover is down
//   wait SECONDS           let that much game time pass
//   wait NAME [TIMEOUT]    until an object NAME is active
//   screenshot FILE        write the next frame drawn to FILE (PNG)
//   page TYPE              open the launcher's web page panel on "help" or
//   page other TITLE NAME  "privacy", or on the app folder's page NAME under
//                          TITLE, as soon as the panel is there, closed, and
//                          no screen is busy
//   type TEXT [TIMEOUT]    type TEXT (no blanks) on the keyboard, as soon as
//                          a text field takes typing
//
// Commands are separated by ';' or line breaks; '#' starts a comment. TIMEOUT
// is in seconds of game time (default kDefaultTimeout); a press or wait that
// runs out of it fails the script, saying what it waited for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/host.h"
#include "platform/system/math.h"

namespace tarnhill_app {

class InputScript {
  public:
    static constexpr double kDefaultTimeout = 10.0;

    enum class Kind { Press, WaitSeconds, WaitFor, Screenshot, Page, Type };
    struct Command {
        Kind kind = Kind::WaitSeconds;
        // object name, the screenshot's file, the page type or the typed text
        std::string name;
        std::string pageTitle;  // page other: the title and the page's name
        std::string pageName;
        double seconds = 0.0;  // the wait, or the timeout
        int number = 0;        // 1-based position in the script, for messages
        std::string text;      // as written
    };

    // Parses a script; nullopt with `error` set on an unknown command or a
    // bad argument.
    static std::optional<InputScript> Parse(std::string_view text, std::string* error);

    enum class State { Running, Done, Failed };
    // Called after every frame: acts on the scene and injects the pointer
    // through `host` for the next frame. Done one frame after the last
    // command has finished (so its release or capture takes effect).
    State Tick(engine::Host& host);
    State Current() const { return state_; }
    // Why the script failed: the command and what it waited for.
    const std::string& Error() const { return error_; }

    const std::vector<Command>& Commands() const { return commands_; }

  private:
    bool Step(engine::Host& host, const Command& command);
    void Fail(const Command& command, const std::string& reason);

    std::vector<Command> commands_;
    std::size_t next_ = 0;
    bool begun_ = false;
    double startTime_ = 0.0;
    bool pressed_ = false;
    engine::Vec2 pressedAt_;
    bool finishing_ = false;
    State state_ = State::Running;
    std::string error_;
};

}  // namespace tarnhill_app
