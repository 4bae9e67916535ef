// The scene switch on the headless host: the common objects, the real cover
// with LoadMng, and stand-in roots for the title and the play scene (plain
// coloured sheets that count how often they are shown), assembled as the hub
// assembles the real ones. The start-up runs the real hand-over: DataMng's
// and CmnMng's phases and their hooks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/DataMng.h"
#include "data/property_check.h"
#include "data/stored_keys.h"
#include "frontend/CharaWardrobe.h"
#include "frontend/CommonObjects.h"
#include "frontend/CoverScreen.h"
#include "frontend/LoadMng.h"
#include "frontend/SoundMng.h"
#include "frontend/UiMng.h"
#include "platform/engine/assets.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/sprite.h"
#include "platform/headless/headless_host.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"
#include "sdl/picture.h"
#include "services/CmnMng.h"
#include "support/headless_scene.h"

namespace {

namespace fs = std::filesystem;
using engine::Object;

constexpr int kSecond = 60;  // frames

// A stand-in scene root: it counts how often it was shown and hidden.
class RootWatch : public engine::Component {
  public:
    int shown = 0;
    int hidden = 0;
    void OnEnable() override { ++shown; }
    void OnDisable() override { ++hidden; }
};

// Counts the calls of one hook list while it lives.
class HookCount {
  public:
    explicit HookCount(engine::HookList<>& hook) : hook_(hook) {
        id_ = hook_.Add([this] { ++calls; });
    }
    ~HookCount() { hook_.Remove(id_); }
    HookCount(const HookCount&) = delete;
    HookCount& operator=(const HookCount&) = delete;
    int calls = 0;

  private:
    engine::HookList<>& hook_;
    engine::HookList<>::Id id_;
};

class LoadMngTest : public tarnhill_test::HeadlessScene {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDataFolder("load"));
        engine::Assets::Instance().Clear();
        engine::Assets::Instance().SetRoot(tarnhill_test::BakedAssets());
        switched_ =
            LoadMng::switchEnded.Add([this](const std::string& page) { pages_.push_back(page); });
    }

    void TearDown() override {
        LoadMng::switchEnded.Remove(switched_);
        host_.reset();
        CloseDataFolder();
    }

    // The scene as the hub builds it, with stand-ins for the two roots. Runs
    // no frame yet.
    void Build() {
        host_ = std::make_unique<engine::HeadlessHost>();
        common_ = frontend::BuildCommonObjects();
        // A short silent loop for the title music, so playing and stopping
        // it can be seen.
        auto* bgm = common_.sound->MainBgm->GetComponent<engine::AudioSource>();
        bgm->SetClip(engine::AudioClip::Create("title", 44100, 2, 44100));

        cover_.Build();
        load_ = cover_.Switch();
        title_ = StandIn("StartScene", {1.0f, 0.0f, 0.0f, 1.0f});
        play_ = StandIn("GmScene", {0.0f, 0.0f, 1.0f, 1.0f});
        background_ = Object::Create("Background");
        load_->StartScene = title_;
        load_->GmScene = play_;
        load_->Background = background_;
        CmnMng::mng->StartScene = title_;
        cover_.Show();
    }

    Object* StandIn(const std::string& name, engine::Color color) {
        Object* root = Object::Create(name);
        root->SetActive(false);
        auto* sprite = root->AddComponent<engine::Sprite>();
        sprite->image = {"art/ui/white"};
        sprite->color = color;
        root->SetLocalScale({100.0f, 100.0f});
        root->AddComponent<RootWatch>();
        return root;
    }

    RootWatch& Watch(Object* root) { return *root->GetComponent<RootWatch>(); }

    // From the first frame to the title shown and the cover gone.
    void StartUp() {
        host_->Step();
        ASSERT_TRUE(StepUntil([this] { return !load_->Covering(); }, 10 * kSecond));
    }

    float CoverAlpha() const {
        return cover_.Root()->Find("CoverSheet")->GetComponent<engine::Sprite>()->color.a;
    }
    engine::Sprite* LoadingSprite() const {
        return cover_.Root()->Find("Loading")->GetComponent<engine::Sprite>();
    }
    engine::AudioSource* Bgm() const {
        return common_.sound->MainBgm->GetComponent<engine::AudioSource>();
    }

    frontend::CommonObjects common_;
    frontend::CoverScreen cover_;
    LoadMng* load_ = nullptr;
    Object* title_ = nullptr;
    Object* play_ = nullptr;
    Object* background_ = nullptr;
    std::vector<std::string> pages_;
    engine::HookList<const std::string&>::Id switched_ = 0;
};

