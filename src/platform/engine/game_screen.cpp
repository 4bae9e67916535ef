#include "platform/engine/game_screen.h"

namespace engine {

bool GameScreen::Shown() const {
    const Object* root = Root();
    return root != nullptr && root->ActiveSelf();
}

void GameScreen::Show() {
    if (Object* root = Root()) {
        root->SetActive(true);
    }
}

void GameScreen::Hide() {
    if (Object* root = Root()) {
        root->SetActive(false);
    }
}

Object* GameScreen::MakeRoot(const std::string& name, bool active) {
    Object* root = Object::Create(name);
    root->SetActive(active);
    root_ = root;
    return root;
}

}  // namespace engine
