#include "platform/engine/scene_build.h"

#include "platform/engine/touch_area.h"

namespace engine {

SpriteImage ArtImage(const std::string& name, Vec2 pivot) {
    SpriteImage image{"art/" + name};
    image.pivot = pivot;
    return image;
}

Sprite* AddArtSprite(Object* object, const std::string& art, int order, Color color) {
    auto* sprite = object->AddComponent<Sprite>();
    sprite->image = ArtImage(art);
    sprite->order = order;
    sprite->color = color;
    return sprite;
}

Object* CreateSpriteObject(const std::string& name, Object* parent, Vec3 position,
                           const std::string& art, int order, Color color) {
    Object* object = Object::Create(name, parent);
    object->SetLocalPosition(position);
    AddArtSprite(object, art, order, color);
    return object;
}

Label* CreateLabel(const std::string& name, Object* parent, Vec3 position, int fontSize, Vec2 box,
                   int order, Color color) {
    Object* object = Object::Create(name, parent);
    object->SetLocalPosition(position);
    auto* label = object->AddComponent<Label>();
    label->fontSize = fontSize;
    label->boxSize = box;
    label->order = order;
    label->color = color;
    return label;
}

void ShowSprite(Object* object, bool shown) {
    if (object == nullptr) {
        return;
    }
    if (auto* sprite = object->GetComponent<Sprite>()) {
        sprite->SetEnabled(shown);
    }
}

void EnableTouch(Object* object, bool enabled) {
    if (object == nullptr) {
        return;
    }
    if (auto* area = object->GetComponent<TouchArea>()) {
        area->SetEnabled(enabled);
    }
}

}  // namespace engine
