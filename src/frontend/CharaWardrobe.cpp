#include "frontend/CharaWardrobe.h"

#include <algorithm>

#include "frontend/UiMng.h"
#include "platform/engine/handle.h"
#include "platform/system/log.h"

namespace {

using engine::Handle;
using engine::Object;

// Where things sit on each body, in pixels of its 100 x 100 picture (origin
// top-left): the top of the head, the half-width of the head near the top,
// the line of the eyes, and how much the parts and eyes are scaled to suit
// the body's size.
struct BodyShape {
    float headTop;
    float headHalfWidth;
    float eyeLine;
    float partScale;
    float eyeScale;
};

constexpr std::array<BodyShape, CharaWardrobe::kBodies> kBodyShapes = {{
    {23.0f, 40.0f, 56.0f, 1.0f, 1.0f},   // round
    {16.0f, 36.0f, 50.0f, 1.0f, 1.0f},   // rounded square
    {8.0f, 26.0f, 54.0f, 0.85f, 0.95f},  // egg
    {36.0f, 44.0f, 62.0f, 1.0f, 1.05f},  // wide bean
    {12.0f, 22.0f, 66.0f, 0.8f, 0.9f},   // rice ball: a narrow top
    {4.0f, 32.0f, 34.0f, 0.9f, 0.95f},   // tall
}};

// How a part is worn.
enum class Anchor {
    Top,   // centred on the top of the head
    Side,  // on the upper right of the head (a bow, a flower)
    Ears,  // centred on the sides of the head, between the top and the eyes
};

struct PartShape {
    float width;  // of part_N, pixels
    float height;
    Anchor anchor;
    float sink;               // pixels of the part that overlap the head
    bool wide;                // spans the head: narrowed on narrow heads
    engine::Vec2 backOffset;  // centre of part_N_b from the part's centre, pixels (y up)
};

constexpr std::array<PartShape, CharaWardrobe::kParts> kPartShapes = {{
    {40, 36, Anchor::Top, 4, false, {}},          // 0 sprout
    {56, 36, Anchor::Side, 10, false, {0, -14}},  // 1 bow, ribbon tails behind
    {84, 44, Anchor::Top, 16, true, {}},          // 2 knit beanie
    {90, 36, Anchor::Top, 6, true, {}},           // 3 cat ears
    {64, 44, Anchor::Top, 6, false, {}},          // 4 crown
    {70, 70, Anchor::Top, 8, false, {}},          // 5 top hat
    {30, 52, Anchor::Top, 4, false, {}},          // 6 antenna
    {90, 90, Anchor::Top, 14, true, {0, -27}},    // 7 wizard hat, far brim behind
    {70, 74, Anchor::Top, 6, false, {}},          // 8 bunny ears
    {40, 40, Anchor::Side, 12, false, {}},        // 9 flower
    {90, 46, Anchor::Top, 14, true, {}},          // 10 cap
    {84, 40, Anchor::Top, 6, true, {}},           // 11 horns
    {112, 40, Anchor::Ears, 0, true, {0, 18}},    // 12 headphones, band behind
    {76, 76, Anchor::Top, 10, false, {}},         // 13 chef hat
    {80, 56, Anchor::Top, 12, true, {}},          // 14 propeller beanie
    {50, 80, Anchor::Top, 4, false, {}},          // 15 party hat
}};

constexpr int kBodyOrder = 10;

engine::Color Rgb(int hex) {
    return {static_cast<float>((hex >> 16) & 0xff) / 255.0f,
            static_cast<float>((hex >> 8) & 0xff) / 255.0f, static_cast<float>(hex & 0xff) / 255.0f,
            1.0f};
}

engine::SpriteImage Image(std::string texture) {
    engine::SpriteImage image;
    image.texture = std::move(texture);
    return image;
}

engine::Sprite* AddSprite(Object* object, const std::string& texture, int order) {
    auto* sprite = object->AddComponent<engine::Sprite>();
    sprite->image = Image(texture);
    sprite->order = order;
    return sprite;
}

// The part's scale on a body: wide parts follow the width of the head.
float PartScale(const BodyShape& body, const PartShape& part) {
    if (!part.wide) {
        return body.partScale;
    }
    return std::clamp(body.headHalfWidth / 40.0f, 0.7f, 1.05f) * std::max(body.partScale, 0.9f);
}

engine::Vec3 PartPosition(const BodyShape& body, const PartShape& part, float scale) {
    const float lift = (part.height * 0.5f - part.sink) * scale;
    switch (part.anchor) {
        case Anchor::Side:
            return {body.headHalfWidth * 0.6f / 100.0f,
                    (50.0f - body.headTop - 4.0f + lift) / 100.0f, 0.0f};
        case Anchor::Ears:
            return {0.0f, (50.0f - (body.headTop + body.eyeLine) * 0.5f) / 100.0f, 0.0f};
        case Anchor::Top:
        default:
            return {0.0f, (50.0f - body.headTop + lift) / 100.0f, 0.0f};
    }
}

// One part: the front sprite and, for the parts that wrap round the head,
// the back layer as its first child.
Object* BuildPart(int n, Object* parent, const std::string& name) {
    Object* part = Object::Create(name, parent);
    AddSprite(part, CharaWardrobe::PartTexture(n), kBodyOrder + UiMng::kPartOrder);
    if (CharaWardrobe::HasBackLayer(n)) {
        Object* back = Object::Create("Back", part);
        const engine::Vec2 offset = kPartShapes[static_cast<std::size_t>(n)].backOffset;
        back->SetLocalPosition({offset.x / 100.0f, offset.y / 100.0f, 0.0f});
        AddSprite(back, CharaWardrobe::PartTexture(n, true), kBodyOrder + UiMng::kPartBackOrder);
    }
    return part;
}

// The templates of one scene, kept so that a second call can fill another
// UiMng without building them again.
struct Wardrobe {
    Handle<Object> root;
    std::vector<Handle<Object>> eyes;
    std::array<std::vector<Handle<Object>>, CharaWardrobe::kBodies> parts;
    std::vector<Handle<Object>> standAlone;
    Handle<Object> holder;
};

Wardrobe& TheWardrobe() {
    static Wardrobe wardrobe;
    return wardrobe;
}

void BuildWardrobe(Wardrobe& w) {
    w = Wardrobe{};
    Object* root = Object::Create(CharaWardrobe::kTemplateRoot);
    root->SetActive(false);
    w.root = root;

    Object* eyeRoot = Object::Create("Eyes", root);
    for (int b = 0; b < CharaWardrobe::kBodies; ++b) {
        const BodyShape& body = kBodyShapes[static_cast<std::size_t>(b)];
        Object* eye = Object::Create("CharaEye" + std::to_string(b), eyeRoot);
        eye->SetLocalPosition({0.0f, (50.0f - body.eyeLine) / 100.0f, 0.0f});
        eye->SetLocalScale({body.eyeScale, body.eyeScale});
        AddSprite(eye, CharaWardrobe::EyeTexture(0), kBodyOrder + UiMng::kEyeOrder);
        w.eyes.push_back(eye);
    }

    for (int b = 0; b < CharaWardrobe::kBodies; ++b) {
        const BodyShape& body = kBodyShapes[static_cast<std::size_t>(b)];
        Object* bodyRoot = Object::Create("CharaParts" + std::to_string(b), root);
        for (int p = 0; p < CharaWardrobe::kParts; ++p) {
            const PartShape& shape = kPartShapes[static_cast<std::size_t>(p)];
            Object* part = BuildPart(p, bodyRoot, "Parts" + std::to_string(p));
            const float scale = PartScale(body, shape);
            part->SetLocalPosition(PartPosition(body, shape, scale));
            part->SetLocalScale({scale, scale});
            w.parts[static_cast<std::size_t>(b)].push_back(part);
        }
    }

    Object* standAloneRoot = Object::Create("CharaPartsX", root);
    for (int p = 0; p < CharaWardrobe::kParts; ++p) {
        w.standAlone.push_back(BuildPart(p, standAloneRoot, "PartsX" + std::to_string(p)));
    }

    w.holder = Object::Create("CharaInternal", root);
}

}  // namespace

