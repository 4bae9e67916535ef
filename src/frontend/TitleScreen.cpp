#include "frontend/TitleScreen.h"

namespace frontend {

void TitleScreen::Build() {
    MakeRoot("StartScene");
}

}  // namespace frontend
