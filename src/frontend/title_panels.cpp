#include "frontend/title_panels.h"

namespace frontend {

engine::Object* BuildTreasureTemplate(engine::Object*) {
    return nullptr;
}

}  // namespace frontend
