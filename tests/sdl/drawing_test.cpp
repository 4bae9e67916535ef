// The SDL drawing code, through the headless host's capture (software
// renderer, no display needed): sprites with pivot, rotation, tint and alpha,
// labels with markup on a UI layer, and missing assets.
#include <gtest/gtest.h>

#include <filesystem>

#include "picture.h"
#include "platform/engine/assets.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite.h"
#include "platform/headless/headless_capture.h"
#include "platform/headless/headless_host.h"
#include "platform/system/log.h"
#include "platform/system/screen.h"

namespace engine {
namespace {

using tarnhill_test::Near;
using tarnhill_test::Picture;
using tarnhill_test::Rgb;

namespace fs = std::filesystem;

// SetUp divides these bytes by 255 for the camera, and the tests compare captured pixels with the
// bytes, so both sides must come from this one constant.
const Rgb kBackground{20, 30, 60};
const Rgb kBlock{0xff, 0x5a, 0x5f};  // the body colour of art/demo/block

// Gives each test a fresh 540 x 960 scene drawn by capture_. A test adds objects, calls Capture()
// to draw one frame into file_, then probes the picture at world positions through ScreenAt().
class Drawing : public ::testing::Test {
  protected:
    void SetUp() override {
        // Screen size and assets are shared by the whole process, so they are set again here
        // before the scene is made. The pixel rows used in the tests hold only for 540 x 960.
        Screen::SetSize(540, 960);
        Assets::Instance().Clear();
        Assets::Instance().SetRoot(tarnhill_test::BakedAssets());
        ASSERT_TRUE(fs::exists(Assets::Instance().PathOf(AssetKind::Image, "art/demo/block")))
            << "build the bake_art target first";
        scene_ = std::make_unique<Scene>();
        Camera::Main()->background = {kBackground.r / 255.0f, kBackground.g / 255.0f,
                                      kBackground.b / 255.0f, 1.0f};
        scene_->SetRenderer(&capture_);
        // The process id keeps test programs running side by side apart. Tests within one process
        // share the name, which is why TearDown deletes the file.
        file_ =
            fs::temp_directory_path() / ("tarnhill_draw_" + std::to_string(::getpid()) + ".png");
    }
    void TearDown() override {
        // The scene holds a plain pointer to capture_. Left to member destruction, capture_ would
        // go first, being declared later, so the scene is dropped here while its renderer still
        // exists.
        scene_.reset();
        fs::remove(file_);
        Assets::Instance().Clear();
    }

    // The pointer returned is not owned by the caller; use it only while the scene lives.
    Sprite* AddSprite(const char* name, Vec3 position, const char* texture = "art/demo/block") {
        Object* o = Object::Create(name);
        o->SetPosition(position);
        Sprite* sprite = o->AddComponent<Sprite>();
        sprite->image.texture = texture;
        return sprite;
    }

    // One step both draws the frame and writes the file, so the picture can be read straight
    // afterwards. Each call overwrites file_ and moves the scene on by a sixtieth of a second.
    // Failures here do not stop the test, so callers check Loaded() themselves.
    std::unique_ptr<Picture> Capture() {
        EXPECT_TRUE(capture_.RequestCapture(file_));
        scene_->Step(1.0 / 60.0);
        EXPECT_FALSE(capture_.CapturePending());
        return std::make_unique<Picture>(file_);
    }

    // World y grows upwards and pixel y downwards. With about 84.4 pixels per unit and the origin
    // at (270, 480), world (1.5, 1.9) becomes pixel (396, 319) after the fractions are cut off.
    Rgb ScreenAt(const Picture& picture, Vec2 world) {
        const Vec2 s = Camera::Main()->WorldToScreen(world);
        return picture.At(static_cast<int>(s.x), static_cast<int>(s.y));
    }

