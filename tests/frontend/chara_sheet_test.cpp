// The character's contact sheets: every body x eye x part combination dressed
// by UiMng::DressFigure and drawn in a real desktop window on a private Xvfb
// display, captured by the desktop host. One sheet per body and half of the
// eyes (columns: parts 0-15; rows: eyes 0-9 or 10-19), written to
// <build>/lookbook/ for people to look at. Each cell is also checked: the
// body's and the part's colours show inside it, and nothing in it is left
// untinted white (a piece that missed its tint, such as a part's back layer).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "frontend/CharaWardrobe.h"
#include "frontend/UiMng.h"
#include "platform/engine/assets.h"
#include "platform/engine/camera.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/sdl/sdl_host.h"
#include "platform/system/settings.h"
#include "sdl/picture.h"
#include "sdl/window_suite.h"
#include "sdl/xvfb_display.h"

// The X display's client libraries that SDL loads for the window leave a few
// allocations behind that the leak checker can only report unsymbolized, as
// coming from the sanitizer itself, so no suppression can name them. This
// program checks drawing; the dressing code is leak-checked by ui_mng_test.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace {

namespace fs = std::filesystem;
using tarnhill_test::Picture;
using tarnhill_test::Rgb;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 1000;
constexpr int kRows = 10;           // eyes per sheet
constexpr float kCellWidth = 0.4f;  // world units: 16 columns over 6.4
constexpr float kCellHeight = 0.5f;
constexpr float kFigureScale = 0.26f;

// Palette entries used for the sheets: a sky-blue body, yellow eyes, a pink part.
constexpr int kBodyColour = 7;
constexpr int kEyeColour = 3;
constexpr int kPartColour = 11;

Rgb ToRgb(const engine::Color& c) {
    return {static_cast<int>(c.r * 255.0f + 0.5f), static_cast<int>(c.g * 255.0f + 0.5f),
            static_cast<int>(c.b * 255.0f + 0.5f)};
}

class CharaSheet : public tarnhill_test::SoftwareWindowSuite {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running()) << "Xvfb could not be started";
        dir_ = fs::temp_directory_path() / ("tarnhill_sheet_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ASSERT_TRUE(engine::Settings::Open(dir_ / "settings.db"));
        engine::Assets::Instance().Clear();
        engine::Assets::Instance().SetRoot(tarnhill_test::BakedAssets());
        ASSERT_TRUE(fs::exists(engine::Assets::Instance().PathOf(engine::AssetKind::Image,
                                                                 CharaWardrobe::BodyTexture(0))))
            << "build the bake_art target first";
        engine::SdlHost::Options options;
        options.width = kWindowWidth;
        options.height = kWindowHeight;
        options.vsync = false;
        options.audio = false;
        ASSERT_TRUE(host_.Open(options));
        scene_ = std::make_unique<engine::Scene>();
        engine::Camera::Main()->background = {20 / 255.0f, 24 / 255.0f, 40 / 255.0f, 1.0f};
        UiMng::startLauncher.Clear();
        engine::Object* object = engine::Object::Create("UiMng");
        object->SetActive(false);
        ui_ = object->AddComponent<UiMng>();
        CharaWardrobe::BuildTables(*ui_);
        object->SetActive(true);
        // The first frame runs the start-up layout pass, which dresses every
        // figure from the stored choice; the sheets dress theirs after it.
        host_.Run(*scene_, 1);
        out_ = fs::path(std::getenv("TARNHILL_BINARY_DIR") ? std::getenv("TARNHILL_BINARY_DIR")
                                                           : ".") /
               "lookbook";
        fs::create_directories(out_);
    }
    void TearDown() override {
        scene_.reset();
        host_.Close();
        engine::Settings::Close();
        fs::remove_all(dir_);
    }

    engine::Vec2 CellCentre(int column, int row) const {
        const float halfHeight = engine::Camera::Main()->HalfHeight();
        return {-3.2f + kCellWidth * (static_cast<float>(column) + 0.5f),
                halfHeight - kCellHeight * (static_cast<float>(row) + 0.5f)};
    }

    engine::SdlHost host_;
    std::unique_ptr<engine::Scene> scene_;
    UiMng* ui_ = nullptr;
    fs::path dir_;
    fs::path out_;
};

