// The launcher's overlay on its own (no chain runs: nothing starts it): the
// tracking prompt's counters, the review request after counted runs, the
// alert texts of both languages, and the notice box's layout.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/Marlo.h"
#include "launcher/launcher_build.h"
#include "launcher/notice_box.h"
#include "platform/headless/headless_host.h"
#include "platform/services/review_flow.h"
#include "platform/services/tracking_authorization.h"
#include "platform/system/device.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "play/GmMng.h"
#include "support/headless_scene.h"

namespace {

// Answers Status and Available with fixed values, so a test picks the exact state that CheckATT
// sees.
class FakeTracking : public engine::TrackingAuthorization {
  public:
    explicit FakeTracking(engine::TrackingStatus status, bool available = true)
        : status_(status), available_(available) {}
    bool Available() const override { return available_; }
    engine::TrackingStatus Status() const override { return status_; }
    // The callback runs before this returns, so a test can look for the logged answer right after
    // RequestATT without stepping a frame. The desktop service, tested further down, answers only
    // on a later frame.
    void RequestAuthorization(std::function<void(engine::TrackingStatus)> done) override {
        ++requests;
        done(status_);
    }
    // Public because a test hands the object over to SetActive and reads the count through a raw
    // pointer it kept.
    int requests = 0;

  private:
    engine::TrackingStatus status_;
    bool available_;
};

// Builds only the launcher in a headless host, with a data folder of its own. Build is called by
// each test and not by SetUp, so that a test can install a service or choose a language first.
class LauncherAlone : public tarnhill_test::HeadlessScene {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenDataFolder("launcher_alone")); }
    // The language override comes before BuildLauncher, so the alert texts are already in that
    // language when a test reads them. A test may build a second time after resetting host_.
    void Build(const char* language = "English") {
        engine::Device::ApplyOverride("language", language);
        host_ = std::make_unique<engine::HeadlessHost>();
        marlo_ = launcher::BuildLauncher();
        host_->Step();
    }
    // The host goes first, while the services it may still use are in place. Clearing both
    // services keeps a fake from reaching the next test, and the folder closes last because the
    // desktop services are given files inside it.
    void TearDown() override {
        host_.reset();
        engine::TrackingAuthorization::SetActive(nullptr);
        engine::ReviewFlow::SetActive(nullptr);
        CloseDataFolder();
    }
    bool PromptShown() const { return marlo_->AlertAtt->ActiveInHierarchy(); }
    // Presses an alert button by its name, then steps 30 frames, because the overlay goes down
    // some time after the press. A failed ASSERT leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void Close(const std::string& type) {
        marlo_->ButtonControl(type);
        host_->Step(30);
        ASSERT_FALSE(PromptShown());
        ASSERT_FALSE(marlo_->canvas->Owner()->ActiveSelf());
    }

    // Set anew by each Build. After host_.reset() it must not be used until the next Build.
    Marlo* marlo_ = nullptr;
};

TEST_F(LauncherAlone, TheTrackingPromptComesOnTheSixthCheckThenEveryFifthAndLaterAfterWhile) {
    engine::TrackingAuthorization::SetActive(
        std::make_unique<FakeTracking>(engine::TrackingStatus::Denied));
    Build();
    // A fresh install: counts 0 to 4 are stepped up, count 5 shows.
    for (int check = 1; check <= 5; ++check) {
        marlo_->CheckATT();
        EXPECT_FALSE(PromptShown()) << check;
    }
    EXPECT_EQ(engine::Settings::GetInt("recAttCnt", -1), 5);
    marlo_->CheckATT();
    EXPECT_TRUE(PromptShown());
    EXPECT_TRUE(marlo_->canvas->Owner()->ActiveSelf());
    // Showing the prompt sets the count back to 1, not 0. From 1, four silent checks bring it to 5
    // and the fifth shows the prompt, whereas a fresh install needs six checks.
    EXPECT_EQ(engine::Settings::GetInt("recAttCnt", -1), 1);
    ASSERT_NO_FATAL_FAILURE(Close("NotAllow"));

    // Every fifth check after that.
    for (int check = 1; check <= 4; ++check) {
        marlo_->CheckATT();
        EXPECT_FALSE(PromptShown()) << check;
    }
    marlo_->CheckATT();
    EXPECT_TRUE(PromptShown());

    // "While": the next prompt waits until the count reaches ten, once.
    ASSERT_NO_FATAL_FAILURE(Close("While"));
    // The extension is stored as the word "True" or "False", not as a number. With it set, the
    // limit is 10 instead of 5: nine checks raise the count from 1 to 10, and the tenth shows the
    // prompt.
    EXPECT_EQ(engine::Settings::GetString("recAttExtend", ""), "True");
    for (int check = 1; check <= 9; ++check) {
        marlo_->CheckATT();
        EXPECT_FALSE(PromptShown()) << check;
    }
    marlo_->CheckATT();
    EXPECT_TRUE(PromptShown());
    // The prompt uses the extension up, so the wait after it is back to the shorter limit.
    EXPECT_EQ(engine::Settings::GetString("recAttExtend", ""), "False");
}

