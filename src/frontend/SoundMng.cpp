/*
 * Gives the rest of the game its sound effects through static handles and fades the main music in
 * and out. Awake fills the statics and registers the "SoundStop" operation, so it must run before
 * an effect is played through them or the music is stopped. MainBgmStop only starts the fade; the
 * source itself stops when the fade reports its end.
 */
#include "frontend/SoundMng.h"

#include "platform/engine/object.h"
#include "platform/engine/tween.h"

engine::Handle<SoundMng> SoundMng::mng;
SoundMng::Source SoundMng::gameClear;
SoundMng::Source SoundMng::gameOver;
SoundMng::Source SoundMng::gameStone;
SoundMng::Source SoundMng::gameTap;
SoundMng::Source SoundMng::modalClose;
SoundMng::Source SoundMng::modalLock;
SoundMng::Source SoundMng::modalOpen;
SoundMng::Source SoundMng::mouseDown;
SoundMng::Source SoundMng::mouseUp;
SoundMng::Source SoundMng::selectOpen;
SoundMng::Source SoundMng::subMenu;
SoundMng::Source SoundMng::treasureGet;

namespace {

// The music source on a music object, or null when either is missing.
engine::AudioSource* SourceOf(engine::Object* object) {
    return object != nullptr ? object->GetComponent<engine::AudioSource>() : nullptr;
}

}  // namespace

SoundMng::Source* SoundMng::EffectField(std::string_view name) {
    // Paired with kEffectNames by index, so both must keep the same order and length. An unknown
    // name gives null.
    Source* fields[] = {&GameClear, &GameOver,  &GameStone, &GameTap,    &ModalClose, &ModalLock,
                        &ModalOpen, &MouseDown, &MouseUp,   &SelectOpen, &SubMenu,    &TreasureGet};
    for (std::size_t i = 0; i < kEffectNames.size(); ++i) {
        if (kEffectNames[i] == name) {
            return fields[i];
        }
    }
    return nullptr;
}

void SoundMng::Awake() {
    mng = this;
    // The statics are copies taken once; assigning a member later does not change them.
    gameClear = GameClear;
    gameOver = GameOver;
    gameStone = GameStone;
    gameTap = GameTap;
    modalClose = ModalClose;
    modalLock = ModalLock;
    modalOpen = ModalOpen;
    mouseDown = MouseDown;
    mouseUp = MouseUp;
    selectOpen = SelectOpen;
    subMenu = SubMenu;
    treasureGet = TreasureGet;
    RegisterOperation("SoundStop", [this] { SoundStop(MainBgm.Get()); });
}

void SoundMng::MainBgmPlay() {
    engine::Object* bgm = MainBgm.Get();
    engine::AudioSource* source = SourceOf(bgm);
    if (source == nullptr) {
        return;
    }
    // Ends an earlier fade first, so that a fade-out still under way does not pull against the new
    // fade-in.
    engine::Tween::Stop(bgm);
    source->Play();
    engine::Tween::VolumeTo(source, 1.0f, kFadeInSeconds);
}

void SoundMng::MainBgmStop() {
    engine::Object* bgm = MainBgm.Get();
    engine::AudioSource* source = SourceOf(bgm);
    if (source == nullptr) {
        return;
    }
    engine::Tween::Stop(bgm);
    engine::Tween::VolumeTo(source, 0.0f, kFadeOutSeconds).OnComplete(Owner(), "SoundStop");
}

void SoundMng::SoundStop(engine::Object* go) {
    if (engine::AudioSource* source = SourceOf(go)) {
        source->Stop();
    }
}

// Stopping first makes a quick second press start the sound from its beginning. The player's sound
// setting is not looked at here, so callers test CmnMng::SoundFlag themselves, as ModalMenu does.
void SoundMng::PlayEffect(const Source& effect) {
    if (engine::AudioSource* source = effect.Get(); source != nullptr && source->Clip()) {
        source->Stop();
        source->Play();
    }
}