TEST_F(CharaSheet, EveryCombinationDressesWithItsTints) {
    const Rgb bodyTint = ToRgb(ui_->Colors[kBodyColour]);
    const Rgb partTint = ToRgb(ui_->Colors[kPartColour]);
    int cellsChecked = 0;
    for (int body = 0; body < CharaWardrobe::kBodies; ++body) {
        for (int half = 0; half < 2; ++half) {
            for (int row = 0; row < kRows; ++row) {
                for (int part = 0; part < CharaWardrobe::kParts; ++part) {
                    const std::size_t index =
                        static_cast<std::size_t>(row * CharaWardrobe::kParts + part);
                    const engine::Vec2 cell = CellCentre(part, row);
                    // The body's centre sits low in its cell to leave room for tall parts.
                    engine::Object* figure = CharaWardrobe::BuildFigureAt(
                        *ui_, index, "Figure", nullptr,
                        {cell.x, cell.y - kCellHeight * 0.5f + 0.15f, 0.0f});
                    figure->SetLocalScale({kFigureScale, kFigureScale});
                    UiMng::CharaLook look;
                    look.body = body;
                    look.eye = half * kRows + row;
                    look.parts = part;
                    look.colorBody = kBodyColour;
                    look.colorEye = kEyeColour;
                    look.colorParts = kPartColour;
                    ui_->DressFigure(index, look);
                }
            }
            const fs::path file =
                out_ / ("body_" + std::to_string(body) + "_eyes_" + std::to_string(half * kRows) +
                        "-" + std::to_string(half * kRows + kRows - 1) + ".png");
            ASSERT_TRUE(host_.RequestCapture(file));
            host_.Run(*scene_, 2);
            Picture picture(file);
            ASSERT_TRUE(picture.Loaded()) << file;
            ASSERT_EQ(picture.Width(), kWindowWidth);

            const float pixelsPerUnit = static_cast<float>(kWindowWidth) / 6.4f;
            for (int row = 0; row < kRows; ++row) {
                for (int part = 0; part < CharaWardrobe::kParts; ++part) {
                    SCOPED_TRACE("body " + std::to_string(body) + " eye " +
                                 std::to_string(half * kRows + row) + " part " +
                                 std::to_string(part));
                    const engine::Vec2 centre =
                        engine::Camera::Main()->WorldToScreen(CellCentre(part, row));
                    const int x0 = static_cast<int>(centre.x - kCellWidth * 0.5f * pixelsPerUnit);
                    const int y0 = static_cast<int>(centre.y - kCellHeight * 0.5f * pixelsPerUnit);
                    const int x1 = static_cast<int>(centre.x + kCellWidth * 0.5f * pixelsPerUnit);
                    const int y1 = static_cast<int>(centre.y + kCellHeight * 0.5f * pixelsPerUnit);
                    const int cellPixels = (x1 - x0) * (y1 - y0);
                    // "Different from the tint by at most 20" = cellPixels minus those further off.
                    const int bodyPixels =
                        cellPixels - picture.CountDifferent(x0, y0, x1, y1, bodyTint, 20);
                    const int partPixels =
                        cellPixels - picture.CountDifferent(x0, y0, x1, y1, partTint, 20);
                    const int whitePixels =
                        cellPixels - picture.CountDifferent(x0, y0, x1, y1, {255, 255, 255}, 20);
                    EXPECT_GT(bodyPixels, 120);
                    EXPECT_GT(partPixels, 10);
                    EXPECT_EQ(whitePixels, 0);
                    ++cellsChecked;
                }
            }
        }
    }
    EXPECT_EQ(cellsChecked, CharaWardrobe::kBodies * CharaWardrobe::kEyes * CharaWardrobe::kParts);
}

}  // namespace