TEST_F(LauncherAlone, TheTrackingCheckIgnoresEveryStatusButDenied) {
    struct Case {
        engine::TrackingStatus status;
        bool available;
    };
    // The last case is Denied but with tracking unavailable, which shows that the status alone is
    // not enough for a prompt.
    const Case cases[] = {{engine::TrackingStatus::NotDetermined, true},
                          {engine::TrackingStatus::Restricted, true},
                          {engine::TrackingStatus::Authorized, true},
                          {engine::TrackingStatus::Denied, false}};
    Build();
    // 7 is past the normal limit of 5, so a check that got as far as the counter would show the
    // prompt. An unchanged 7 therefore proves that the check stopped before it.
    engine::Settings::SetInt("recAttCnt", 7);
    for (const Case& c : cases) {
        engine::TrackingAuthorization::SetActive(
            std::make_unique<FakeTracking>(c.status, c.available));
        marlo_->CheckATT();
        EXPECT_EQ(engine::Settings::GetInt("recAttCnt", -1), 7);
        EXPECT_FALSE(PromptShown());
    }
    // An unreadable extension counts as none.
    engine::TrackingAuthorization::SetActive(
        std::make_unique<FakeTracking>(engine::TrackingStatus::Denied));
    // The count is still 7 here, between the limits 5 and 10. Read as "True", the word would hold
    // the prompt back, so a shown prompt means the normal limit applied.
    engine::Settings::SetString("recAttExtend", "sometimes");
    marlo_->CheckATT();
    EXPECT_TRUE(PromptShown());
}

TEST_F(LauncherAlone, RequestingTrackingLogsTheAnswer) {
    auto fake = std::make_unique<FakeTracking>(engine::TrackingStatus::Authorized);
    // Taken before the move, since fake is empty afterwards. It is valid only while this service
    // stays active.
    FakeTracking* tracking = fake.get();
    engine::TrackingAuthorization::SetActive(std::move(fake));
    Build();
    engine::LogCapture log;
    marlo_->RequestATT();
    EXPECT_EQ(tracking->requests, 1);
    EXPECT_TRUE(log.Contains("status: Authorized"));
}

// The desktop service settles an open question as denied and writes it down.
TEST_F(LauncherAlone, TheDesktopTrackingServiceAnswersLaterAndRecords) {
    const auto answers = engine::DesktopTrackingAnswers::FromWord("not-determined");
    ASSERT_TRUE(answers);
    engine::TrackingAuthorization::SetActive(
        std::make_unique<engine::DesktopTrackingAuthorization>(*answers, dir_ / "tracking.jsonl"));
    Build();
    engine::LogCapture log;
    marlo_->RequestATT();
    EXPECT_FALSE(log.Contains("status: "));  // not inside the call
    host_->Step();
    EXPECT_TRUE(log.Contains("status: Denied"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "tracking.jsonl"));
    // A word that is not known gives no answers at all instead of a default.
    EXPECT_FALSE(engine::DesktopTrackingAnswers::FromWord("maybe"));
}

