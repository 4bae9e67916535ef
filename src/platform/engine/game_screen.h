// A screen of the game (the play screen, the title with its panels, the
// transfer panel, the launcher overlay, ...): it builds its own part of the
// scene under one root object and is shown and hidden by switching that root
// on and off. Each screen lives in the subsystem that owns it; the app only
// lists them.
//
// A screen may also say when an unattended run of it is over (the result board
// is up) and what such a run reports, which is how `tarnhill --headless`
// knows when to stop and what to print.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/handle.h"
#include "platform/engine/object.h"

namespace engine {

class GameScreen {
  public:
    virtual ~GameScreen() = default;

    virtual std::string_view Name() const = 0;

    // Builds the screen into the current scene. The root is left as the
    // screen wants it at start (usually hidden until shown).
    virtual void Build() = 0;

    Object* Root() const { return root_.Get(); }
    bool Shown() const;
    virtual void Show();
    virtual void Hide();

    // True once an unattended run of this screen has reached its end.
    virtual bool RunOver() const { return false; }
    // What such a run prints when it is over (one line or several, no final
    // line break); empty for nothing.
    virtual std::string Report() const { return {}; }
    // Why the screen cannot go on (a stage without a playable chart); empty
    // while all is well.
    virtual std::string Failure() const { return {}; }

  protected:
    // Creates the root object (hidden) and remembers it.
    Object* MakeRoot(const std::string& name, bool active = false);

  private:
    Handle<Object> root_;
};

}  // namespace engine
