// The title music and the table of sound effects. Every effect is published
// as a class-wide handle of the same name in lower camel case, so any screen
// can play it; the screens test CmnMng::SoundFlag themselves. The title music
// fades in when started and fades out before it stops.
#pragma once

#include <array>
#include <string_view>

#include "platform/engine/audio_source.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"

class SoundMng : public engine::Component {
  public:
    using Source = engine::Handle<engine::AudioSource>;

    // --- set in the scene: one sound source per effect, and the object that
    // carries the title music's source
    engine::Handle<engine::Object> MainBgm;
    Source GameClear;
    Source GameOver;
    Source GameStone;
    Source GameTap;
    Source ModalClose;
    Source ModalLock;
    Source ModalOpen;
    Source MouseDown;
    Source MouseUp;
    Source SelectOpen;
    Source SubMenu;
    Source TreasureGet;

    // --- published when the component is created
    static engine::Handle<SoundMng> mng;
    static Source gameClear;
    static Source gameOver;
    static Source gameStone;
    static Source gameTap;
    static Source modalClose;
    static Source modalLock;
    static Source modalOpen;
    static Source mouseDown;
    static Source mouseUp;
    static Source selectOpen;
    static Source subMenu;
    static Source treasureGet;

    // The effects' names as the baked sounds are called (music/effects/<name>),
    // in the order of the fields above.
    static constexpr std::array<std::string_view, 12> kEffectNames = {
        "gameClear", "gameOver",  "gameStone", "gameTap",    "modalClose", "modalLock",
        "modalOpen", "mouseDown", "mouseUp",   "selectOpen", "subMenu",    "treasureGet"};
    // The field of an effect by its name, or null.
    Source* EffectField(std::string_view name);

    static constexpr double kFadeInSeconds = 2.0;
    static constexpr double kFadeOutSeconds = 1.0;

    SoundMng() = default;
    SoundMng(const SoundMng&) = delete;

    void Awake() override;

    void MainBgmPlay();
    void MainBgmStop();
    // Stops the sound source on `go` (the end of the fade-out).
    static void SoundStop(engine::Object* go);

    // Plays an effect from its start; an effect that is missing (its sound
    // failed to load, or the scene has none) plays nothing.
    static void PlayEffect(const Source& effect);
};
