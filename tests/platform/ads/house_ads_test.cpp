// The three desktop ad networks against the real tarnhill-server on loopback:
// the operator's fill settings decide what each network reports, the ads show
// on the ad layer (checked in the headless host's captures), videos reward
// once and only when watched to the end, bad creatives are failed loads, and
// a click opens the advertised app's page.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/services/ad_networks.h"
#include "platform/services/ads/house_ad_source.h"
#include "platform/system/config.h"
#include "server/ad_rules.h"
#include "server/store.h"
#include "server/support/process.h"
#include "server/support/server_fixture.h"
#include "support/headless_scene.h"

namespace {

using engine::AdKind;
using engine::AdNetworks;
using engine::VideoAdEvent;
using tarnhill_test::RunUntil;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A picture of one colour, as PNG bytes (written by SDL_image, not by the code
// under test).
std::string SolidPng(const std::filesystem::path& file, int w, int h, Rgb c) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, Uint8(c.r), Uint8(c.g), Uint8(c.b), 255));
    IMG_SavePNG(s, file.string().c_str());
    SDL_FreeSurface(s);
    return testsupport::ReadFile(file.string());
}

// A solid blue video of `seconds` at 10 pictures a second with a tone, made
// by GStreamer as the build makes the house ads' videos.
std::string BlueVideo(const std::filesystem::path& file, int seconds) {
    const int rc = testsupport::Run({"gst-launch-1.0",
                                     "-q",
                                     "videotestsrc",
                                     "pattern=blue",
                                     "num-buffers=" + std::to_string(seconds * 10),
                                     "!",
                                     "video/x-raw,width=96,height=160,framerate=10/1",
                                     "!",
                                     "theoraenc",
                                     "!",
                                     "queue",
                                     "!",
                                     "oggmux",
                                     "name=mux",
                                     "!",
                                     "filesink",
                                     "location=" + file.string(),
                                     "audiotestsrc",
                                     "samplesperbuffer=4410",
                                     "num-buffers=" + std::to_string(seconds * 10),
                                     "!",
                                     "audioconvert",
                                     "!",
                                     "vorbisenc",
                                     "!",
                                     "queue",
                                     "!",
                                     "mux."});
    EXPECT_EQ(rc, 0) << "gst-launch-1.0 could not make a video";
    return testsupport::ReadFile(file.string());
}

Rgb PixelAt(const std::filesystem::path& png, int x, int y) {
    SDL_Surface* loaded = IMG_Load(png.string().c_str());
    if (loaded == nullptr) {
        ADD_FAILURE() << "no capture at " << png;
        return {};
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
    Rgb c{p[0], p[1], p[2]};
    SDL_FreeSurface(s);
    return c;
}

bool Near(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) < 24 && std::abs(a.g - b.g) < 24 && std::abs(a.b - b.b) < 24;
}