std::string CharaWardrobe::BodyTexture(int body) {
    return "art/chara/body_" + std::to_string(body);
}

std::string CharaWardrobe::EyeTexture(int eye) {
    return "art/chara/eye_" + std::to_string(eye);
}

std::string CharaWardrobe::PartTexture(int part, bool backLayer) {
    return "art/chara/part_" + std::to_string(part) + (backLayer ? "_b" : "");
}

bool CharaWardrobe::HasBackLayer(int part) {
    return std::find(kTwoLayerParts.begin(), kTwoLayerParts.end(), part) != kTwoLayerParts.end();
}

std::array<engine::Color, CharaWardrobe::kColors> CharaWardrobe::Palette() {
    // White first: it is everyone's first colour and shows the art as drawn.
    return {Rgb(0xffffff), Rgb(0xff595e), Rgb(0xff924c), Rgb(0xffca3a),
            Rgb(0xc5ca30), Rgb(0x8ac926), Rgb(0x2ec4b6), Rgb(0x4cc9f0),
            Rgb(0x1982c4), Rgb(0x4361ee), Rgb(0x6a4c93), Rgb(0xff70a6),
            Rgb(0xffd6a5), Rgb(0xa0522d), Rgb(0x8d99ae), Rgb(0x495057)};
}

std::array<engine::Color, 2> CharaWardrobe::LaneMarkColors() {
    // The labels under the result's balls, on the board's dark panel: a lane
    // not yet cleared is a dim slate that still reads, a cleared one the
    // bright gold of its ball.
    return {Rgb(0x8a90ab), Rgb(0xffc21a)};
}

