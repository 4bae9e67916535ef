// The scene switch's cover, assembled in code the way the game's scene is
// authored: a UI layer in front of every other one, with a sky-coloured sheet
// that fills the screen at any aspect, the game's name and the blinking
// "Loading" badge, and LoadMng on it. It comes up opaque, so the screen is
// covered from the first frame until the title is revealed.
//
//   frontend::CoverScreen cover;
//   cover.Build();                       // the object exists, not yet live
//   LoadMng* load = cover.Switch();      // hand it to the title's builder
//   load->StartScene = ...; load->GmScene = ...;
//   cover.Show();                        // LoadMng wakes: the blink starts
#pragma once

#include <string_view>

#include "platform/engine/game_screen.h"

class LoadMng;

namespace frontend {

class CoverScreen : public engine::GameScreen {
  public:
    // The cover's UI layer sorts above the world (layer 0) and the screens'
    // UI layers (1); an overlay that must show over the cover at start-up
    // (the launcher's alerts) takes a higher layer.
    static constexpr int kSortingLayer = 3;
    static constexpr int kSheetOrder = 300;
    static constexpr int kLogoOrder = 310;
    static constexpr int kLoadingOrder = 320;

    std::string_view Name() const override { return "Cover"; }
    // Builds the cover with its LoadMng, inactive; the layout and sound
    // managers (CommonObjects.h) must exist. Show() brings it up.
    void Build() override;

    LoadMng* Switch() const;

  private:
    engine::Handle<LoadMng> switch_;
};

}  // namespace frontend
