// The desktop ad networks in the real desktop window on a private Xvfb
// display, with the house ads the build makes from the app list (banner,
// rectangle, interstitial and video): each is shown over the game's backdrop
// and captured into <build>/screens/ads/ for a person to look at, and the
// captures are checked where each ad must be.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/engine/assets.h"
#include "platform/engine/camera.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/sprite.h"
#include "platform/sdl/sdl_host.h"
#include "platform/services/ad_networks.h"
#include "platform/system/config.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"
#include "sdl/picture.h"
#include "sdl/window_suite.h"
#include "server/ad_rules.h"
#include "server/store.h"
#include "server/support/process.h"
#include "server/support/server_fixture.h"

// SDL leaves libdbus's buffers allocated at exit (see tests/sdl).
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace {

namespace fs = std::filesystem;
using engine::AdKind;
using engine::AdNetworks;
using tarnhill_test::Picture;
using tarnhill_test::Rgb;

class AdsWindow : public tarnhill_test::SoftwareWindowSuite {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running()) << "Xvfb could not be started";
        const fs::path ads = tarnhill_test::BinaryDir() / "assets/server/ads";
        ASSERT_TRUE(fs::is_directory(ads)) << ads << " (made by bake_ads)";
        shots_ = tarnhill_test::BinaryDir() / "screens/ads";
        fs::create_directories(shots_);
        data_ = fs::temp_directory_path() / ("tarnhill_ads_window_" + std::to_string(::getpid()));
        fs::create_directories(data_);
        engine::Files::SetDataDir(data_);
        ASSERT_TRUE(engine::Settings::Open(data_ / "settings.db"));

        server_ = std::make_unique<testsupport::ServerFixture>(testsupport::Backend::Sqlite);
        srv::Store& store = server_->Store();
        // One app's house ads, as `tarnhill-server admin ads import` stores them.
        for (const auto& entry : fs::directory_iterator(ads)) {
            const std::string name = entry.path().filename().string();
            const auto dot = name.find('.');
            const std::string bundle = name.substr(0, dot);
            const std::string kind = name.substr(dot + 1, name.find('.', dot + 1) - dot - 1);
            if (bundle == "tarnhill" || (bundle_ != "" && bundle != bundle_)) {
                continue;
            }
            bundle_ = bundle;
            const std::string data = testsupport::ReadFile(entry.path().string());
            const auto sniff = srv::SniffCreative(data);
            ASSERT_TRUE(sniff) << name;
            store.AddAdCreative({0, bundle, kind, sniff->mime, sniff->width, sniff->height,
                                 srv::OggTheoraSeconds(data).value_or(0)},
                                data);
        }
        ASSERT_FALSE(bundle_.empty());
        srv::AppRecord app;
        app.bundle = bundle_;
        app.nameEn = bundle_;
        store.PutApp(app);
        store.PutPlatform({bundle_, "Android", "org.example." + bundle_, "1.0.0"});
        engine::Config::Set("LauncherURL",
                            "http://127.0.0.1:" + std::to_string(server_->Port()) + "/");
        engine::Config::Set("StorePageURL", "http://127.0.0.1:9/store/app?id=");

        engine::Assets::Instance().Clear();
        engine::Assets::Instance().SetRoot(tarnhill_test::BakedAssets());
        engine::SdlHost::Options options;
        options.vsync = false;
        ASSERT_TRUE(host_.Open(options));
        scene_ = std::make_unique<engine::Scene>();
        // The game's own backdrop under the ads.
        engine::Camera::Main()->background = {0.55f, 0.80f, 0.95f, 1.0f};
        engine::CreateSpriteObject("Backdrop", nullptr, {0, 0, 5}, "background", 0);
    }
    void TearDown() override {
        scene_.reset();
        host_.Close();
        server_.reset();
        engine::Config::Clear();
        engine::Settings::Close();
        fs::remove_all(data_);
    }

    bool RunUntil(const std::function<bool()>& done, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            host_.Run(*scene_, 1);
        }
        return true;
    }
    fs::path Shot(const std::string& name) {
        const fs::path file = shots_ / (name + ".png");
        fs::remove(file);
        EXPECT_TRUE(host_.RequestCapture(file));
        host_.Run(*scene_, 2);
        return file;
    }

    engine::SdlHost host_;
    std::unique_ptr<engine::Scene> scene_;
    std::unique_ptr<testsupport::ServerFixture> server_;
    fs::path shots_;
    fs::path data_;
    std::string bundle_;
};