    std::unique_ptr<Scene> scene_;
    HeadlessCapture capture_;
    fs::path file_;
};

// The first step runs without a request and must leave no file, which also relies on the previous
// test having removed its own.
TEST_F(Drawing, NothingIsDrawnUntilACaptureIsAsked) {
    AddSprite("block", {0, 0, 0});
    scene_->Step(1.0 / 60.0);
    EXPECT_EQ(capture_.CapturesWritten(), 0);
    EXPECT_FALSE(fs::exists(file_));
    auto picture = Capture();
    ASSERT_TRUE(picture->Loaded());
    EXPECT_EQ(capture_.CapturesWritten(), 1);
    EXPECT_EQ(picture->Width(), 540);
    EXPECT_EQ(picture->Height(), 960);
}

TEST_F(Drawing, SpritesKeepPositionPivotRotationTintAndAlpha) {
    AddSprite("plain", {1.5f, 2.0f, 0});
    Sprite* pivoted = AddSprite("pivoted", {-1.5f, 2.0f, 0});
    pivoted->image.pivot = {0.0f, 0.0f};  // the block grows right and up from here
    Sprite* turned = AddSprite("turned", {1.5f, -2.0f, 0});
    turned->Owner()->SetLocalRotationZ(45.0f);
    turned->color = {0.0f, 1.0f, 1.0f, 1.0f};  // tint: keeps green and blue only
    Sprite* faded = AddSprite("faded", {-1.5f, -2.0f, 0});
    // Expected blend with the background: (255 + 20) / 2 = 137 red, (90 + 30) / 2 = 60 green and
    // (95 + 60) / 2 = 77 blue.
    faded->color = {1.0f, 1.0f, 1.0f, 0.5f};
    Sprite* scaled = AddSprite("scaled", {0.0f, 4.0f, 0});
    scaled->Owner()->SetLocalScale({2.0f, 0.5f});

    auto picture = Capture();
    ASSERT_TRUE(picture->Loaded());
    EXPECT_TRUE(Near(ScreenAt(*picture, {1.5f, 1.9f}), kBlock));
    // The pivoted block covers (-1.5..-0.5, 2..3) instead of being centred.
    EXPECT_TRUE(Near(ScreenAt(*picture, {-1.0f, 2.4f}), kBlock));
    // A centred block would cover (-2..-1, 1.5..2.5) and so this point; finding background here
    // shows that the pivot really moved it.
    EXPECT_TRUE(Near(ScreenAt(*picture, {-1.9f, 1.8f}), kBackground));
    // Turned 45 degrees: the centre is tinted, the unturned corner is empty,
    // while a point along the diagonal axis (0.6 units out) is still inside.
    EXPECT_TRUE(Near(ScreenAt(*picture, {1.5f, -2.1f}), {0, 0x5a, 0x5f}));
    // This point lies 0.64 from the centre on a diagonal, where the turned block reaches only 0.5.
    // Along the x axis its corner now reaches 0.71, so the next probe at 0.6 is inside.
    EXPECT_TRUE(Near(ScreenAt(*picture, {1.5f + 0.45f, -2.0f - 0.45f}), kBackground));
    EXPECT_TRUE(Near(ScreenAt(*picture, {1.5f + 0.6f, -2.0f}), {0, 0x5a, 0x5f}, 30));
    // Half alpha: halfway between the block and the background.
    EXPECT_TRUE(Near(ScreenAt(*picture, {-1.5f, -2.1f}),
                     {(kBlock.r + kBackground.r) / 2, (kBlock.g + kBackground.g) / 2,
                      (kBlock.b + kBackground.b) / 2},
                     6));
    // Scaled 2 x 0.5: 2 units wide, half a unit high.
    EXPECT_TRUE(Near(ScreenAt(*picture, {0.9f, 3.9f}), kBlock));
    // The block now spans y 3.75 to 4.25, so 4.35 is just above it; unscaled it would reach 4.5
    // and cover this point.
    EXPECT_TRUE(Near(ScreenAt(*picture, {0.0f, 4.35f}), kBackground));
}

// A smaller z is nearer. The blocks span x -0.5..0.5 and -0.2..0.8, so the probe at x = 0.1 lies
// in both.
TEST_F(Drawing, DepthOrderPutsNearerSpritesOnTop) {
    Sprite* far = AddSprite("far", {0.0f, 0.0f, 5.0f});
    far->color = {0.0f, 0.0f, 1.0f, 1.0f};
    Sprite* nearer = AddSprite("near", {0.3f, 0.0f, 1.0f});
    nearer->color = {0.0f, 1.0f, 0.0f, 1.0f};
    auto picture = Capture();
    // Where both overlap the nearer (green) one wins, although it was made last
    // and would win by creation order too: swap the depths to check.
    EXPECT_TRUE(Near(ScreenAt(*picture, {0.1f, -0.1f}), {0, 0x5a, 0}));
    // At z 0.5 this sprite is now in front of the one at z 1, although it was created first.
    far->Owner()->SetPosition({0.0f, 0.0f, 0.5f});
    auto again = Capture();
    EXPECT_TRUE(Near(ScreenAt(*again, {0.1f, -0.1f}), {0, 0, 0x5f}));
}

TEST_F(Drawing, LabelsOnAUiLayerShowJapaneseAndMarkupColours) {
    ASSERT_TRUE(fs::exists(Assets::Instance().DefaultFontPath())) << "build bake_fonts first";
    Object* layer = Object::Create("Canvas");
    layer->AddComponent<Canvas>();
    Object* jp = Object::Create("Japanese", layer);
    jp->SetLocalPosition({0.0f, 300.0f, 0.0f});
    Label* japanese = jp->AddComponent<Label>();
    japanese->text = "こんにちは世界";
    japanese->fontSize = 60;
    japanese->boxSize = {600.0f, 100.0f};
    Object* en = Object::Create("English", layer);
    en->SetLocalPosition({0.0f, -300.0f, 0.0f});
    Label* english = en->AddComponent<Label>();
    english->text = "Tap <color=#00ff00>here</color>";
    english->fontSize = 60;
    english->boxSize = {600.0f, 100.0f};

    auto picture = Capture();
    ASSERT_TRUE(picture->Loaded());
    // Canvas pixels to screen: 540 / 640 per pixel, centred on the screen.
    const float s = 540.0f / 640.0f;
    // The label is centred on y = 300 and 100 high, so its box runs from canvas y 350 down to 250,
    // which is screen rows 184 to 269.
    const int jpTop = static_cast<int>(480 - (300 + 50) * s);
    const int jpBottom = static_cast<int>(480 - (300 - 50) * s);
    const int inked = picture->CountDifferent(0, jpTop, 540, jpBottom, kBackground);
    EXPECT_GT(inked, 1500) << "the Japanese label left too few pixels";
    // Nothing between the two labels.
    EXPECT_EQ(picture->CountDifferent(0, 400, 540, 560, kBackground), 0);
    // The English label's second word is green.
    const int enTop = static_cast<int>(480 + (300 - 50) * s);
    const int enBottom = static_cast<int>(480 + (300 + 50) * s);
    int green = 0;
    for (int y = enTop; y < enBottom; ++y) {
        for (int x = 0; x < 540; ++x) {
            const Rgb p = picture->At(x, y);
            // The limits leave room for smoothed glyph edges. Three quarters green over the
            // background gives about (5, 199, 15) and counts; an even mix has only 142 green and
            // does not.
            green += (p.g > 180 && p.r < 90 && p.b < 110) ? 1 : 0;
        }
    }
    EXPECT_GT(green, 200);
}

TEST_F(Drawing, MissingArtDrawsNothingAndIsLoggedOnce) {
    // Made before the sprite, so that a message from any later step is counted.
    LogCapture log;
    AddSprite("ghost", {0.0f, 0.0f, 0.0f}, "art/not_there");
    scene_->Step(1.0 / 60.0);
    auto picture = Capture();
    // A second drawn frame meets the same missing image; the count of one below shows that the
    // failure is not logged again.
    auto again = Capture();
    ASSERT_TRUE(again->Loaded());
    EXPECT_EQ(again->CountDifferent(0, 0, 540, 960, kBackground), 0);
    EXPECT_EQ(log.Count("art/not_there"), 1);
    EXPECT_TRUE(log.Contains("Error: can't load image 'art/not_there'"));
}

TEST_F(Drawing, ACaptureIntoAMissingFolderIsCreatedAndABadPathReported) {
    AddSprite("block", {0, 0, 0});
    const fs::path nested = fs::temp_directory_path() /
                            ("tarnhill_cap_" + std::to_string(::getpid())) / "deeper" / "shot.png";
    ASSERT_TRUE(capture_.RequestCapture(nested));
    scene_->Step(1.0 / 60.0);
    EXPECT_TRUE(fs::exists(nested));
    // Two parents up from shot.png is the folder named after the process id, so everything the
    // capture created goes. TearDown removes only file_.
    fs::remove_all(nested.parent_path().parent_path());

    LogCapture log;
    // The request itself is accepted; the failure appears only when the next step tries to write,
    // because folders cannot be created under /proc. An empty path, by contrast, is refused at
    // once.
    ASSERT_TRUE(capture_.RequestCapture("/proc/no/such/place.png"));
    scene_->Step(1.0 / 60.0);
    EXPECT_TRUE(log.Contains("Error: can't capture the screen to /proc/no/such/place.png"));
    EXPECT_FALSE(capture_.RequestCapture(""));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The headless host's own renderer captures through the same path.
TEST(HeadlessHostCapture, WritesTheNextFrame) {
    // There is no fixture here, so the test sets up the assets and removes its picture itself.
    Assets::Instance().Clear();
    Assets::Instance().SetRoot(tarnhill_test::BakedAssets());
    HeadlessHost::Options options;
    options.audio = false;
    options.http = false;
    options.screenWidth = 360;
    options.screenHeight = 800;
    // The host comes before the object, which is created without naming a scene and is drawn by
    // the host's own step.
    HeadlessHost host(options);
    Object* o = Object::Create("block");
    o->AddComponent<Sprite>()->image.texture = "art/demo/block";
    const fs::path file =
        fs::temp_directory_path() / ("tarnhill_host_" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(host.Renderer().RequestCapture(file));
    host.Step(1);
    tarnhill_test::Picture picture(file);
    ASSERT_TRUE(picture.Loaded());
    EXPECT_EQ(picture.Width(), 360);
    EXPECT_EQ(picture.Height(), 800);
    // The screen centre is (180, 400). At 360 / 6.4 = 56.25 pixels per unit the block reaches 28
    // pixels from it, so a probe 10 pixels higher is well inside.
    EXPECT_TRUE(Near(picture.At(180, 390), kBlock));
    fs::remove(file);
}

}  // namespace
}  // namespace engine
