// Shared by the web page panel's tests: a stand-in for the launcher's overlay
// (its layer, background and WebViewObj, with a Marlo that never starts)
// and the panel built into it, on the headless host with a recording web
// view, a scratch data folder and fixed server addresses. The expected
// places are worked out here from the screen and the panel's layout rules,
// not read from the panel's own frame code.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frontend/UiMng.h"
#include "launcher/MLWebViewMng.h"
#include "launcher/Marlo.h"
#include "platform/engine/canvas.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "platform/headless/headless_host.h"
#include "platform/services/recording_web_view.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/screen.h"
#include "services/CmnMng.h"
#include "support/headless_scene.h"

namespace webpanel_test {

inline constexpr const char* kLauncherUrl = "https://launcher.test/";
inline constexpr const char* kMakerSiteUrl = "https://maker.test/";
inline constexpr const char* kFolder = "Tarnhill";

class WebPanelScene : public tarnhill_test::HeadlessScene {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDataFolder("webpanel"));
        engine::Config::Set("LauncherURL", kLauncherUrl);
        engine::Config::Set("MakerSiteURL", kMakerSiteUrl);
        auto factory = std::make_unique<engine::RecordingWebViewFactory>();
        views_ = factory.get();
        engine::WebViewFactory::SetActive(std::move(factory));
        CmnMng::processFlag = false;
        UiMng::safeArea = false;
        UiMng::addBot = 0;
        SetLanguage("English");
    }

    void TearDown() override {
        host_.reset();
        engine::WebViewFactory::SetActive(nullptr);
        CmnMng::processFlag = false;
        UiMng::safeArea = false;
        UiMng::addBot = 0;
        UiMng::mng = nullptr;
        engine::Config::Clear();
        CloseDataFolder();
    }

    static void SetLanguage(const std::string& language) {
        ASSERT_TRUE(engine::Device::ApplyOverride("language", language));
    }

    // The overlay as the launcher leaves it after its checks (layer off),
    // with the panel built on its WebViewObj. With `withMarlo` the folder,
    // layer and background come from a Marlo on UiMng's MarloObject, else
    // from the panel's own Path and the layer above it.
    void Build(int width = 540, int height = 960, bool withMarlo = true) {
        engine::HeadlessHost::Options options;
        options.screenWidth = width;
        options.screenHeight = height;
        options.audio = false;
        options.http = false;
        host_ = std::make_unique<engine::HeadlessHost>(options);

        overlayRoot_ = engine::Object::Create("MarloCanvas");
        // In front of the scene switch's cover, as the launcher's layer is.
        overlayRoot_->SetLocalPosition({0.0f, 0.0f, -9.8f});
        overlay_ = overlayRoot_->AddComponent<engine::Canvas>();
        overlay_->sortingLayer = 4;
        overlay_->referenceResolution = {static_cast<float>(UiMng::targetWidth), 960.0f};
        background_ =
            engine::CreateSpriteObject("BackgroundObj", overlayRoot_, {0, 0, 0}, "ui/white", 500);
        background_->SetLocalScale({60.0f, 100.0f});
        engine::Object* webViewObj = engine::Object::Create("WebViewObj", overlayRoot_);

        if (withMarlo) {
            // Never activated: its start-up does not run here.
            engine::Object* ui = engine::Object::Create("UiMng");
            ui->SetActive(false);
            auto* uiMng = ui->AddComponent<UiMng>();
            engine::Object* marloObject = engine::Object::Create("MarloObject");
            marloObject->SetActive(false);
            auto* marlo = marloObject->AddComponent<Marlo>();
            marlo->Path = kFolder;
            marlo->canvas = overlay_;
            marlo->BackgroundObj = background_;
            uiMng->MarloObject = marloObject;
            UiMng::mng = uiMng;
        }
        panel_ = MLWebViewMng::Build(webViewObj);
        ASSERT_NE(panel_, nullptr);
        if (!withMarlo) {
            panel_->Path = kFolder;
        }
        // Down as the launcher leaves it once the game is free: with a Marlo
        // the whole overlay object is off, without one only the layer.
        withMarlo_ = withMarlo;
        if (withMarlo) {
            overlayRoot_->SetActive(false);
        } else {
            overlay_->SetEnabled(false);
        }
        host_->Step();
    }

    // The launcher's overlay is up (see Build).
    bool OverlayUp() const { return withMarlo_ ? overlayRoot_->ActiveSelf() : overlay_->Enabled(); }

    // Opens `type` and steps until the panel is open; the frames it took.
    int OpenAndWait(const std::string& type, const std::string& otherTitle = "",
                    const std::string& otherPage = "") {
        EXPECT_TRUE(MLWebViewMng::Open(type, otherTitle, otherPage));
        int frames = 0;
        while (panel_->Showing() != MLWebViewMng::State::Open && frames < 120) {
            host_->Step();
            ++frames;
        }
        EXPECT_EQ(panel_->Showing(), MLWebViewMng::State::Open) << type;
        return frames;
    }

    // Steps until the panel is closed; the frames it took.
    int WaitClosed() {
        int frames = 0;
        while (panel_->Showing() != MLWebViewMng::State::Closed && frames < 120) {
            host_->Step();
            ++frames;
        }
        EXPECT_EQ(panel_->Showing(), MLWebViewMng::State::Closed);
        return frames;
    }

    engine::Vec2 CloseButtonAt() const {
        engine::Object* button = panel_->CloseBtn.Get();
        EXPECT_NE(button, nullptr);
        return button != nullptr ? button->Position().XY() : engine::Vec2{100.0f, 100.0f};
    }

    float ContentY() const { return panel_->Content->LocalPosition().y; }

    // --- the layout rules, in the overlay's reference pixels
    int width() const { return engine::Screen::Width(); }
    int height() const { return engine::Screen::Height(); }
    // Screen pixels per reference pixel: the layer scales with the width.
    float Scale() const { return static_cast<float>(width()) / UiMng::targetWidth; }
    float OverlayHeight() const { return static_cast<float>(height()) / Scale(); }
    float BarTopBelowEdge() const { return UiMng::safeArea ? 40.0f : 0.0f; }
    float FreeStrip() const { return 102.0f + static_cast<float>(UiMng::addBot); }

    // Where the view belongs with the panel's body at `contentY`: the web
    // area right under the bar, down to the free strip, full width.
    engine::ScreenRect ExpectedFrame(float contentY) const {
        const float h = OverlayHeight();
        const float areaTop = contentY + h / 2 - BarTopBelowEdge() - MLWebViewMng::kBarHeight;
        const float areaBottom = contentY - h / 2 + FreeStrip();
        // Layer pixels up from the centre to screen pixels down from the top.
        const float top = height() / 2.0f - areaTop * Scale();
        const float bottom = height() / 2.0f - areaBottom * Scale();
        engine::ScreenRect frame;
        frame.x = 0;
        frame.width = width();
        frame.y = static_cast<int>(std::lround(top));
        frame.height = static_cast<int>(std::lround(bottom)) - frame.y;
        return frame;
    }

    // Frames agree to within the pixel that rounding outward may add.
    static ::testing::AssertionResult Near(const engine::ScreenRect& actual,
                                           const engine::ScreenRect& expected) {
        const auto close = [](int a, int b) { return std::abs(a - b) <= 1; };
        if (close(actual.x, expected.x) && close(actual.y, expected.y) &&
            close(actual.x + actual.width, expected.x + expected.width) &&
            close(actual.y + actual.height, expected.y + expected.height)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "frame " << engine::Describe(actual)
                                             << ", expected about " << engine::Describe(expected);
    }

    engine::RecordingWebViewFactory* views_ = nullptr;
    engine::Object* overlayRoot_ = nullptr;
    engine::Canvas* overlay_ = nullptr;
    bool withMarlo_ = true;
    engine::Object* background_ = nullptr;
    MLWebViewMng* panel_ = nullptr;
};

}  // namespace webpanel_test