class HouseAdsTest : public tarnhill_test::HeadlessScene {
  protected:
    static constexpr const char* kStorePage = "http://127.0.0.1:9/store/app?id=";
    static constexpr Rgb kBannerColour{230, 30, 200};
    static constexpr Rgb kRectColour{40, 200, 90};

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDataFolder("ads"));
        server_ = std::make_unique<testsupport::ServerFixture>(testsupport::Backend::Sqlite);
        srv::Store& store = server_->Store();
        for (const char* bundle : {"tarnhill", "puddlepost"}) {
            srv::AppRecord app;
            app.bundle = bundle;
            app.nameEn = std::string("Name of ") + bundle;
            store.PutApp(app);
            store.PutPlatform({bundle, "Android", std::string("org.example.") + bundle, "1.0.0"});
        }
        engine::Config::Set("LauncherURL",
                            "http://127.0.0.1:" + std::to_string(server_->Port()) + "/");
        engine::Config::Set("StorePageURL", kStorePage);
        host_ = std::make_unique<engine::HeadlessHost>();
        ASSERT_NE(AdNetworks::Active(), nullptr) << "the host installs the desktop networks";
    }
    void TearDown() override {
        host_.reset();
        server_.reset();
        engine::Config::Clear();
        CloseDataFolder();
    }

    void AddCreative(const std::string& kind, const std::string& data, const std::string& mime,
                     int w, int h, int seconds = 0) {
        server_->Store().AddAdCreative({0, "puddlepost", kind, mime, w, h, seconds}, data);
    }
    void AddPictures() {
        AddCreative("banner", SolidPng(dir_ / "b.png", 640, 100, kBannerColour), "image/png", 640,
                    100);
        AddCreative("rectangle", SolidPng(dir_ / "r.png", 600, 500, kRectColour), "image/png", 600,
                    500);
        AddCreative("interstitial", SolidPng(dir_ / "i.png", 640, 960, kBannerColour), "image/png",
                    640, 960);
    }
    void AddVideo(int seconds) {
        AddCreative("video", BlueVideo(dir_ / "v.ogv", seconds), "video/ogg", 96, 160, seconds);
    }
    void Fill(const std::string& network, const std::string& kind, const std::string& mode,
              const std::string& message = "", int64_t delayMs = 0) {
        server_->Store().PutAdFill({network, kind, mode, message, delayMs});
    }

    std::filesystem::path Capture(const std::string& name) {
        const auto file = dir_ / (name + ".png");
        EXPECT_TRUE(host_->RequestCapture(file));
        host_->Step();
        return file;
    }
    engine::Vec2 WorldOf(const char* name) {
        engine::Object* o = engine::Object::FindInScene(name);
        EXPECT_NE(o, nullptr) << name;
        return o ? o->Position().XY() : engine::Vec2{};
    }
    std::string Opened() { return testsupport::ReadFile((dir_ / "opened.jsonl").string()); }
    srv::AdCountRecord Counts(const std::string& network, const std::string& unit) {
        for (const auto& c : server_->Store().AdCounts()) {
            if (c.network == network && c.unit == unit) {
                return c;
            }
        }
        return {};
    }

    // The full network's events, as an adapter would see them.
    struct Seen {
        std::vector<std::string> loaded, failed;
        int closed = 0, rewarded = 0;
    };
    engine::FullAdEvents Record(Seen& seen) {
        engine::FullAdEvents e;
        e.loaded = [&seen](const std::string& c) { seen.loaded.push_back(c); };
        e.failed = [&seen](const std::string& m) { seen.failed.push_back(m); };
        e.closed = [&seen] { ++seen.closed; };
        e.rewarded = [&seen](double, const std::string&) { ++seen.rewarded; };
        return e;
    }
    bool Settled(const Seen& seen) { return !seen.loaded.empty() || !seen.failed.empty(); }

    std::unique_ptr<testsupport::ServerFixture> server_;
};

TEST_F(HouseAdsTest, AFilledBannerShowsItsPictureAtTheBottomAndAClickOpensTheAppsPage) {
    AddPictures();
    Seen seen;
    auto banner = AdNetworks::Active()->Full().CreateBanner(Record(seen));
    banner->Load("full-banner-1");
    EXPECT_FALSE(Settled(seen)) << "events come later, never inside the call";
    ASSERT_TRUE(RunUntil(*host_, [&] { return Settled(seen); }));
    ASSERT_EQ(seen.loaded.size(), 1u) << (seen.failed.empty() ? "" : seen.failed[0]);
    EXPECT_TRUE(banner->IsLoaded());
    host_->Step();

    // 540 x 960: the full-width banner keeps the creative's shape, 540 x 84.
    auto shot = Capture("banner");
    EXPECT_TRUE(Near(PixelAt(shot, 270, 960 - 20), kBannerColour));
    EXPECT_TRUE(Near(PixelAt(shot, 5, 960 - 70), kBannerColour)) << "full width";
    EXPECT_FALSE(Near(PixelAt(shot, 270, 960 - 100), kBannerColour)) << "no taller than its shape";
    ASSERT_TRUE(RunUntil(*host_, [&] { return Counts("full", "full-banner-1").impressions == 1; }));

    host_->TapAtWorld(WorldOf("AdPicture"));
    EXPECT_NE(Opened().find(std::string(kStorePage) + "org.example.puddlepost"), std::string::npos)
        << Opened();
    ASSERT_TRUE(RunUntil(*host_, [&] { return Counts("full", "full-banner-1").clicks == 1; }));

    banner->Hide();
    host_->Step();
    EXPECT_FALSE(Near(PixelAt(Capture("hidden"), 270, 960 - 20), kBannerColour));
}

