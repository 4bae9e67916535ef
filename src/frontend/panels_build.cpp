// The three panels of the title's frame, assembled in code the way the
// game's scene is authored: the dressing panel (contents[0]), the help
// (contents[2]) and the settings (contents[3]), each built hidden under the
// frame and laid out inside its inner area (kPanelWidth x kPanelHeight,
// centred on the frame). Positions are world units from the frame's centre.
//
// Art: assets/art/panel (see NOTES.md there). Texts are labels in the
// player's language; ModalMng sets them whenever a panel is prepared.
#include <string>
#include <vector>

#include "data/DataMng.h"
#include "frontend/CharaWardrobe.h"
#include "frontend/ModalMenu.h"
#include "frontend/ModalMng.h"
#include "frontend/SoundMng.h"
#include "frontend/UiMng.h"
#include "frontend/title_panels.h"
#include "platform/engine/label.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "platform/system/device.h"
#include "platform/system/log.h"

namespace frontend {

namespace {

using engine::Color;
using engine::Handle;
using engine::Object;
using engine::Vec2;
using engine::Vec3;

// Drawing order inside the panels (the frame draws at 100-109).
constexpr int kBackOrder = 111;
// Each layer leaves room for offsets: an item's lock draws at 126, over its picture at 120. The
// palette's unlock button counts down from the cover, so even its plate, at 131, lies above the
// ordinary texts.
constexpr int kButtonOrder = 114;
constexpr int kItemOrder = 120;
constexpr int kPressedOrder = 126;
constexpr int kTextOrder = 128;
constexpr int kCoverOrder = 134;
constexpr int kCoverTextOrder = 136;

// The dark ink of the art's outlines.
constexpr Color kInk{0.169f, 0.176f, 0.259f, 1.0f};
constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kAccent{0.114f, 0.310f, 0.659f, 1.0f};

// Dressing panel layout.
constexpr Vec3 kFigureAt{-1.45f, 2.45f, 0.0f};
constexpr float kFigureScale = 1.05f;
constexpr Vec3 kTreasureAt{1.15f, 2.7f, 0.0f};
constexpr float kTabY = 1.42f;
constexpr float kTabPitch = 1.9f;
constexpr float kItemsTop = 0.62f;
constexpr float kItemTile = 0.8f;  // tile.svg, world units
constexpr float kPaletteY = -2.48f;
constexpr float kPaletteRowPitch = 0.6f;
constexpr float kSwatchPitch = 0.64f;
constexpr Vec3 kUnlockAt{0.0f, -2.78f, -0.1f};

// A body's, eye's and part's picture on its tile.
constexpr float kBodyIconScale = 0.62f;
constexpr float kPartIconScale = 0.72f;

// Pitches are distances between button centres and are not multiplied by the scale, so a pitch has
// to exceed 0.8 times the scale or the tiles overlap. The eye tiles are 0.8 * 0.9 = 0.72 units
// high in rows 0.76 apart.
struct Grid {
    int columns;
    float pitchX;
    float pitchY;
    float scale;  // of the button (tile and icon together)
};
constexpr Grid kBodyGrid{3, 1.4f, 1.32f, 1.35f};
constexpr Grid kEyeGrid{5, 0.98f, 0.76f, 0.9f};
constexpr Grid kPartsGrid{4, 1.2f, 0.76f, 0.9f};

engine::Sprite* AddSprite(Object* object, const std::string& art, int order) {
    return engine::AddArtSprite(object, art, order);
}

Object* SpriteObject(const std::string& name, Object* parent, Vec3 position, const std::string& art,
                     int order) {
    return engine::CreateSpriteObject(name, parent, position, art, order);
}

engine::Label* AddLabel(Object* parent, const std::string& name, Vec3 position, int size, Vec2 box,
                        int order, Color color = kInk,
                        engine::TextAlign align = engine::TextAlign::MiddleCenter) {
    engine::Label* label = engine::CreateLabel(name, parent, position, size, box, order, color);
    label->alignment = align;
    return label;
}

engine::BoxArea* AddBox(Object* object, Vec2 size) {
    auto* area = object->AddComponent<engine::BoxArea>();
    area->size = size;
    return area;
}

// Every panel button presses and releases with the common click sounds.
ModalMenu* AddMenu(Object* button, Object* frame, std::vector<Handle<Object>> inst = {}) {
    // The entries of InstObj are told apart by position, so a missing object is passed as null and
    // the later ones keep their places. The sounds are taken over only if SoundMng exists already;
    // a button built before it has none.
    auto* menu = button->AddComponent<ModalMenu>();
    menu->ParentObj = frame;
    menu->InstObj = std::move(inst);
    if (SoundMng* sounds = SoundMng::mng.Get()) {
        menu->sound = {sounds->MouseDown, sounds->MouseUp};
    }
    return menu;
}

// A hidden holder: what is built under it wakes when it is shown, with its
// fields filled in.
Object* Hidden(const std::string& name, Object* parent, Vec3 position = {}) {
    // Switched off before anything is added under it. The panels stay that way when returned,
    // while the treasure and unlock buttons are switched on by their builders after the last field
    // is set.
    Object* object = Object::Create(name, parent);
    object->SetActive(false);
    object->SetLocalPosition(position);
    return object;
}

// Null while no DataMng is registered; the treasure button is then built with an empty entry in
// that place.
Object* ManagersObject() {
    DataMng* data = DataMng::mng.Get();
    return data != nullptr ? data->Owner() : nullptr;
}

Object* UiObject() {
    UiMng* ui = UiMng::mng.Get();
    return ui != nullptr ? ui->Owner() : nullptr;
}

// ---------------------------------------------------------------------------
// Dressing panel

// One item tile: the tile behind, the lock sign on top (hidden unless locked).
Object* ItemButton(const std::string& name, Object* parent, Vec3 position, float scale) {
    // The scale is put on the button itself, so the tile, the picture and the lock added under it
    // grow together: a body button at 1.35 shows its 0.8 tile 1.08 units wide.
    Object* button = Object::Create(name, parent);
    button->SetLocalPosition(position);
    button->SetLocalScale({scale, scale});
    SpriteObject("Tile", button, {}, "panel/tile", kButtonOrder);
    AddBox(button, {kItemTile, kItemTile});
    return button;
}

// Drawn at 126, above a part's front at 121. The item builders pass the lock as the last InstObj
// entry, after the picture where there is one.
Object* Lock(Object* button) {
    Object* lock = SpriteObject("Lock", button, {0.0f, 0.0f, 0.0f}, "panel/lock", kItemOrder + 6);
    return lock;
}

// Each row is centred by its own number of cells, so a short last row sits in the middle. With 3
// columns, a pitch of 1.4 and 5 items, index 3 is in row 1 with two cells and lands at x = -0.7,
// index 4 at 0.7. The index must be below the count.
Vec3 GridCell(const Grid& grid, int index, int count) {
    const int column = index % grid.columns;
    const int row = index / grid.columns;
    const int inRow = std::min(grid.columns, count - row * grid.columns);
    const float left = -0.5f * static_cast<float>(inRow - 1) * grid.pitchX;
    return {left + static_cast<float>(column) * grid.pitchX,
            kItemsTop - static_cast<float>(row) * grid.pitchY, 0.0f};
}

void BuildBodies(ModalMng& m, UiMng& ui, Object* tab, Object* frame) {
    // Body tiles are 1.08 units high, so starting at 0.62 their top edge would be at 1.16, above
    // the tabs' lower edge of 1.42 - 0.28 = 1.14. Starting 0.28 lower brings it to 0.88.
    const float top = kItemsTop - 0.28f;
    for (int n = 0; n < DataMng::BodyCnt; ++n) {
        Vec3 at = GridCell(kBodyGrid, n, DataMng::BodyCnt);
        at.y += top - kItemsTop;
        Object* button = ItemButton("Body" + std::to_string(n), tab, at, kBodyGrid.scale);
        auto* sprite = button->AddComponent<engine::Sprite>();
        // A button is made even when the table has no picture for it, so that Bodys[n] remains the
        // button of body n.
        if (static_cast<std::size_t>(n) < ui.CharaBodySp.size()) {
            sprite->image = ui.CharaBodySp[static_cast<std::size_t>(n)];
        }
        // The picture's sprite is on the button itself, where scaling the object would shrink the
        // tile and the lock as well. Dividing the pixels per unit by 0.62 draws only the picture
        // at 62 percent, and only in this sprite's copy of the image, not in the shared table.
        sprite->image.pixelsPerUnit /= kBodyIconScale;
        sprite->order = kItemOrder;
        Object* lock = Lock(button);
        AddMenu(button, frame, {UiObject(), lock});
        m.Bodys.emplace_back(button);
    }
}

void BuildEyes(ModalMng& m, UiMng& ui, Object* tab, Object* frame) {
    for (int n = 0; n < DataMng::EyeCnt; ++n) {
        Object* button = ItemButton("Eye" + std::to_string(n), tab,
                                    GridCell(kEyeGrid, n, DataMng::EyeCnt), kEyeGrid.scale);
        // The eye is an object of its own, which lets the button's menu receive it separately from
        // the lock; a body's picture has no such entry.
        Object* eye = Object::Create("Look", button);
        auto* sprite = eye->AddComponent<engine::Sprite>();
        if (static_cast<std::size_t>(n) < ui.CharaEyeSp.size()) {
            sprite->image = ui.CharaEyeSp[static_cast<std::size_t>(n)];
        }
        sprite->order = kItemOrder;
        Object* lock = Lock(button);
        AddMenu(button, frame, {UiObject(), eye, lock});
        m.Eyes.emplace_back(button);
    }
}

void BuildParts(ModalMng& m, UiMng& ui, Object* tab, Object* frame) {
    for (int n = 0; n < DataMng::PartsCnt; ++n) {
        Object* button = ItemButton("Parts" + std::to_string(n), tab,
                                    GridCell(kPartsGrid, n, DataMng::PartsCnt), kPartsGrid.scale);
        Object* part = nullptr;
        if (static_cast<std::size_t>(n) < ui.CharaPartsX.size() &&
            ui.CharaPartsX[static_cast<std::size_t>(n)]) {
            part = engine::Instantiate(*ui.CharaPartsX[static_cast<std::size_t>(n)], button);
            part->SetName("Look");
            // The clone comes with the placement and active state of its template, so all of these
            // are set again to centre it on the tile, fit it and make it show.
            part->SetLocalPosition({0.0f, 0.0f, 0.0f});
            part->SetLocalScale({kPartIconScale, kPartIconScale});
            part->SetActive(true);
            // The front over the tile, a back layer just behind the front.
            if (auto* front = part->GetComponent<engine::Sprite>()) {
                front->order = kItemOrder + 1;
            }
            if (Object* back = part->Child(0)) {
                if (auto* sprite = back->GetComponent<engine::Sprite>()) {
                    sprite->order = kItemOrder;
                }
            }
        } else {
            // An empty object stands in for the picture, so that the lock remains the third entry
            // and Parts[n] remains the button of part n.
            part = Object::Create("Look", button);
            engine::LogWarning("Failed: no stand-alone template for part " + std::to_string(n));
        }
        Object* lock = Lock(button);
        AddMenu(button, frame, {UiObject(), part, lock});
        m.Parts.emplace_back(button);
    }
}

// Reads the palette from UiMng's static table, which its Awake fills, so that must have run first.
// The palette hangs under the panel and not under a tab, and therefore belongs to all three tabs.
void BuildPalette(ModalMng& m, Object* panel, Object* frame) {
    Object* palette = Object::Create("Palette", panel);
    // Rounded up, so an odd count puts the extra colour in the first row: 15 colours make rows of
    // 8 and 7. An empty palette gives 0, but then the loop that divides by it does not run.
    const int perRow = static_cast<int>(UiMng::colors.size() + 1) / 2;
    for (std::size_t i = 0; i < UiMng::colors.size(); ++i) {
        const int row = static_cast<int>(i) / perRow;
        const int column = static_cast<int>(i) % perRow;
        // Both rows start from the same left edge, so their columns line up even when the second
        // is shorter. With 8 to a row, x runs from -2.24 to 2.24.
        const float x =
            (static_cast<float>(column) - 0.5f * static_cast<float>(perRow - 1)) * kSwatchPitch;
        Object* button = Object::Create("ColorBtn" + std::to_string(i), palette);
        button->SetLocalPosition({x, kPaletteY - static_cast<float>(row) * kPaletteRowPitch, 0.0f});
        // The button's own sprite is the mark of the chosen colour (and its
        // pressed look); the swatch below it carries the colour.
        AddSprite(button, "panel/swatch_mark", kItemOrder + 2)->SetEnabled(false);
        Object* swatch = SpriteObject("Swatch", button, {}, "panel/swatch", kItemOrder);
        swatch->GetComponent<engine::Sprite>()->color = UiMng::colors[i];
        // Slightly smaller than the pitches of 0.64 and 0.6, so that the touch areas of
        // neighbouring colours do not overlap.
        AddBox(button, {0.58f, 0.58f});
        AddMenu(button, frame, {UiObject()});
        m.Colors.emplace_back(button);
    }
}

void BuildUnlock(ModalMng& m, Object* panel, Object* frame) {
    // Over the palette while it is locked: the button takes every touch
    // meant for the colours, its cover every touch meant for it while the
    // stones do not suffice.
    Object* unlock = Hidden("ColorUnlockBtn", panel, kUnlockAt);
    // Order 133 lies over the plate at 131 and the texts at 132, and under the cover at 134. When
    // enabled, this sprite hides the normal look without reaching over the cover.
    AddSprite(unlock, "panel/unlock_pressed", kCoverOrder - 1)->SetEnabled(false);
    SpriteObject("Plate", unlock, {}, "panel/unlock_plate", kCoverOrder - 3);
    AddBox(unlock, {5.6f, 1.3f});
    m.UnlockText =
        AddLabel(unlock, "UnlockText", {0.3f, 0.22f, 0.0f}, 30, {440.0f, 40.0f}, kCoverOrder - 2);
    m.UnlockTextSp = {"カラーパレットを解放する", "Unlock the colour palette"};
    SpriteObject("Stone", unlock, {-0.25f, -0.26f, 0.0f}, "play/stone", kCoverOrder - 2);
    // The price on the button and the one in the cover's text come from the same table entry, so
    // they agree. Both are read while building; a later change of the entry would not show.
    AddLabel(unlock, "Price", {0.2f, -0.26f, 0.0f}, 34, {120.0f, 44.0f}, kCoverOrder - 2)->text =
        std::to_string(DataMng::Price[3]);

    Object* cover = Object::Create("ColorUnlockCover", unlock);
    cover->SetLocalPosition({0.0f, 0.0f, -0.05f});
    AddSprite(cover, "panel/unlock_cover", kCoverOrder);
    // A little taller than the button's own area of 1.3 and set forward in z, so that no strip of
    // the button remains uncovered.
    AddBox(cover, {5.6f, 1.36f});
    SpriteObject("Lock", cover, {-2.3f, 0.0f, 0.0f}, "panel/lock", kCoverTextOrder);
    engine::Label* coverText = AddLabel(cover, "CoverText", {0.25f, 0.0f, 0.0f}, 28,
                                        {460.0f, 90.0f}, kCoverTextOrder, kWhite);
    const std::string price = std::to_string(DataMng::Price[3]);
    // CharaTexts, CharaTextJp and CharaTextEn are parallel lists. Every label needs one entry in
    // each, added together, or all later labels would get the text of another.
    m.CharaTexts.emplace_back(coverText);
    m.CharaTextJp.emplace_back("カラーパレットの解放には\n石が" + price + "個必要です");
    m.CharaTextEn.emplace_back("Collect " + price + " stones\nto unlock the colour palette");

    AddMenu(unlock, frame, {cover});
    m.UnlockBtn = unlock;
    // Last, after the menu has its cover entry and the panel manager knows the button.
    unlock->SetActive(true);
}

// Without a UiMng the panel is returned empty and hidden, and the other panels are still built.
// The tables it reads, such as body pictures and part templates, must be filled before this runs.
Object* BuildDressing(ModalMng& m, Object* frame) {
    UiMng* ui = UiMng::mng.Get();
    Object* panel = Hidden("CharaModal", frame);
    if (ui == nullptr) {
        engine::LogError("Failed: the dressing panel needs the common objects built first");
        return panel;
    }

    // The figure on its stage, wearing the current choice.
    SpriteObject("FigureStage", panel, {kFigureAt.x, kFigureAt.y - 0.47f, 0.0f},
                 "panel/figure_stage", kBackOrder);
    Object* figure = CharaWardrobe::BuildFigureAt(*ui, UiMng::kPanelFigure, "ModalChara", panel,
                                                  kFigureAt, 0, kItemOrder);
    // The scale and ModalOb are set before DressFigure, which copies ModalOb's scale to the new
    // holder. In the other order the eyes and part would be made for the wrong size.
    figure->SetLocalScale({kFigureScale, kFigureScale});
    ui->ModalOb = figure;
    m.PanelFigure = figure;
    // Dressed here on its own because a CharaEdit that ran before this figure existed cannot have
    // included it.
    ui->DressFigure(UiMng::kPanelFigure, UiMng::CharaLook::Stored());

    // The treasure boxes' entry.
    Object* treasure = Hidden("TreasureBtn", panel, kTreasureAt);
    SpriteObject("Plate", treasure, {}, "panel/treasure_btn", kButtonOrder);
    AddBox(treasure, {2.2f, 1.3f});
    engine::Label* treasureText =
        AddLabel(treasure, "TreasureText", {0.0f, -0.8f, 0.0f}, 26, {260.0f, 34.0f}, kTextOrder);
    m.CharaTexts.emplace_back(treasureText);
    m.CharaTextJp.emplace_back("宝箱をあける");
    m.CharaTextEn.emplace_back("Treasure boxes");
    // The template is built under the frame, not under this panel, and goes in as the first entry;
    // the object that carries DataMng is the second.
    AddMenu(treasure, frame, {BuildTreasureTemplate(frame), ManagersObject()});
    m.TreasureBtn = treasure;
    treasure->SetActive(true);

    // The tabs and what they show.
    const char* tabJp[] = {"からだ", "め", "パーツ"};
    const char* tabEn[] = {"Body", "Eyes", "Parts"};
    for (int i = 0; i < 3; ++i) {
        // A tab and the holder it stands for share one index in SlctBtns and SlctObjs. The three
        // tabs sit at x = -1.9, 0 and 1.9, and at a width of 1.7 their touch areas leave 0.2
        // between them.
        Object* tab = Object::Create("SlctBtn" + std::to_string(i), panel);
        tab->SetLocalPosition({(static_cast<float>(i) - 1.0f) * kTabPitch, kTabY, 0.0f});
        AddSprite(tab, "panel/tab_on", kButtonOrder + 1)->SetEnabled(false);
        SpriteObject("Base", tab, {}, "panel/tab", kButtonOrder);
        AddBox(tab, {1.7f, 0.56f});
        engine::Label* text =
            AddLabel(tab, "Text", {0.0f, 0.03f, 0.0f}, 28, {160.0f, 40.0f}, kTextOrder);
        m.CharaTexts.emplace_back(text);
        m.CharaTextJp.emplace_back(tabJp[i]);
        m.CharaTextEn.emplace_back(tabEn[i]);
        AddMenu(tab, frame);
        m.SlctBtns.emplace_back(tab);
        m.SlctObjs.emplace_back(Hidden("SlctObj" + std::to_string(i), panel));
    }
    // Needs the loop above to have made all three holders. The order body, eyes, parts matches the
    // tab texts and the item kinds of TreasureMng.
    BuildBodies(m, *ui, m.SlctObjs[0].Get(), frame);
    BuildEyes(m, *ui, m.SlctObjs[1].Get(), frame);
    BuildParts(m, *ui, m.SlctObjs[2].Get(), frame);

    BuildPalette(m, panel, frame);
    BuildUnlock(m, panel, frame);
    return panel;
}

// ---------------------------------------------------------------------------
// Help panel

constexpr Vec3 kHelpArtAt{0.0f, 1.35f, 0.0f};
constexpr float kHelpArtScale = 0.55f;  // the play art inside the pictures

// The art name also serves as the object's name. A flip is done with a negative x scale, which
// mirrors the whole object and anything put under it.
Object* HelpSprite(Object* parent, const std::string& art, Vec3 at, float scale = kHelpArtScale,
                   int order = kItemOrder, bool flip = false) {
    Object* object = SpriteObject(art, parent, at, art, order);
    object->SetLocalScale({flip ? -scale : scale, scale});
    return object;
}

// A staircase of steps for the pictures: columns and rows from the
// picture's centre, 0.55 units a column and 0.22 a row.
void HelpSteps(Object* picture, const std::vector<std::pair<int, int>>& steps, float x0, float y0) {
    // A higher row gets a lower order, so each step is drawn over the one above it: row -4 is at
    // 124, row 4 at 116. The running index adds 0.001 to z for each step, which keeps their depths
    // apart.
    int i = 0;
    for (const auto& [column, row] : steps) {
        HelpSprite(picture, "play/step",
                   {x0 + static_cast<float>(column) * 0.55f, y0 + static_cast<float>(row) * 0.22f,
                    0.001f * static_cast<float>(i++)},
                   kHelpArtScale, kItemOrder - (row));
    }
}

// Everything in a picture is placed from the picture's centre, 1.35 above the frame's. The sky at
// order 111 stays behind even the highest steps at 116.
Object* HelpPicture(Object* page) {
    Object* picture = Object::Create("Picture", page);
    picture->SetLocalPosition(kHelpArtAt);
    SpriteObject("Sky", picture, {}, "panel/help_sky", kBackOrder);
    return picture;
}

// Wears body 0 and eye 0 whatever the player has chosen. At 140 and 141 it draws over the steps,
// which reach 124, and over the signs at 135 and 136.
void HelpClimber(Object* picture, Vec3 at) {
    HelpSprite(picture, "chara/body_0", at, 0.55f, kItemOrder + 20);
    HelpSprite(picture, "chara/eye_0", {at.x, at.y - 0.04f, at.z}, 0.55f, kItemOrder + 21);
}

void BuildHelpPage0(Object* page) {
    Object* picture = HelpPicture(page);
    // Up and to the right, a turn, then up to the left.
    HelpSteps(picture, {{0, -4}, {1, -2}, {2, 0}, {1, 2}, {0, 4}}, -1.4f, -0.1f);
    // Stands on the step at column 2, row 0, where the staircase turns: x is -1.4 + 1.1 = -0.3,
    // and 0.3 above the step's centre puts the figure on top of it.
    HelpClimber(picture, {-1.4f + 0.55f * 2.0f, -0.1f + 0.3f, 0.0f});
    HelpSprite(picture, "play/start_prompt", {1.35f, -0.25f, 0.0f}, 0.75f, kItemOrder + 22);
}

void BuildHelpPage1(Object* page) {
    Object* picture = HelpPicture(page);
    // A fork: the easy lane goes on to the left, the normal one turns right.
    HelpSteps(picture, {{0, -4}, {1, -2}, {2, 0}}, -1.2f, -0.3f);
    // All three staircases use the same origin, so both arms continue from the step at column 2,
    // row 0. Changing the origin in one call would break the fork apart.
    HelpSteps(picture, {{1, 2}, {0, 4}}, -1.2f, -0.3f);
    HelpSteps(picture, {{3, 2}, {4, 4}}, -1.2f, -0.3f);
    HelpClimber(picture, {-1.2f + 0.55f * 2.0f, -0.3f + 0.3f, 0.0f});
    HelpSprite(picture, "play/sign", {-1.2f + 0.55f * 0.0f - 0.05f, 0.95f, 0.0f}, 0.7f,
               kItemOrder + 15, true);
    // The lettering is a separate sprite one order above the board, so that mirroring the left
    // board does not mirror the word on it.
    HelpSprite(picture, "play/sign_easy", {-1.25f, 1.07f, 0.0f}, 0.7f, kItemOrder + 16);
    HelpSprite(picture, "play/sign", {-1.2f + 0.55f * 4.0f + 0.05f, 0.95f, 0.0f}, 0.7f,
               kItemOrder + 15);
    HelpSprite(picture, "play/sign_normal", {1.0f, 1.07f, 0.0f}, 0.7f, kItemOrder + 16);
}

void BuildHelpPage2(Object* page) {
    Object* picture = HelpPicture(page);
    HelpSteps(picture, {{0, -3}, {1, -1}, {2, 1}}, -1.85f, -0.2f);
    HelpSprite(picture, "play/stone", {-1.85f + 0.55f * 2.0f, 0.22f, 0.0f}, 0.9f, kItemOrder + 10);
    // On the middle step at column 1, row -1, one step below the stone: x is -1.3 and y is -0.42 +
    // 0.3 = -0.12.
    HelpClimber(picture, {-1.85f + 0.55f, -0.2f - 0.22f + 0.3f, 0.0f});
    // What the stones buy: stages, treasure boxes and the palette.
    HelpSprite(picture, "panel/lock", {0.55f, 0.55f, 0.0f}, 1.0f, kItemOrder + 10);
    HelpSprite(picture, "panel/treasure_btn", {1.6f, 0.5f, 0.0f}, 0.5f, kItemOrder + 10);
    HelpSprite(picture, "panel/palette_icon", {1.05f, -0.55f, 0.0f}, 1.0f, kItemOrder + 10);
    HelpSprite(picture, "play/stone", {0.0f, -0.05f, 0.0f}, 1.3f, kItemOrder + 10);
}

Object* BuildHelp(ModalMng& m, Object* frame) {
    Object* panel = Hidden("HelpModal", frame);
    m.HelpTitle =
        AddLabel(panel, "HelpTitle", {0.0f, 3.22f, 0.0f}, 44, {400.0f, 56.0f}, kTextOrder, kInk);
    m.HelpTitleSp = {"あそびかた", "How to play"};

    // In each of these pairs the Japanese text comes first and the English second, as in the title
    // pair above. The texts are kept apart from the labels, which are created blank in the loop
    // below.
    m.HelpText0Sp = {
        "音楽に合わせて、キャラクターが\n1拍ごとに階段を1段のぼります。\n"
        "画面をタップすると、次の拍で\nのぼる向きが変わります。",
        "The climber goes up one step\non every beat of the music.\n"
        "Tap the screen, and it turns\nat the next beat."};
    m.HelpText1Sp = {
        "分かれ道では看板がコースを示します。\nEasy・Normal・Hardの3コース。\n"
        "向きを変えれば難しいコースへ。\n曲の最後までのぼればクリア！",
        "At a fork, the signs show the lanes:\nEasy, Normal and Hard.\n"
        "Turn there to take a harder one.\nClimb to the end of the music!"};
    m.HelpText2Sp = {
        "階段の石を拾って集めよう。\n難しいコースほど石が見つかります。\n"
        "石でステージの解放、宝箱、\nカラーパレットが手に入ります。",
        "Pick up the stones on the steps:\nharder lanes hold more of them.\n"
        "Stones unlock stages, open\ntreasure boxes and the palette."};

    // The position in this table is the page number, shared by HelpContents and HelpText. A
    // further page needs an entry here, a new loop bound, a new total in the page number text and
    // a text pair of its own.
    void (*pages[])(Object*) = {BuildHelpPage0, BuildHelpPage1, BuildHelpPage2};
    for (int i = 0; i < 3; ++i) {
        Object* page = Object::Create("HelpPage" + std::to_string(i), panel);
        pages[i](page);
        m.HelpText.emplace_back(AddLabel(page, "HelpText", {0.0f, -1.05f, 0.0f}, 28,
                                         {540.0f, 180.0f}, kTextOrder, kInk));
        AddLabel(page, "PageNo", {0.0f, -2.95f, 0.0f}, 30, {120.0f, 40.0f}, kTextOrder, kAccent)
            ->text = std::to_string(i + 1) + " / 3";
        m.HelpContents.emplace_back(page);
    }

    Object* next = Object::Create("NextBtn", panel);
    next->SetLocalPosition({2.15f, -2.95f, 0.0f});
    AddSprite(next, "panel/btn_next", kButtonOrder);
    next->AddComponent<engine::CircleArea>()->radius = 0.46f;
    AddMenu(next, frame);
    Object* prev = Object::Create("PrevBtn", panel);
    prev->SetLocalPosition({-2.15f, -2.95f, 0.0f});
    // The same arrow as the next button, mirrored in the sprite alone; the object's scale and its
    // round touch area are unaffected.
    AddSprite(prev, "panel/btn_next", kButtonOrder)->flipX = true;
    prev->AddComponent<engine::CircleArea>()->radius = 0.46f;
    AddMenu(prev, frame);
    // Entry 0 goes forward and entry 1 goes back.
    m.HelpPageBtns = {next, prev};
    return panel;
}

// ---------------------------------------------------------------------------
// Settings panel

constexpr float kFullRow = 5.2f;
// Two half rows centred at -1.33 and 1.33 reach from 0.06 to 2.6 on either side. Their outer edges
// meet those of a full row, 5.2 / 2 = 2.6, with a gap of 0.12 between them. A change to one of
// these widths calls for the others to follow.
constexpr float kHalfRow = 2.54f;
constexpr float kRowHeight = 0.74f;
constexpr float kHalfX = 1.33f;

// A settings button: its plate, the pressed look (InstObj[0]) over it and
// its text, registered with the panel's texts.
struct Row {
    Object* button;
    Object* pressed;
    engine::Label* text;
};

// Builds the look and the touch area but no menu: the caller adds that, with the returned pressed
// object as its first entry. Of textAt only x is used; the height of the text is fixed.
Row SettingRow(ModalMng& m, Object* group, const std::string& name, Vec3 at, bool full,
               const std::string& jp, const std::string& en, Vec3 textAt = {},
               engine::TextAlign align = engine::TextAlign::MiddleCenter) {
    Object* button = Object::Create(name, group);
    button->SetLocalPosition(at);
    const std::string plate = full ? "panel/row_full" : "panel/row_half";
    SpriteObject("Plate", button, {}, plate, kButtonOrder);
    // At 126 the pressed plate covers the normal one at 114 but stays below the text at 128, so
    // the caption can still be read during a press.
    Object* pressed = SpriteObject("Pressed", button, {}, plate + "_pressed", kPressedOrder);
    pressed->GetComponent<engine::Sprite>()->SetEnabled(false);
    AddBox(button, {full ? kFullRow : kHalfRow, kRowHeight});
    // Leaves 20 at each side: a full row gives 480, a half row 214.
    const float width = (full ? kFullRow : kHalfRow) * 100.0f - 40.0f;
    engine::Label* text = AddLabel(button, "Text", {textAt.x, 0.03f, 0.0f}, 28, {width, 40.0f},
                                   kTextOrder, kInk, align);
    // An empty Japanese text leaves the label out of the three parallel lists, and the caller has
    // to look after it, as is done for the transfer button.
    if (!jp.empty()) {
        m.Texts.emplace_back(text);
        m.TextJp.push_back(jp);
        m.TextEn.push_back(en);
    }
    return {button, pressed, text};
}

// A switch row: a box with the mark (InstObj[1]) that shows while it is on.
Row SwitchRow(ModalMng& m, Object* group, const std::string& name, Vec3 at, const std::string& jp,
              const std::string& en, Object* frame) {
    Row row = SettingRow(m, group, name, at, false, jp, en, {0.3f, 0.0f, 0.0f});
    row.text->Owner()->SetLocalPosition({0.3f, 0.03f, 0.0f});
    // The mark lies exactly on the box, one order higher, so showing or hiding it is enough to
    // change the switch.
    SpriteObject("Box", row.button, {-0.85f, 0.03f, 0.0f}, "panel/check_box", kItemOrder);
    Object* mark =
        SpriteObject("Mark", row.button, {-0.85f, 0.03f, 0.0f}, "panel/check_mark", kItemOrder + 1);
    SoundMng* sounds = SoundMng::mng.Get();
    // The sound manager's object is the third entry, or null when there is none; the pressed look
    // and the mark keep their places either way.
    AddMenu(row.button, frame, {row.pressed, mark, sounds != nullptr ? sounds->Owner() : nullptr});
    return row;
}

Object* BuildSettings(ModalMng& m, Object* frame) {
    Object* panel = Hidden("SettingModal", frame);
    m.TopLogo = AddLabel(panel, "TopLogo", {0.0f, 3.22f, 0.0f}, 44, {400.0f, 56.0f}, kTextOrder);
    m.LogoSp = {"設定", "Settings"};

    // All rows hang under this one object, so they can be shown or hidden together, while the
    // title and the version line stay directly on the panel.
    Object* group = Object::Create("SettingButtons", panel);
    m.SettingMidButtons.emplace_back(group);

    Row bgm = SwitchRow(m, group, "SettingBGM", {-kHalfX, 2.2f, 0.0f}, "音楽", "Music", frame);
    Row se = SwitchRow(m, group, "SettingSound", {kHalfX, 2.2f, 0.0f}, "効果音", "Sound", frame);
    // Music is entry 0 and sound effects entry 1.
    m.SettingBtns = {bgm.button, se.button};

    Row lang = SettingRow(m, group, "SettingLang", {0.0f, 1.2f, 0.0f}, true,
                          "言語：日本語 → English", "Language: English → 日本語");
    AddMenu(lang.button, frame, {lang.pressed});

    Row name = SettingRow(m, group, "SettingName", {0.0f, 0.2f, 0.0f}, true, "ランキングの名前",
                          "Name on the boards", {}, engine::TextAlign::MiddleLeft);
    // Shares the row with the caption: both boxes are 480 wide, the caption aligned left and the
    // name right. The name is the same in either language, so it is kept in its own field and not
    // in the text lists.
    m.PlayerNameText = AddLabel(name.button, "PlayerName", {0.0f, 0.03f, 0.0f}, 28,
                                {kFullRow * 100.0f - 40.0f, 40.0f}, kTextOrder, kAccent,
                                engine::TextAlign::MiddleRight);
    AddMenu(name.button, frame, {name.pressed});

    Row review = SettingRow(m, group, "SettingReview", {-kHalfX, -0.8f, 0.0f}, false,
                            "レビューを書く", "Write a review");
    AddMenu(review.button, frame, {review.pressed});
    Row support = SettingRow(m, group, "SettingSupport", {kHalfX, -0.8f, 0.0f}, false,
                             "お問い合わせ", "Contact us");
    AddMenu(support.button, frame, {support.pressed});

    Row partner =
        SettingRow(m, group, "Ovitt", {-kHalfX, -1.8f, 0.0f}, false, "提携サイト", "Partner site");
    AddMenu(partner.button, frame, {partner.pressed});
    // Empty texts keep this label out of the general lists; it has its own field and text pair
    // instead, set just below.
    Row transfer = SettingRow(m, group, "SettingTransfer", {kHalfX, -1.8f, 0.0f}, false, "", "");
    m.TransferBtnText = transfer.text;
    m.TransferBtnSp = {"データ引き継ぎ", "Transfer data"};
    // The transfer screen comes with its own subsystem; until then the
    // button's hook is all there is.
    AddMenu(transfer.button, frame, {transfer.pressed, nullptr});

    engine::Label* version =
        AddLabel(panel, "Version", {0.0f, -2.95f, 0.0f}, 24, {500.0f, 34.0f}, kTextOrder, kAccent);
    // The version differs only in the word before it, so it goes through the same lists as the
    // captions. The number is read once, while building.
    m.Texts.emplace_back(version);
    m.TextJp.push_back("バージョン " + engine::Device::ApplicationVersion());
    m.TextEn.push_back("Version " + engine::Device::ApplicationVersion());
    return panel;
}

}  // namespace

// UiMng, DataMng and SoundMng should exist by now, since the builders take their tables, objects
// and sounds from them. Without a frame the result is returned as it was created, after an error
// line. Entry 1 of the contents is not filled here.
PanelsBuilt BuildPanels(engine::Object* startScene, engine::Object* modalObj) {
    (void)startScene;
    PanelsBuilt built;
    if (modalObj == nullptr) {
        engine::LogError("Failed: the panels need the panel frame");
        return built;
    }
    // Added before the builders run, because they write their buttons, labels and texts straight
    // into its fields.
    ModalMng* m = modalObj->AddComponent<ModalMng>();
    built.mng = m;
    built.contents[0] = BuildDressing(*m, modalObj);
    built.contents[2] = BuildHelp(*m, modalObj);
    built.contents[3] = BuildSettings(*m, modalObj);
    return built;
}

}  // namespace frontend
