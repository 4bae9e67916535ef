// Pictures of the three panels in both languages, drawn by the headless
// host's capture (the desktop window's drawing code) on a 720 x 1280 phone
// and written to <build>/panel_shots/ for people to look at. Each picture is
// also checked: the panel draws inside the frame's inner area (nothing of it
// falls outside the board), and text shows in the title's band.
#include <gtest/gtest.h>

#include <string>

#include "frontend/panel_scene.h"
#include "sdl/picture.h"

namespace {

using panel_test::PanelScene;
namespace fs = std::filesystem;
using tarnhill_test::Picture;
using tarnhill_test::Rgb;

constexpr int kWidth = 720;
constexpr int kHeight = 1280;

class PanelPictures : public PanelScene,
                      public ::testing::WithParamInterface<std::tuple<int, const char*>> {
  protected:
    // World point to picture pixel: 6.4 units across the width, the centre
    // of the picture at the world's origin.
    static std::pair<int, int> Pixel(float x, float y) {
        const float perUnit = static_cast<float>(kWidth) / 6.4f;
        return {static_cast<int>(static_cast<float>(kWidth) * 0.5f + x * perUnit),
                static_cast<int>(static_cast<float>(kHeight) * 0.5f - y * perUnit)};
    }
};

TEST_P(PanelPictures, DrawsInsideTheFrame) {
    const auto [panel, language] = GetParam();
    engine::Assets::Instance().Clear();
    engine::Assets::Instance().SetRoot(panel_test::BakedAssets());
    ASSERT_TRUE(fs::exists(panel_test::BakedAssets() / "art" / "panel" / "tile.png"))
        << "build the bake_art target first";
    SetKey(Key::setCharaBodyOpen, std::string("true,true,false,true,false,false"));
    SetKey(Key::setCharaEyeOpen, std::string("true,true,true,false,true"));
    SetKey(Key::setCharaPartsOpen, std::string("true,false,true,true,false,true"));
    SetKey(Key::setCharaParts, 2);
    SetKey(Key::setColorBody, 7);
    SetKey(Key::recStoneCnt, 120);
    engine::HeadlessHost::Options options;
    options.screenWidth = kWidth;
    options.screenHeight = kHeight;
    options.http = false;
    Build(language, options);
    // A backdrop of the title's sky colour, so that the board stands out.
    Sheet("Sky", root_, {0.66f, 0.87f, 0.98f, 1.0f}, 1.0f, 0);
    Open(panel);
    if (panel == 0) {
        Press("SlctBtn1");
    }
    if (panel == 2) {
        ModalMng::HelpPageNo = 0;
        Open(2);
    }

    const std::string name = std::string(panel == 0   ? "dressing"
                                         : panel == 2 ? "help"
                                                      : "settings") +
                             "_" + (std::string(language) == "Japanese" ? "ja" : "en");
    const fs::path shots = tarnhill_test::BinaryDir() / "panel_shots";
    fs::create_directories(shots);
    auto shoot = [&](const std::string& file) {
        ASSERT_TRUE(host_->Renderer().RequestCapture(shots / file));
        host_->Step();
        Picture picture(shots / file);
        ASSERT_TRUE(picture.Loaded());
        // Just outside the board, all round: the sky only.
        const float halfW = frontend::kPanelWidth * 0.5f + 0.14f;
        const float halfH = frontend::kPanelHeight * 0.5f + 0.14f;
        const Rgb skyColour{168, 222, 250};
        for (float t = -1.0f; t <= 1.0f; t += 0.05f) {
            for (const auto& [x, y] :
                 {Pixel(t * halfW, -0.3f + halfH), Pixel(t * halfW, -0.3f - halfH),
                  Pixel(-halfW, -0.3f + t * halfH), Pixel(halfW, -0.3f + t * halfH)}) {
                EXPECT_TRUE(tarnhill_test::Near(picture.At(x, y), skyColour, 20))
                    << file << ": something drawn outside the frame at " << x << "," << y;
            }
        }
        // The heading band (tabs, title or logo) carries dark ink.
        const auto [x0, y0] = Pixel(-2.6f, -0.3f + 3.6f);
        const auto [x1, y1] = Pixel(2.6f, -0.3f + 1.0f);
        EXPECT_GT(picture.CountDifferent(x0, y0, x1, y1, Rgb{255, 250, 240}), 500) << file;
    };
    shoot(name + ".png");
    if (panel == 2) {
        for (int page = 1; page < 3; ++page) {
            Press("NextBtn");
            ASSERT_TRUE(StepUntil([] { return !CmnMng::processFlag; }, 60));
            shoot(name + "_" + std::to_string(page) + ".png");
        }
    }
    if (panel == 0) {
        Press("SlctBtn0");
        shoot(name + "_bodies.png");
        Press("SlctBtn2");
        shoot(name + "_parts.png");
        // Enough stones for the palette, then the palette open.
        SetKey(Key::recStoneCnt, 250);
        DataMng::DispStoneCounter();
        Open(0);
        shoot(name + "_unlock.png");
        Press("ColorUnlockBtn");
        Press("ColorBtn7");
        shoot(name + "_palette.png");
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelPictures,
                         ::testing::Combine(::testing::Values(0, 2, 3),
                                            ::testing::Values("Japanese", "English")));

}  // namespace
