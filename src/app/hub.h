// The game as a player starts it: the common objects, the scene switch's
// cover, the play screen, the title screen and the transfer screen over it,
// side by side in one scene with the title and play roots hidden. The cover
// is up with its blinking badge from the first frame; the start-up hand-over
// reveals the title, and from then on LoadMng alone shows and hides the two
// roots.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "frontend/CoverScreen.h"
#include "frontend/TitleScreen.h"
#include "frontend/TransferScreen.h"
#include "platform/engine/game_screen.h"
#include "play/PlayScreen.h"

class LoadMng;
class Marlo;
class PlumoSDK;

namespace tarnhill_app {

struct HubOptions {
    // Every run the play scene starts is climbed by the autopilot to this lane
    // (0..2, or PlayAutopilot::kNoLane); none: the player plays.
    std::optional<int> autoplayLane;
    // The launcher covers the start with its checks against the maker's server
    // and reveals the title when they pass. Scene tests that are not about
    // the launcher turn it off; the title then comes straight after start-up.
    bool launcher = true;
};

class Hub : public engine::GameScreen {
  public:
    explicit Hub(HubOptions options = {}) : options_(options) {}

    std::string_view Name() const override { return "Hub"; }
    // Builds everything into the current scene; the cover comes up at once.
    void Build() override;
    // Nothing to show: the start-up hand-over lifts the cover by itself.
    void Show() override {}

    LoadMng* Switch() const { return cover_.Switch(); }
    PlayScreen& Play() { return *play_; }
    frontend::TitleScreen& Title() { return *title_; }
    engine::Object* CoverRoot() const { return cover_.Root(); }
    // The launcher, or null when it is off.
    Marlo* Launcher() const { return launcher_; }
    // The point client (its panel, invitation and portal).
    PlumoSDK* Points() const { return points_; }

  private:
    HubOptions options_;
    Marlo* launcher_ = nullptr;
    PlumoSDK* points_ = nullptr;
    frontend::CoverScreen cover_;
    std::unique_ptr<PlayScreen> play_;
    std::unique_ptr<frontend::TitleScreen> title_;
    std::unique_ptr<frontend::TransferScreen> transfer_;
};

}  // namespace tarnhill_app
