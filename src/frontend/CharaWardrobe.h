// The character's wardrobe, authored in code: the body, eye and part sprites,
// the per-body eye and part templates with their placements, the stand-alone
// parts of the treasure panel, the empty holder, the palette and the two lane
// mark colours, all put onto a UiMng. Also the one place that builds a figure
// (an object that wears the player's choice), for the climber and any other
// screen that shows the character.
//
// Art (assets/art/chara, drawn at 100 pixels per world unit):
//   body_N    N = 0..5, about 100 x 100 px, drawn white and light grey so that
//             the body colour tints it (a tint multiplies: the dark outline
//             stays dark, the white becomes the colour)
//   eye_N     N = 0..19, one pair of eyes, placed by the body's eye template
//   part_N    N = 0..15, the front of a part, placed on top of the head by the
//             body's part template
//   part_N_b  the back layer of a part that wraps round the head (bow ribbons,
//             a wizard hat's far brim, a headphone band): the part template's
//             first child, drawn behind the body and tinted with the part.
// Templates live under the inactive root "CharaTemplates", so they never draw
// and their clones come out active.
#pragma once

#include <array>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/system/math.h"

class UiMng;

class CharaWardrobe {
  public:
    static constexpr int kBodies = 6;
    static constexpr int kEyes = 20;
    static constexpr int kParts = 16;
    static constexpr int kColors = 16;
    static constexpr const char* kTemplateRoot = "CharaTemplates";
    // The parts that have a back layer (part_N_b).
    static constexpr std::array<int, 3> kTwoLayerParts = {1, 7, 12};

    // Asset names: "art/chara/body_3", ...
    static std::string BodyTexture(int body);
    static std::string EyeTexture(int eye);
    static std::string PartTexture(int part, bool backLayer = false);
    static bool HasBackLayer(int part);

    // Builds the templates (once per scene: a second call reuses them) and
    // fills the UiMng's tables: CharaBodySp, CharaEye, CharaEyeSp,
    // CharaParts0 ... CharaParts5, CharaPartsX, CharaInternal, Colors,
    // BallColors and the digit images CmnNums. Returns the templates' root.
    static engine::Object* BuildTables(UiMng& ui);

    // One figure: an object named `name` under `parent` (null: a root) at the
    // local position `position`, carrying the body sprite at sorting layer
    // `sortingLayer` and order `order`; the eyes and part draw just above
    // and below that order (UiMng::kEyeOrder ...). The figure joins the UiMng's
    // figure list after the title and panel figures, and is dressed at once
    // from the stored selection. Returns the figure's object.
    static engine::Object* BuildFigure(UiMng& ui, const std::string& name, engine::Object* parent,
                                       engine::Vec3 position, int sortingLayer = 0, int order = 10);
    // The same at a given figure index (0 the title button's, 1 the dressing
    // panel's), replacing what was there.
    static engine::Object* BuildFigureAt(UiMng& ui, std::size_t index, const std::string& name,
                                         engine::Object* parent, engine::Vec3 position,
                                         int sortingLayer = 0, int order = 10);

    // The palette and the lane marks, as put on the UiMng.
    static std::array<engine::Color, kColors> Palette();
    static std::array<engine::Color, 2> LaneMarkColors();
};