TEST_F(LoadMngTest, StartUpBlinksUnderTheCoverThenRevealsTheTitleOnce) {
    HookCount points(DataMng::pointClientSetUp);
    HookCount ads(CmnMng::adNetworksInit);
    HookCount banner(CmnMng::bannerShow);
    Build();
    host_->Step();
    // Covered from the first frame, the badge up and opaque, nothing shown.
    EXPECT_TRUE(load_->Covering());
    EXPECT_FLOAT_EQ(CoverAlpha(), 1.0f);
    EXPECT_TRUE(load_->Blinking());
    EXPECT_FALSE(title_->ActiveSelf());
    // The blink: still opaque until 0.3 s, fading ease-in after that.
    host_->Step(kSecond * 3 / 10 - 1);
    EXPECT_NEAR(LoadingSprite()->color.a, 1.0f, 0.01f);
    host_->Step(kSecond);
    // Half of the fade's time: ease-in-quad has gone a quarter of the way.
    EXPECT_NEAR(LoadingSprite()->color.a, 0.75f, 0.03f);

    // The second phase started once, after the layout pass: the point client
    // and the ad networks had their call, the pacing starts at 2.
    EXPECT_TRUE(common_.ui->LayoutDone());
    EXPECT_EQ(points.calls, 1);
    EXPECT_EQ(ads.calls, 1);
    EXPECT_EQ(PropertyCheck::instWaitCnt, DataMng::kInstWaitCntAtStart);

    // FinishInit shows the title 2 s after the second phase began; the
    // cover then takes 1 s to go.
    ASSERT_TRUE(StepUntil([this] { return title_->ActiveSelf(); }, 3 * kSecond));
    const double shownAt = engine::Time::GameTime();
    EXPECT_NEAR(shownAt, CmnMng::kFinishInitSeconds, 0.05);
    EXPECT_FALSE(load_->Blinking());
    EXPECT_FALSE(cover_.Root()->Find("Loading")->ActiveSelf());
    EXPECT_FLOAT_EQ(LoadingSprite()->color.a, 1.0f);
    ASSERT_TRUE(StepUntil([this] { return !load_->Covering(); }, 2 * kSecond));
    EXPECT_TRUE(Bgm()->IsPlaying());
    EXPECT_NEAR(engine::Time::GameTime() - shownAt, LoadMng::kFadeSeconds, 0.05);
    EXPECT_EQ(pages_, std::vector<std::string>{"LoadScene"});
    EXPECT_EQ(banner.calls, 1);
    EXPECT_EQ(Watch(title_).shown, 1);
    EXPECT_FALSE(play_->ActiveSelf());

    // The first screenshot is of the revealed title, not of the cover.
    host_->Step();
    tarnhill_test::Picture shot(LoadMng::ScreenshotPath());
    ASSERT_TRUE(shot.Loaded()) << LoadMng::ScreenshotPath();
    EXPECT_TRUE(tarnhill_test::Near(shot.At(shot.Width() / 2, shot.Height() / 2), {255, 0, 0}));
    // Nothing starts again by itself.
    host_->Step(5 * kSecond);
    EXPECT_EQ(pages_.size(), 1u);
    EXPECT_EQ(ads.calls, 1);
}

// The launcher can put its checks in front of the reveal without this code:
// either as a start-up check after the layout pass, or by taking the whole
// start over from the layout manager. Either way the cover stays up until the
// check calls AdSetting, and the title comes 3 s after that.
TEST_F(LoadMngTest, StartUpChecksHoldTheRevealUntilTheyPass) {
    for (const bool fromLayout : {false, true}) {
        SCOPED_TRACE(fromLayout ? "UiMng::startLauncher" : "DataMng::startUpChecks");
        pages_.clear();
        int checks = 0;
        engine::HookList<>::Id check = 0;
        engine::HookList<engine::Object*>::Id launcher = 0;
        if (fromLayout) {
            launcher = UiMng::startLauncher.Add([&checks](engine::Object*) { ++checks; });
        } else {
            check = DataMng::startUpChecks.Add([&checks] { ++checks; });
        }
        Build();
        host_->Step(10 * kSecond);
        EXPECT_EQ(checks, 1);
        EXPECT_TRUE(load_->Covering());
        EXPECT_TRUE(load_->Blinking());
        EXPECT_FALSE(title_->ActiveSelf());
        // The checks pass (the launcher runs the layout pass itself).
        if (fromLayout) {
            common_.ui->UIControl();
        }
        DataMng::mng->AdSetting();
        const double passedAt = engine::Time::GameTime();
        ASSERT_TRUE(StepUntil([this] { return !load_->Covering(); }, 5 * kSecond));
        EXPECT_NEAR(engine::Time::GameTime() - passedAt,
                    CmnMng::kFinishInitSeconds + LoadMng::kFadeSeconds, 0.05);
        EXPECT_EQ(pages_, std::vector<std::string>{"LoadScene"});
        EXPECT_EQ(checks, 1);
        DataMng::startUpChecks.Remove(check);
        UiMng::startLauncher.Remove(launcher);
        host_.reset();
        cover_ = frontend::CoverScreen();
    }
}

