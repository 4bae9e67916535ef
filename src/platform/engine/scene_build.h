// Small helpers for screens that assemble their objects in code: a picture of
// the baked art on a new object, a text label on a new object. Each screen
// sets what else it needs (sorting layer, scale, alignment) on what they return.
#pragma once

#include <string>

#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/system/math.h"

namespace engine {

// The baked picture of assets/art/<name>.svg.
SpriteImage ArtImage(const std::string& name, Vec2 pivot = {0.5f, 0.5f});

// A sprite showing `art` on `object`, at drawing order `order`.
Sprite* AddArtSprite(Object* object, const std::string& art, int order,
                     Color color = Color::White());

// A new object `name` under `parent` at the local `position` with that sprite.
Object* CreateSpriteObject(const std::string& name, Object* parent, Vec3 position,
                           const std::string& art, int order, Color color = Color::White());

// A new object `name` under `parent` at the local `position` with an empty
// label of `fontSize` in a `box` of label pixels, at drawing order `order`.
Label* CreateLabel(const std::string& name, Object* parent, Vec3 position, int fontSize, Vec2 box,
                   int order, Color color = Color::White());

// Shows or hides the object's own sprite (its children keep theirs); nothing
// for a null object or one without a sprite.
void ShowSprite(Object* object, bool shown);
// Turns the object's touch area on or off; nothing without one.
void EnableTouch(Object* object, bool enabled);

}  // namespace engine
