/*
 * Adds a sprite to the scene's sprite list and, on leaving, removes it while keeping the others'
 * order.
 */
#include "platform/engine/sprite.h"

#include <algorithm>

#include "platform/engine/scene.h"

namespace engine {

void Sprite::JoinScene(Scene& scene) {
    scene.sprites_.push_back(this);
}

void Sprite::LeaveScene(Scene& scene) {
    scene.sprites_.erase(std::remove(scene.sprites_.begin(), scene.sprites_.end(), this),
                         scene.sprites_.end());
}

}  // namespace engine