// How many pixels of a band of rows are not the backdrop under them, read from
// a capture of the backdrop alone.
int Changed(const Picture& shot, const Picture& bare, int y0, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < shot.Width(); x += 3) {
            const Rgb a = shot.At(x, y);
            const Rgb b = bare.At(x, y);
            count += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60;
        }
    }
    return count;
}

TEST_F(AdsWindow, BannerRectangleInterstitialAndVideoShowInTheWindow) {
    host_.Run(*scene_, 2);
    const Picture bare(Shot("backdrop"));
    ASSERT_TRUE(bare.Loaded());
    const int w = bare.Width();
    const int h = bare.Height();
    int loaded = 0;
    engine::FullAdEvents events;
    events.loaded = [&loaded](const std::string&) { ++loaded; };
    events.failed = [](const std::string& m) { ADD_FAILURE() << m; };

    auto banner = AdNetworks::Active()->Full().CreateBanner(events);
    banner->Load("window-banner");
    ASSERT_TRUE(RunUntil([&] { return loaded == 1; }));
    {
        const Picture shot(Shot("banner"));
        // A 640 x 100 creative across 540 pixels: the bottom 84 rows.
        EXPECT_GT(Changed(shot, bare, h - 80, h - 4), w / 3 * 76 / 4);
        EXPECT_EQ(Changed(shot, bare, 0, h - 90), 0);
    }
    banner->Hide();

    engine::BasicAdNetwork& basic = AdNetworks::Active()->Basic();
    int received = 0;
    basic.SetReport([&](const std::string&, const std::string& op, const std::string& msg) {
        received += op == "BasicAdReceiveAd";
        EXPECT_NE(op, "BasicAdFailedToReceiveAd") << msg;
    });
    engine::BasicAdUnitSettings rect;
    rect.kind = AdKind::Rectangle;
    rect.locationId = "300250";
    rect.type = "RECT";
    rect.receiver = "ManagerObject";
    ASSERT_TRUE(basic.Setup(rect));
    ASSERT_TRUE(RunUntil([&] { return basic.CanCall("300250"); }));
    basic.Load("300250");
    ASSERT_TRUE(RunUntil([&] { return received == 1; }));
    {
        const Picture shot(Shot("rectangle"));
        EXPECT_GT(Changed(shot, bare, h - 240, h - 10), 0);
        EXPECT_EQ(Changed(shot, bare, 0, h - 260), 0);
    }
    basic.Hide("300250");

    auto interstitial = AdNetworks::Active()->Full().CreateInterstitial(events);
    interstitial->Load("window-interstitial");
    ASSERT_TRUE(RunUntil([&] { return loaded == 2; }));
    interstitial->Show();
    host_.Run(*scene_, 2);
    {
        const Picture shot(Shot("interstitial"));
        EXPECT_GT(Changed(shot, bare, 0, h), w / 3 * h / 2);
    }
    ASSERT_NE(engine::Object::FindInScene("AdClose"), nullptr);
    interstitial->Destroy();

    engine::FullAdUnit& video = AdNetworks::Active()->Full().RewardedVideo();
    AdNetworks::Active()->Full().SubscribeRewardedVideo(events);
    video.Load("window-video");
    ASSERT_TRUE(RunUntil([&] { return loaded == 3; }, 60));
    video.Show();
    // Into the video, where its pictures move.
    RunUntil([] { return false; }, 3.0);
    {
        const Picture shot(Shot("video"));
        EXPECT_GT(Changed(shot, bare, h / 4, 3 * h / 4), w / 3 * h / 4);
    }
}

}  // namespace
