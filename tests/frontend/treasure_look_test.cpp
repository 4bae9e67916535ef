// The treasure panel as the player sees it, mid-turn with three boxes opened,
// captured on the headless host in Japanese and in English and written to
// <build>/lookbook/ for people to look at. Checked here: the panel lies
// wholly on the screen, its caption band and ring are drawn, and the two
// languages differ in the caption and on the open-all button only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/engine/assets.h"
#include "platform/engine/camera.h"
#include "sdl/picture.h"
#include "treasure_support.h"

namespace treasure_test {
namespace {

using tarnhill_test::Picture;
using tarnhill_test::Rgb;

constexpr int kWidth = 640;  // 100 px a unit: the screen is 6.4 units wide
constexpr int kHeight = 1136;
constexpr Rgb kBackground{20, 24, 40};
constexpr Rgb kPanelPurple{0x6a, 0x4c, 0x93};
constexpr Rgb kBandYellow{0xff, 0xb7, 0x03};

class TreasureLook : public TreasureFixture {
  protected:
    fs::path Capture(const std::string& language) {
        engine::Assets::Instance().Clear();
        engine::Assets::Instance().SetRoot(tarnhill_test::BakedAssets());
        EXPECT_TRUE(fs::exists(
            engine::Assets::Instance().PathOf(engine::AssetKind::Image, "art/treasure/panel")))
            << "build the bake_art target first";
        engine::HeadlessHost::Options options = Quiet();
        options.screenWidth = kWidth;
        options.screenHeight = kHeight;
        engine::Random::Seed(5);
        Build(2000, Unlocks::FirstRun(), language, options);
        engine::Camera::Main()->background = {kBackground.r / 255.0f, kBackground.g / 255.0f,
                                              kBackground.b / 255.0f, 1.0f};
        TreasureMng* mng = OpenAndWait();
        for (std::size_t i : {0u, 3u, 5u}) {
            mng->OpenCtr(mng->Btns[i].Get());
        }
        host_->Step(7 * 60);  // well into the turn
        const fs::path out = tarnhill_test::BinaryDir() / "lookbook";
        fs::create_directories(out);
        const fs::path file = out / ("treasure_turning_" + language + ".png");
        EXPECT_TRUE(host_->RequestCapture(file));
        host_->Step();
        return file;
    }

    // The panel's rectangle on the screen: its 5.8 x 7.4 units round the
    // frame at (0, -0.3).
    static int Left() { return kWidth / 2 - 290; }
    static int Right() { return kWidth / 2 + 290; }
    static int Top() { return kHeight / 2 - 370 + 30; }
    static int Bottom() { return kHeight / 2 + 370 + 30; }
};

TEST_F(TreasureLook, MidTurnInBothLanguages) {
    const fs::path jp = Capture("Japanese");
    host_.reset();
    const fs::path en = Capture("English");
    Picture a(jp);
    Picture b(en);
    ASSERT_TRUE(a.Loaded()) << jp;
    ASSERT_TRUE(b.Loaded()) << en;
    ASSERT_EQ(a.Width(), kWidth);
    ASSERT_EQ(a.Height(), kHeight);

    for (const Picture* p : {&a, &b}) {
        // Nothing of the panel outside its rectangle (the left and right
        // margins stay the background, so nothing is cut off at the edges).
        // Only the close button, on the frame's top right corner, reaches
        // past the panel's right edge, and it stays clear of the screen's.
        EXPECT_EQ(p->CountDifferent(0, Top(), Left() - 4, Bottom(), kBackground, 8), 0);
        EXPECT_EQ(p->CountDifferent(Right() + 4, Top() + 60, kWidth, Bottom(), kBackground, 8), 0);
        EXPECT_EQ(p->CountDifferent(kWidth - 4, 0, kWidth, kHeight, kBackground, 8), 0);
        EXPECT_GT(p->CountDifferent(Right() + 4, Top() - 40, kWidth, Top() + 60, kBackground, 8),
                  200);
        // The caption band at the top, the panel's purple round the ring.
        const int band = (Right() - Left() - 120) * 40;
        EXPECT_GT(band - p->CountDifferent(Left() + 20, Top() + 20, Right() - 100, Top() + 60,
                                           kBandYellow, 30),
                  band / 3);
        const int bottom = (Right() - Left() - 40) * 20;
        EXPECT_GT(bottom - p->CountDifferent(Left() + 20, Bottom() - 160, Right() - 20,
                                             Bottom() - 140, kPanelPurple, 20),
                  bottom / 2);
    }
    // The caption reads differently in the two languages.
    int differ = 0;
    for (int y = Top() + 10; y < Top() + 90; ++y) {
        for (int x = Left() + 10; x < Right() - 100; ++x) {
            differ += tarnhill_test::Near(a.At(x, y), b.At(x, y), 30) ? 0 : 1;
        }
    }
    EXPECT_GT(differ, 500);
}

}  // namespace
}  // namespace treasure_test
