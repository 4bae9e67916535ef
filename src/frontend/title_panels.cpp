#include "frontend/title_panels.h"

namespace frontend {

PanelsBuilt BuildPanels(engine::Object*, engine::Object*) {
    return {};
}
engine::Object* BuildTreasureTemplate(engine::Object*) {
    return nullptr;
}

}  // namespace frontend