// A full switch: the cover fades in over 1 s, the roots swap under it, 1 s
// later it fades out over 1 s and is hidden; about 3 s in all.
TEST_F(LoadMngTest, AFullSwitchTakesThreeSecondsCoverUpAndDown) {
    Build();
    StartUp();
    HookCount banner(CmnMng::bannerShow);
    HookCount rectangle(CmnMng::rectangleHide);
    pages_.clear();
    load_->toOtherScene(title_, "setGameScene");
    EXPECT_TRUE(load_->Covering());
    EXPECT_FLOAT_EQ(CoverAlpha(), 0.0f);
    host_->Step(kSecond / 2);
    EXPECT_NEAR(CoverAlpha(), 0.5f, 0.02f);  // linear
    EXPECT_TRUE(title_->ActiveSelf());
    host_->Step(kSecond / 2);
    EXPECT_FLOAT_EQ(CoverAlpha(), 1.0f);
    EXPECT_FALSE(title_->ActiveSelf());
    EXPECT_TRUE(play_->ActiveSelf());
    // The hold with the new root shown under the full cover.
    host_->Step(kSecond - 1);
    EXPECT_FLOAT_EQ(CoverAlpha(), 1.0f);
    host_->Step(1 + kSecond / 2);
    EXPECT_NEAR(CoverAlpha(), 0.5f, 0.02f);
    EXPECT_TRUE(load_->Covering());
    host_->Step(kSecond / 2);
    EXPECT_FALSE(load_->Covering());
    EXPECT_EQ(pages_, std::vector<std::string>{"GameScene"});
    // The banner is asked for on the way in and on the way out; the rectangle
    // stays, since the title was left.
    EXPECT_EQ(banner.calls, 2);
    EXPECT_EQ(rectangle.calls, 0);
    EXPECT_EQ(Watch(play_).shown, 1);

    // Back to the title (the result's TopBtn): the rectangle goes, the
    // background goes back where the layout put it.
    background_->SetPosition({0.0f, -20.0f, 50.0f});
    load_->toOtherScene(play_, "setStartScene");
    host_->Step(3 * kSecond);
    EXPECT_FALSE(load_->Covering());
    EXPECT_EQ(pages_, (std::vector<std::string>{"GameScene", "StartScene"}));
    EXPECT_EQ(rectangle.calls, 1);
    EXPECT_EQ(banner.calls, 4);
    EXPECT_TRUE(title_->ActiveSelf());
    EXPECT_FALSE(play_->ActiveSelf());
    EXPECT_FLOAT_EQ(background_->Position().y, UiMng::BackgroundPosi.y);
}

// A retry passes the play root: it is hidden and shown again under the cover
// (so the play scene starts afresh) and the rectangle goes.
TEST_F(LoadMngTest, RetryRestartsThePlayRoot) {
    Build();
    StartUp();
    load_->toOtherScene(title_, "setGameScene");
    host_->Step(3 * kSecond);
    ASSERT_EQ(Watch(play_).shown, 1);
    HookCount rectangle(CmnMng::rectangleHide);
    load_->toOtherScene(play_, "setGameScene");
    host_->Step(kSecond);
    EXPECT_EQ(Watch(play_).hidden, 1);
    EXPECT_EQ(Watch(play_).shown, 2);
    EXPECT_TRUE(play_->ActiveSelf());
    EXPECT_FALSE(title_->ActiveSelf());
    host_->Step(2 * kSecond);
    EXPECT_FALSE(load_->Covering());
    EXPECT_EQ(rectangle.calls, 1);
    EXPECT_EQ(pages_.back(), "GameScene");
    // An unknown routine is refused without lowering the cover.
    load_->toOtherScene(play_, "setNowhere");
    host_->Step();
    EXPECT_FALSE(load_->Covering());
    EXPECT_TRUE(play_->ActiveSelf());
}

