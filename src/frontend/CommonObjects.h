// The objects every screen stands on, built once when the game's scene loads:
// the managers' object (DataMng, CmnMng, RankingMng), the layout manager UiMng
// with the character's wardrobe, the sound manager with its effects and the
// title music source, and the stone counter in the top bar. They come up
// active, in that order, as the scene would load them.
#pragma once

#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/engine/object.h"

class DataMng;
class SoundMng;
class UiMng;

namespace frontend {

struct CommonObjects {
    DataMng* data = nullptr;
    UiMng* ui = nullptr;
    SoundMng* sound = nullptr;
    // Pinned to the top screen edge by the layout pass (UiMng.TopObj); a
    // screen's own top-bar items go under it, at offsets below the edge.
    engine::Object* topBar = nullptr;
};

// `marloObject`, when given, is the launcher's object: the layout manager
// starts the launcher on it as it comes up.
CommonObjects BuildCommonObjects(engine::Object* marloObject = nullptr);

// Loads a decoded clip from the asset registry and waits for it (effects and
// other short sounds).
engine::AudioClipPtr LoadClipNow(const std::string& name);

}  // namespace frontend
