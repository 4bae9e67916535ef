#include "frontend/CoverScreen.h"

#include <algorithm>
#include <string>

#include "frontend/LoadMng.h"
#include "frontend/SoundMng.h"
#include "frontend/UiMng.h"
#include "platform/engine/canvas.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/sprite.h"
#include "platform/system/screen.h"

namespace frontend {

namespace {

using engine::Object;

// The sheet's picture (art/cover/sheet.svg) in canvas pixels.
constexpr float kSheetWidth = 64.0f;
constexpr float kSheetHeight = 960.0f;
// A little more than the screen, so no edge pixel stays uncovered after the
// drawing's rounding.
constexpr float kSheetMargin = 1.04f;
// In front of every touch area and drawing of the world, behind the camera.
constexpr float kCoverDepth = -9.5f;

// Keeps the cover's contents whole and the sheet over the whole screen at
// any aspect the window is resized to: the layer is 640 x 960 canvas pixels
// at the design's aspect, grows in height on taller screens and, on screens
// wider than the design, matches the height instead so that the name and the
// badge stay on screen; the sheet is stretched over what the layer shows.
class CoverSheetFit : public engine::Component {
  public:
    engine::Handle<engine::Canvas> canvas;

    void Update() override { Fit(); }
    void Fit() {
        const float w = static_cast<float>(std::max(engine::Screen::Width(), 1));
        const float h = static_cast<float>(std::max(engine::Screen::Height(), 1));
        const float designW = static_cast<float>(UiMng::targetWidth);
        const float designH = kSheetHeight;
        const bool wide = w / h > designW / designH;
        if (engine::Canvas* layer = canvas.Get()) {
            layer->matchWidthOrHeight = wide ? 1.0f : 0.0f;
        }
        const float width = wide ? designH * w / h : designW;
        const float height = wide ? designH : designW * h / w;
        Owner()->SetLocalScale(
            {width / kSheetWidth * kSheetMargin, height / kSheetHeight * kSheetMargin});
    }
};

Object* SpriteObject(const std::string& name, Object* parent, engine::Vec3 position,
                     const std::string& art, int order) {
    Object* object = engine::CreateSpriteObject(name, parent, position, art, order);
    object->GetComponent<engine::Sprite>()->sortingLayer = CoverScreen::kSortingLayer;
    return object;
}

}  // namespace

void CoverScreen::Build() {
    Object* root = MakeRoot("Cover");
    root->SetLocalPosition({0.0f, 0.0f, kCoverDepth});
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingLayer = kSortingLayer;

    Object* sheet = SpriteObject("CoverSheet", root, {0, 0, 0}, "cover/sheet", kSheetOrder);
    auto* fit = sheet->AddComponent<CoverSheetFit>();
    fit->canvas = canvas;
    fit->Fit();
    SpriteObject("CoverLogo", root, {0, 140, 0}, "cover/logo", kLogoOrder);
    Object* loading = SpriteObject("Loading", root, {0, -260, 0}, "cover/loading", kLoadingOrder);
    loading->SetActive(false);

    auto* load = root->AddComponent<LoadMng>();
    load->uiMng = UiMng::mng;
    load->soundMng = SoundMng::mng;
    load->Loading = loading;
    switch_ = load;
}

LoadMng* CoverScreen::Switch() const {
    return switch_.Get();
}

}  // namespace frontend
