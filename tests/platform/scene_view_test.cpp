/*
 * Checks the path from world units to the screen: how the camera picks its visible height, how it
 * converts points both ways, how a canvas scales its reference pixels, and in which order the
 * scene hands its items to the renderer. The numbers rest on a design width of 640 pixels at 100
 * pixels per world unit. Tests that need a scene set the screen size or place their objects first,
 * then read the camera or the draw list of the last Step().
 */
#include <gtest/gtest.h>

#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/draw_list.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/headless/headless_host.h"
#include "platform/quiet_host.h"
#include "platform/system/screen.h"

using engine::Camera;
using engine::HeadlessHost;
using engine::Object;
using engine::Vec2;

namespace {

TEST(SceneView, CameraFitsTheDesignWidth) {
    struct Case {
        int w, h;
        // Zero, which is what a row without a third value gets, stands for the 0.005 filled in by
        // the loop. For 1080 x 1920 the sum is 640 / 1080 * 1920 = 1137.8, rounded to 1138, so
        // 11.38 units high and 5.69 for half.
        float halfHeight;
    };
    // 640 / w * h rounded (halves to even), / 100, / 2.
    const Case cases[] = {
        {1080, 1920, 5.69f}, {1080, 2160, 6.4f},   {540, 960, 5.69f}, {640, 960, 4.8f},
        {768, 1024, 4.265f}, {1080, 2340, 6.935f}, {1280, 2},  // 640/1280*2 = 1 exactly: 0.005
    };
    for (const Case& c : cases) {
        const float expected = c.halfHeight == 0.0f ? 0.005f : c.halfHeight;
        EXPECT_NEAR(Camera::FitHalfHeight(c.w, c.h), expected, 1e-6f) << c.w << "x" << c.h;
    }
    // Exactly half a pixel rounds to the even neighbour: 640/1280*5 = 2.5 -> 2.
    EXPECT_NEAR(Camera::FitHalfHeight(1280, 5), 0.01f, 1e-6f);
    // The two ties are needed together: rounding halves up would turn 2.5 into 3 and fail the
    // first, while cutting off the fraction would turn 3.5 into 3 and fail this one.
    EXPECT_NEAR(Camera::FitHalfHeight(1280, 7), 0.02f, 1e-6f);  // 3.5 -> 4
}

TEST(SceneView, ScreenAndWorldConvertBothWays) {
    HeadlessHost host(Quiet());
    host.SetScreenSize(1080, 1920);
    Camera* camera = Camera::Main();
    ASSERT_NE(camera, nullptr);
    // The width follows from the rounded height, 5.69 * 1080 / 1920 = 3.2006, so it misses 3.2
    // slightly and needs the wider tolerance.
    EXPECT_NEAR(camera->HalfWidth(), 3.2f, 1e-3f);
    const Vec2 centre = camera->ScreenToWorld(Vec2{540, 960});
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
    // Screen y grows downwards and world y upwards, so pixel row 0 maps to the positive half
    // height.
    const Vec2 topLeft = camera->ScreenToWorld(Vec2{0, 0});
    EXPECT_NEAR(topLeft.x, -camera->HalfWidth(), 1e-4f);
    EXPECT_NEAR(topLeft.y, 5.69f, 1e-4f);
    const Vec2 back = camera->WorldToScreen({1.25f, -2.5f});
    const Vec2 again = camera->ScreenToWorld(back);
    EXPECT_NEAR(again.x, 1.25f, 1e-4f);
    EXPECT_NEAR(again.y, -2.5f, 1e-4f);
    // The camera's own position shifts the view.
    camera->Owner()->SetLocalPosition({1, 2, -10});
    // The middle of the screen shows whatever lies at the camera's own x and y.
    const Vec2 moved = camera->ScreenToWorld(Vec2{540, 960});
    EXPECT_NEAR(moved.x, 1.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 2.0f, 1e-5f);
    // An explicit size stops fitting.
    camera->SetOrthographicSize(3.0f);
    EXPECT_FLOAT_EQ(camera->HalfHeight(), 3.0f);
}

TEST(SceneView, CanvasMapsReferencePixelsOntoTheScreen) {
    HeadlessHost host(Quiet());
    host.SetScreenSize(1080, 1920);
    Object* layer = Object::Create("Canvas");
    auto* canvas = layer->AddComponent<engine::Canvas>();
    EXPECT_NEAR(canvas->ScaleFactor(), 1080.0f / 640.0f, 1e-5f);
    Object* corner = Object::Create("Corner", layer);
    corner->SetLocalPosition({320, 0, 0});  // right edge of a 640-wide layer
    host.Step();
    // 320 reference pixels * 1.6875 = 540 screen pixels right of the centre at 540, which is the
    // right edge at 1080. The local y of 0 stays at mid-height, 960.
    const Vec2 screen = Camera::Main()->WorldToScreen(corner->Position().XY());
    EXPECT_NEAR(screen.x, 1080.0f, 0.5f);
    EXPECT_NEAR(screen.y, 960.0f, 0.5f);
    // Moves the match from width to height, so the factor becomes 1920 / 960 = 2 instead of 1080 /
    // 640.
    canvas->matchWidthOrHeight = 1.0f;
    EXPECT_NEAR(canvas->ScaleFactor(), 2.0f, 1e-5f);
}

TEST(SceneView, DrawListIsInDepthOrder) {
    HeadlessHost host(Quiet());
    // The sprites share x and y, so only layer, order, z and creation order can decide the
    // sequence.
    auto sprite = [](const char* name, float z, int order, int layer = 0) {
        Object* o = Object::Create(name);
        o->SetLocalPosition({0, 0, z});
        auto* s = o->AddComponent<engine::Sprite>();
        s->order = order;
        s->sortingLayer = layer;
        return s;
    };
    sprite("Near", -1, 0);
    sprite("Far", 5, 0);
    sprite("HighOrder", 9, 2);
    sprite("Later", 5, 0);
    sprite("TopLayer", 9, -5, 3);
    Object* hidden = Object::Create("Hidden");
    hidden->AddComponent<engine::Sprite>();
    hidden->SetActive(false);
    Object* layer = Object::Create("Canvas");
    layer->AddComponent<engine::Canvas>();
    Object* text = Object::Create("Text", layer);
    text->AddComponent<engine::Label>()->text = "hi";
    host.Step();
    const engine::DrawList& list = host.GetScene().LastDrawList();
    std::vector<std::string> names;
    for (const engine::DrawItem& item : list.items) {
        // The kind says which of the two pointers applies to the item.
        names.push_back(item.kind == engine::DrawItem::Kind::Sprite ? item.sprite->Name()
                                                                    : item.label->Name());
    }
    // Sorting layer decides first, so TopLayer comes last despite order -5. Next comes order,
    // which puts HighOrder after Near although it lies deeper, then larger z first, then creation
    // order for Far and Later. Canvas text follows the sprites of layer 0, and the inactive sprite
    // is absent.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Far", "Later", "Near", "HighOrder", "Text", "TopLayer"}));
    EXPECT_TRUE(list.items[4].onCanvas);
    EXPECT_EQ(host.Renderer().LastItemCount(), 6u);
    // A world sprite's content is in pixels at 100 per unit.
    EXPECT_NEAR(list.items[0].transform.a, 0.01f, 1e-7f);
}

}  // namespace