// The title music by the music flag: started on the way to the title, stopped
// on the way into the play scene; with the flag off neither happens, and music
// that plays anyway is left playing.
TEST_F(LoadMngTest, TitleMusicFollowsTheMusicFlag) {
    struct Case {
        const char* name;
        bool flag;
        bool playingBefore;
        const char* function;
        bool playingAfter;
    };
    const Case cases[] = {
        {"on, into play: stopped", true, true, "setGameScene", false},
        {"on, to the title: started", true, false, "setStartScene", true},
        {"off, into play: left playing", false, true, "setGameScene", true},
        {"off, to the title: not started", false, false, "setStartScene", false},
    };
    Build();
    StartUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmnMng::MusicFlag = c.flag;
        if (c.playingBefore) {
            common_.sound->MainBgmPlay();
        } else {
            common_.sound->MainBgmStop();
            host_->Step(2 * kSecond);
            ASSERT_FALSE(Bgm()->IsPlaying());
        }
        Object* from = std::string(c.function) == "setGameScene" ? title_ : play_;
        load_->toOtherScene(from, c.function);
        host_->Step(4 * kSecond);
        EXPECT_FALSE(load_->Covering());
        EXPECT_EQ(Bgm()->IsPlaying(), c.playingAfter);
    }
    CmnMng::MusicFlag = true;
}

// Back on the title the figures are dressed again from the stored choice only
// when the title itself was left (a save-data load from the transfer screen).
TEST_F(LoadMngTest, TheTitleRedressesOnlyWhenTheTitleWasLeft) {
    Build();
    Object* figure = CharaWardrobe::BuildFigureAt(*common_.ui, UiMng::kTitleFigure, "TitleFigure",
                                                  title_, {0.0f, 0.0f, 0.0f});
    ASSERT_NE(figure, nullptr);
    StartUp();
    auto bodyImage = [&] { return common_.ui->CharaBody[UiMng::kTitleFigure]->image.texture; };
    const std::string before = bodyImage();
    engine::Settings::SetInt(std::string(Key::setCharaBody), 2);
    const std::string body2 = common_.ui->CharaBodySp[2].texture;
    ASSERT_NE(before, body2);

    load_->toOtherScene(title_, "setGameScene");
    host_->Step(3 * kSecond);
    load_->toOtherScene(play_, "setStartScene");  // from the result board
    host_->Step(3 * kSecond);
    EXPECT_EQ(bodyImage(), before);
    load_->toOtherScene(title_, "setStartScene");  // after a transfer load
    host_->Step(kSecond);
    EXPECT_EQ(bodyImage(), body2);
    EXPECT_TRUE(title_->ActiveSelf());
    host_->Step(2 * kSecond);
    EXPECT_FALSE(load_->Covering());
}

// Every completed switch leaves a fresh picture of what it revealed.
TEST_F(LoadMngTest, EverySwitchLeavesAFreshScreenshot) {
    Build();
    StartUp();
    host_->Step();
    const fs::path path = LoadMng::ScreenshotPath();
    EXPECT_EQ(path.parent_path(), engine::Files::TemporaryCachePath());
    ASSERT_TRUE(fs::exists(path));
    struct Step {
        Object* from;
        const char* function;
        tarnhill_test::Rgb centre;
    };
    const Step steps[] = {{title_, "setGameScene", {0, 0, 255}},
                          {play_, "setStartScene", {255, 0, 0}},
                          {title_, "setGameScene", {0, 0, 255}}};
    for (const Step& step : steps) {
        const auto before = fs::last_write_time(path);
        fs::remove(path);
        load_->toOtherScene(step.from, step.function);
        host_->Step(3 * kSecond + 1);
        ASSERT_TRUE(fs::exists(path)) << step.function;
        EXPECT_GE(fs::last_write_time(path), before);
        tarnhill_test::Picture shot(path);
        ASSERT_TRUE(shot.Loaded());
        EXPECT_TRUE(tarnhill_test::Near(shot.At(shot.Width() / 2, shot.Height() / 2), step.centre))
            << step.function;
    }
}

}  // namespace