engine::Object* CharaWardrobe::BuildTables(UiMng& ui) {
    Wardrobe& w = TheWardrobe();
    if (!w.root) {
        BuildWardrobe(w);
    }

    ui.CharaBodySp.clear();
    for (int b = 0; b < kBodies; ++b) {
        ui.CharaBodySp.push_back(Image(BodyTexture(b)));
    }
    ui.CharaEyeSp.clear();
    for (int e = 0; e < kEyes; ++e) {
        ui.CharaEyeSp.push_back(Image(EyeTexture(e)));
    }
    ui.CharaEye = w.eyes;
    ui.CharaParts0 = w.parts[0];
    ui.CharaParts1 = w.parts[1];
    ui.CharaParts2 = w.parts[2];
    ui.CharaParts3 = w.parts[3];
    ui.CharaParts4 = w.parts[4];
    ui.CharaParts5 = w.parts[5];
    ui.CharaPartsX = w.standAlone;
    ui.CharaInternal = w.holder;

    const auto palette = Palette();
    ui.Colors.assign(palette.begin(), palette.end());
    const auto marks = LaneMarkColors();
    ui.BallColors.assign(marks.begin(), marks.end());

    ui.CmnNums.clear();
    for (int d = 0; d < 10; ++d) {
        ui.CmnNums.push_back(Image("art/ui/num_" + std::to_string(d)));
    }
    return w.root.Get();
}

engine::Object* CharaWardrobe::BuildFigure(UiMng& ui, const std::string& name,
                                           engine::Object* parent, engine::Vec3 position,
                                           int sortingLayer, int order) {
    return BuildFigureAt(ui, std::max(UiMng::kFirstOtherFigure, ui.Charas.size()), name, parent,
                         position, sortingLayer, order);
}

engine::Object* CharaWardrobe::BuildFigureAt(UiMng& ui, std::size_t index, const std::string& name,
                                             engine::Object* parent, engine::Vec3 position,
                                             int sortingLayer, int order) {
    Object* figure = Object::Create(name, parent);
    figure->SetLocalPosition(position);
    engine::Sprite* body = AddSprite(figure, BodyTexture(0), order);
    body->sortingLayer = sortingLayer;

    if (ui.Charas.size() <= index) {
        ui.Charas.resize(index + 1);
    }
    if (ui.CharaBody.size() < ui.Charas.size()) {
        ui.CharaBody.resize(ui.Charas.size());
    }
    if (ui.Internals.size() < ui.Charas.size()) {
        ui.Internals.resize(ui.Charas.size());
    }
    if (engine::Object* previous = ui.Charas[index].Get(); previous != nullptr) {
        engine::Destroy(previous);
    }
    ui.Charas[index] = figure;
    ui.CharaBody[index] = body;
    ui.Internals[index].Reset();

    ui.DressFigure(index, UiMng::CharaLook::Stored());
    return figure;
}
