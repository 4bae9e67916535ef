/*
 * Ignores both objects and returns a result whose pointers are null.
 */
#include "frontend/title_panels.h"

namespace frontend {

PanelsBuilt BuildPanels(engine::Object*, engine::Object*) {
    return {};
}

}  // namespace frontend
