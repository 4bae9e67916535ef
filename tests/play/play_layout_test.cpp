// The play screen laid out for the screen the device reports (--screen on the
// command line): the percent display and the stone counter hang from the top
// bar, which sits below the notch margin on tall screens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "frontend/UiMng.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/screen.h"
#include "platform/system/settings.h"
#include "play/PlayScreen.h"

namespace {

struct ScreenCase {
    int width;
    int height;
    bool tall;  // height / width above 2: the 50-pixel margins apply
};

class PlayLayout : public ::testing::TestWithParam<ScreenCase> {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnhill_layout_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        engine::Files::SetDataDir(dir_);
        ASSERT_TRUE(engine::Settings::Open(dir_ / "settings.db"));
    }
    void TearDown() override {
        engine::Settings::Close();
        engine::Device::ResetOverrides();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_P(PlayLayout, TopBarItemsSitBelowTheMargin) {
    const ScreenCase c = GetParam();
    ASSERT_TRUE(engine::Device::ApplyOverride(
        "screen", std::to_string(c.width) + "x" + std::to_string(c.height)));
    engine::HeadlessHost host({.audio = false, .http = false});
    ASSERT_TRUE(host.Open(engine::HostOptions{.audio = false, .http = false}));
    EXPECT_EQ(engine::Screen::Width(), c.width);
    EXPECT_EQ(engine::Screen::Height(), c.height);

    auto screen = PlayScreen::BuildStandAlone({});
    host.RunFrame();
    screen->Show();
    host.RunFrame();

    // The top edge in world units, and the band the margin keeps free.
    const float top = 3.2f * static_cast<float>(c.height) / static_cast<float>(c.width);
    const float margin = c.tall ? 0.5f : 0.0f;
    EXPECT_NEAR(UiMng::scrnHeight, top, 1e-3f);
    EXPECT_EQ(UiMng::addTop, c.tall ? 50 : 0);
    for (const char* path : {"GmScene/GmTopBar/PerDigObj", "TopBar/StoneCounter"}) {
        const engine::Object* item = engine::Object::FindInScene(path);
        ASSERT_NE(item, nullptr) << path;
        const float y = item->Position().y;
        // Digits are 0.4 units tall, centred on the item.
        EXPECT_LE(y + 0.2f, top - margin + 1e-3f) << path << " reaches into the top band";
        EXPECT_GE(y, top - margin - 0.6f) << path << " hangs too far below the top bar";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PlayLayout,
                         ::testing::Values(ScreenCase{540, 960, false},
                                           ScreenCase{1080, 2160, false},
                                           ScreenCase{1080, 2340, true}),
                         [](const auto& param) {
                             return std::to_string(param.param.width) + "x" +
                                    std::to_string(param.param.height);
                         });

}  // namespace