TEST_F(HouseAdsTest, TheBasicNetworksRectangleSitsAtTheBottomAndReportsByName) {
    AddPictures();
    engine::BasicAdNetwork& basic = AdNetworks::Active()->Basic();
    std::vector<std::string> reports;
    basic.SetReport(
        [&](const std::string& receiver, const std::string& op, const std::string& msg) {
            reports.push_back(receiver + "." + op + ": " + msg);
        });
    engine::BasicAdUnitSettings s;
    s.kind = AdKind::Rectangle;
    s.locationId = "40123";
    s.type = "RECT";
    s.receiver = "ManagerObject";
    ASSERT_TRUE(basic.Setup(s));
    EXPECT_FALSE(basic.CanCall("40123")) << "callable some frames after the set-up";
    ASSERT_TRUE(tarnhill_test::StepUntil(
        *host_, [&] { return basic.CanCall("40123"); }, 30));
    basic.Load("40123");
    ASSERT_TRUE(RunUntil(*host_, [&] { return !reports.empty(); }));
    ASSERT_EQ(reports[0].rfind("ManagerObject.BasicAdReceiveAd: ", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find("40123"), std::string::npos);
    host_->Step();
    // 300 x 250 points on a screen 540 points wide: 300 x 250 pixels, centred.
    auto shot = Capture("rectangle");
    EXPECT_TRUE(Near(PixelAt(shot, 270, 960 - 125), kRectColour));
    EXPECT_TRUE(Near(PixelAt(shot, 125, 960 - 5), kRectColour));
    EXPECT_FALSE(Near(PixelAt(shot, 110, 960 - 125), kRectColour));
    EXPECT_FALSE(Near(PixelAt(shot, 270, 960 - 260), kRectColour));

    engine::BasicAdUnitSettings bad = s;
    bad.locationId = "";
    EXPECT_FALSE(basic.Setup(bad)) << "an empty location ID never makes a unit";
}

TEST_F(HouseAdsTest, EachNetworkReportsTheOperatorsFailureWithItsMessage) {
    AddPictures();
    AddVideo(1);
    Fill("full", "interstitial", "fail", "No ad to show");
    Fill("basic", "banner", "fail", "Inventory empty");
    Fill("video", "video", "fail", "Placement paused");

    Seen seen;
    auto interstitial = AdNetworks::Active()->Full().CreateInterstitial(Record(seen));
    interstitial->Load("full-inter-1");

    engine::BasicAdNetwork& basic = AdNetworks::Active()->Basic();
    std::vector<std::string> reports;
    basic.SetReport([&](const std::string&, const std::string& op, const std::string& msg) {
        reports.push_back(op + ": " + msg);
    });
    engine::BasicAdUnitSettings s;
    s.locationId = "55501";
    s.type = "SP";
    s.receiver = "ManagerObject";
    ASSERT_TRUE(basic.Setup(s));
    ASSERT_TRUE(tarnhill_test::StepUntil(
        *host_, [&] { return basic.CanCall("55501"); }, 30));
    basic.Load("55501");

    std::vector<engine::VideoAdEventInfo> video;
    AdNetworks::Active()->Video().Init("7001", [&](const auto& e) { video.push_back(e); });
    AdNetworks::Active()->Video().Load();

    auto videoFailed = [&] {
        for (const auto& e : video) {
            if (e.event == VideoAdEvent::DidFailToLoad) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(
        RunUntil(*host_, [&] { return Settled(seen) && !reports.empty() && videoFailed(); }));
    EXPECT_EQ(seen.failed, std::vector<std::string>{"No ad to show"});
    EXPECT_FALSE(interstitial->IsLoaded());
    EXPECT_EQ(reports[0], "BasicAdFailedToReceiveAd: location 55501: Inventory empty");
    ASSERT_GE(video.size(), 3u);
    EXPECT_EQ(video.front().event, VideoAdEvent::LoadStart);
    EXPECT_EQ(video.back().event, VideoAdEvent::DidFailToLoad);
    EXPECT_EQ(video.back().detail, "Placement paused");
    EXPECT_EQ(video.back().placementId, "7001");
}

TEST_F(HouseAdsTest, NetworksThatKeepFailingRestInsteadOfFloodingTheService) {
    AddVideo(1);
    Fill("basic", "interstitial", "fail", "Try later");
    Fill("video", "video", "fail", "Try later");
    engine::BasicAdNetwork& basic = AdNetworks::Active()->Basic();
    engine::VideoAdNetwork& video = AdNetworks::Active()->Video();
    // The adapters load again at every failure.
    int basicFailures = 0;
    int limits = 0;
    basic.SetReport([&](const std::string&, const std::string& op, const std::string&) {
        if (op == "BasicAdFailedToReceiveAd") {
            ++basicFailures;
            basic.Load("90001");
        }
        limits += op == "BasicAdExceedErrorLimit";
    });
    int videoFailures = 0;
    video.Init("7001", [&](const engine::VideoAdEventInfo& e) {
        if (e.event == VideoAdEvent::DidFailToLoad) {
            ++videoFailures;
            video.Load();
        }
    });
    engine::BasicAdUnitSettings s;
    s.kind = AdKind::Interstitial;
    s.locationId = "90001";
    s.receiver = "ManagerObject";
    ASSERT_TRUE(basic.Setup(s));
    ASSERT_TRUE(tarnhill_test::StepUntil(*host_, [&] { return basic.CanCall("90001"); }, 30));
    basic.Load("90001");
    video.Load();
    ASSERT_TRUE(RunUntil(*host_, [&] { return limits == 1 && videoFailures >= 5; }));
    // Another two seconds of the game: no further request goes out.
    host_->Step(120);
    EXPECT_EQ(basicFailures, 5);
    EXPECT_EQ(videoFailures, 5);
    EXPECT_EQ(limits, 1);

    // A request the service refuses reports the service's reason.
    Seen seen;
    auto banner = AdNetworks::Active()->Full().CreateBanner(Record(seen));
    banner->Load("not a unit");
    ASSERT_TRUE(RunUntil(*host_, [&] { return Settled(seen); }));
    ASSERT_EQ(seen.failed.size(), 1u);
    EXPECT_NE(seen.failed[0].find("malformed unit"), std::string::npos) << seen.failed[0];
}

TEST_F(HouseAdsTest, TheOperatorsDelayIsWaitedFor) {
    AddPictures();
    Fill("full", "rectangle", "fill", "", 700);
    Seen seen;
    auto rectangle = AdNetworks::Active()->Full().CreateRectangle(Record(seen));
    const auto start = std::chrono::steady_clock::now();
    rectangle->Load("full-rect-1");
    ASSERT_TRUE(RunUntil(*host_, [&] { return Settled(seen); }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
    EXPECT_EQ(seen.loaded.size(), 1u);
}

TEST_F(HouseAdsTest, AVideoWatchedToTheEndRewardsOnceAndOneClosedEarlyGivesNothing) {
    AddVideo(2);
    engine::FullAdUnit& video = AdNetworks::Active()->Full().RewardedVideo();
    Seen seen;
    AdNetworks::Active()->Full().SubscribeRewardedVideo(Record(seen));

    // Watched to the end, then left on screen a while: one reward.
    video.Load("full-video-1");
    ASSERT_TRUE(RunUntil(
        *host_, [&] { return Settled(seen); }, 60));
    ASSERT_EQ(seen.loaded.size(), 1u) << (seen.failed.empty() ? "" : seen.failed[0]);
    video.Show();
    EXPECT_FALSE(video.IsLoaded()) << "a shown video is used up";
    host_->Step(30);
    // Half-way: the video's blue picture fills the middle of the screen.
    EXPECT_TRUE(Near(PixelAt(Capture("video"), 270, 480), {0, 0, 255}));
    EXPECT_EQ(seen.rewarded, 0);
    host_->Step(2 * 60 + 60);
    EXPECT_EQ(seen.rewarded, 1);
    EXPECT_EQ(seen.closed, 0) << "the player closes it";
    host_->TapAtWorld(WorldOf("AdClose"));
    host_->Step(3);
    EXPECT_EQ(seen.closed, 1);
    EXPECT_EQ(seen.rewarded, 1);
    ASSERT_TRUE(RunUntil(*host_, [&] { return Counts("full", "full-video-1").completions == 1; }));

    // Closed after half a second: closed, no reward.
    seen = {};
    video.Load("full-video-1");
    ASSERT_TRUE(RunUntil(
        *host_, [&] { return Settled(seen); }, 60));
    video.Show();
    host_->Step(30);
    host_->TapAtWorld(WorldOf("AdClose"));
    host_->Step(4 * 60);
    EXPECT_EQ(seen.closed, 1);
    EXPECT_EQ(seen.rewarded, 0);
    EXPECT_EQ(Counts("full", "full-video-1").completions, 1);
}

TEST_F(HouseAdsTest, TheVideoNetworkGivesItsEventsAndOneCompletionAShowing) {
    AddVideo(1);
    engine::VideoAdNetwork& network = AdNetworks::Active()->Video();
    std::vector<VideoAdEvent> events;
    network.Init("7001", [&](const engine::VideoAdEventInfo& e) { events.push_back(e.event); });
    network.Show();
    EXPECT_TRUE(events.empty()) << "never inside the call";
    host_->Step();
    ASSERT_EQ(events, std::vector<VideoAdEvent>{VideoAdEvent::DidFailToShow});

    events.clear();
    network.Load();
    ASSERT_TRUE(RunUntil(
        *host_, [&] { return network.IsReady(); }, 60));
    host_->Step();
    network.Show();
    host_->Step(3 * 60);
    host_->TapAtWorld(WorldOf("AdClose"));
    host_->Step(2);
    EXPECT_EQ(events,
              (std::vector<VideoAdEvent>{VideoAdEvent::LoadStart, VideoAdEvent::LoadResult,
                                         VideoAdEvent::DidReceive, VideoAdEvent::DidOpen,
                                         VideoAdEvent::DidComplete, VideoAdEvent::DidClose}));
}

TEST_F(HouseAdsTest, QuittingDuringAVideoGivesNoCompletion) {
    AddVideo(2);
    engine::VideoAdNetwork& network = AdNetworks::Active()->Video();
    int completions = 0;
    network.Init("7001", [&](const engine::VideoAdEventInfo& e) {
        completions += e.event == VideoAdEvent::DidComplete;
    });
    network.Load();
    ASSERT_TRUE(RunUntil(
        *host_, [&] { return network.IsReady(); }, 60));
    network.Show();
    host_->Step(30);
    host_.reset();  // the game quits with the video on screen
    EXPECT_EQ(completions, 0);
}

TEST_F(HouseAdsTest, CreativesThatAreNotPicturesOrVideosOrTooLargeAreFailedLoads) {
    struct Case {
        const char* what;
        const char* kind;
        std::string data;
        const char* mime;
        const char* reason;  // in the failure's message
    };
    std::string oversized = SolidPng(dir_ / "o.png", 8, 8, kRectColour);
    oversized += std::string(engine::ads::kMaxImageBytes, '\0');
    const Case cases[] = {
        {"html as a banner", "banner", "<html><body>ad</body></html>", "image/png",
         "not a PNG or JPEG"},
        {"a PNG cut short", "rectangle",
         SolidPng(dir_ / "c.png", 64, 64, kRectColour).substr(0, 60), "image/png", "picture"},
        {"an oversized picture", "interstitial", oversized, "image/png", "bytes, more than"},
        {"an Ogg without Theora", "video", std::string("OggS") + std::string(200, '\x01'),
         "video/ogg", "video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->Store().AddAdCreative({0, "puddlepost", c.kind, c.mime, 1, 1, 1}, c.data);
        Seen seen;
        std::unique_ptr<engine::FullAdUnit> unit;
        engine::FullAdUnit* target = nullptr;
        const std::string kind = c.kind;
        if (kind == "banner") {
            unit = AdNetworks::Active()->Full().CreateBanner(Record(seen));
        } else if (kind == "rectangle") {
            unit = AdNetworks::Active()->Full().CreateRectangle(Record(seen));
        } else if (kind == "interstitial") {
            unit = AdNetworks::Active()->Full().CreateInterstitial(Record(seen));
        } else {
            AdNetworks::Active()->Full().SubscribeRewardedVideo(Record(seen));
        }
        target = unit ? unit.get() : &AdNetworks::Active()->Full().RewardedVideo();
        target->Load("unit-bad");
        ASSERT_TRUE(RunUntil(
            *host_, [&] { return Settled(seen); }, 30));
        ASSERT_EQ(seen.failed.size(), 1u);
        EXPECT_NE(seen.failed[0].find(c.reason), std::string::npos) << seen.failed[0];
        EXPECT_FALSE(target->IsLoaded());
    }
}

TEST(HouseAdOriginTest, CreativesComeOnlyFromTheAdServersOrigin) {
    const std::string base = "http://127.0.0.1:8080/";
    struct Case {
        const char* ref;
        const char* resolved;  // empty: refused
    };
    const Case cases[] = {
        {"ads/v1/creative/3", "http://127.0.0.1:8080/ads/v1/creative/3"},
        {"/ads/v1/creative/3", "http://127.0.0.1:8080/ads/v1/creative/3"},
        {"http://127.0.0.1:8080/ads/v1/creative/3", "http://127.0.0.1:8080/ads/v1/creative/3"},
        {"http://127.0.0.1:8081/ads/v1/creative/3", ""},
        {"https://127.0.0.1:8080/ads/v1/creative/3", ""},
        {"http://elsewhere.example/ads/v1/creative/3", ""},
        {"//elsewhere.example/x.png", ""},
        {"http://127.0.0.1:8080@elsewhere.example/x.png", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::ads::ResolveOnOrigin(base, c.ref), c.resolved) << c.ref;
    }
    EXPECT_EQ(engine::ads::OriginOf("HTTP://Example.org/a"), "http://example.org:80");
}

}  // namespace
