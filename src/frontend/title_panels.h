// The seams between the title's builder and the panels it opens.
#pragma once

#include <array>

#include "platform/engine/object.h"

class ModalMng;

namespace frontend {

// The inner area of the panel frame in world units, centred on the frame
// object: the panels lay their contents out inside it.
constexpr float kPanelWidth = 5.8f;
constexpr float kPanelHeight = 7.4f;

// Adds ModalMng to the panel frame `modalObj` (a child of `startScene`, the
// title root) and builds the dressing (contents[0]), help ([2]) and settings
// ([3]) panels under it, hidden; contents[1] is null. The dressing panel's
// treasure button clones the treasure template, built here too.
struct PanelsBuilt {
    ModalMng* mng = nullptr;
    std::array<engine::Object*, 4> contents{};
};
PanelsBuilt BuildPanels(engine::Object* startScene, engine::Object* modalObj);

// The treasure panel's template "TreasureModal" with its TreasureMng, inactive,
// under `parent`.
engine::Object* BuildTreasureTemplate(engine::Object* parent);

}  // namespace frontend
