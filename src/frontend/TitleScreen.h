// The title scene, assembled in code the way the game's scene is authored:
// the root "StartScene" with StartMng, the main menu, the stage select pages,
// the panel frame with the dressing, help and settings panels, and the
// treasure panel's template. It needs the common objects
// (frontend/CommonObjects.h) built first, and the scene switch's cover
// (LoadMng) for its play button.
#pragma once

#include <string_view>

#include "platform/engine/game_screen.h"

class LoadMng;

namespace frontend {

class TitleScreen : public engine::GameScreen {
  public:
    explicit TitleScreen(LoadMng* cover = nullptr) : cover_(cover) {}
    std::string_view Name() const override { return "StartScene"; }
    void Build() override;

  private:
    LoadMng* cover_;
};

}  // namespace frontend