TEST_F(LauncherAlone, TheReviewIsAskedForAfterTheCountedRuns) {
    struct Case {
        engine::DesktopReviewAnswer answer;
        int playCntAfter;
        int setReviewCntAfter;
        const char* logged;
    };
    // After a review goes through, setReviewCnt rises from 5 to 6 and the next wait is its square
    // times five: 6 * 6 * 5 = 180 results. After either error both counters stay as they were,
    // with the play count at 1, so the very next result asks again.
    const Case cases[] = {
        {engine::DesktopReviewAnswer::Ok, 6 * 6 * 5, 6, ""},
        {engine::DesktopReviewAnswer::RequestError, 1, 5, "RequestFailed"},
        {engine::DesktopReviewAnswer::LaunchError, 1, 5, "LaunchFailed"},
    };
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        engine::ReviewFlow::SetActive(
            std::make_unique<engine::DesktopReviewFlow>(c.answer, dir_ / "review.jsonl"));
        // The cases share one launcher, and each changes the counters, so both are set again for
        // every case.
        engine::Settings::SetInt("recReviewPlayCnt", 3);
        engine::Settings::SetInt("setReviewCnt", 5);
        engine::LogCapture log;
        // Two shown results count down to 1, the third asks.
        GmMng::resultPlugins.Call();
        GmMng::resultPlugins.Call();
        EXPECT_EQ(engine::Settings::GetInt("recReviewPlayCnt", -1), 1);
        GmMng::resultPlugins.Call();
        // The review flow may need some frames to answer, so the counters are read only after
        // these steps.
        host_->Step(10);
        EXPECT_EQ(engine::Settings::GetInt("recReviewPlayCnt", -1), c.playCntAfter);
        EXPECT_EQ(engine::Settings::GetInt("setReviewCnt", -1), c.setReviewCntAfter);
        if (*c.logged != '\0') {
            EXPECT_TRUE(log.Contains(c.logged));
        }
    }
}

TEST_F(LauncherAlone, TheAlertsSpeakTheSystemLanguage) {
    Build("English");
    EXPECT_EQ(marlo_->NetworkIndex->text, "No Network Connection");
    EXPECT_EQ(marlo_->AttDiscript->text,
              "Not be able to display appropriate Ads because tracking is turned off.\nPlease "
              "turn on toggle button and allow tracking,\nto display appropriate Ads for you. ");
    EXPECT_EQ(marlo_->NewsCheck->text, "Check More");
    // The first host must be gone before Build makes the second one; marlo_ then points to the new
    // launcher.
    host_.reset();

    Build("Japanese");
    EXPECT_EQ(marlo_->NetworkIndex->text, "通信エラー");
    EXPECT_EQ(marlo_->NetworkLink->text, "再試行");
    EXPECT_EQ(marlo_->NewsClose->text, "閉じる");
    // The review counters exist once the launcher is up.
    EXPECT_EQ(engine::Settings::GetInt("recReviewPlayCnt", -1), 5);
    EXPECT_EQ(engine::Settings::GetInt("recReviewCnt", -1), 1);
}

// The arguments after the text are the font size, the box width in pixels and the largest number
// of lines.
TEST(NoticeBoxWrap, BreaksAtTheWidthAndAtBlanksAndCutsAfterTheLastLine) {
    // 10 wide characters of 20 px in 100 px: two lines of five.
    EXPECT_EQ(NoticeBox::Wrap("あいうえおかきくけこ", 20, 100, 5), "あいうえお\nかきくけこ");
    // Latin words move to the next line whole.
    EXPECT_EQ(NoticeBox::Wrap("aaa bbb ccc", 20, 60, 5), "aaa\nbbb\nccc");
    // At 500 px each word fits, so only the line breaks in the text split it. The limit of two
    // lines drops "three", and the ellipsis at the end of the second line marks the cut.
    EXPECT_EQ(NoticeBox::Wrap("one\ntwo\nthree", 20, 500, 2), "one\ntwo…");
    EXPECT_EQ(NoticeBox::Wrap("", 20, 100, 3), "");
}

}  // namespace
