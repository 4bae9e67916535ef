// The real `tarnhill` against the real tarnhill-server on loopback, the way
// the operator runs it: what `tarnhill-server admin` sets reaches the game at
// its next start (the title, or the alert that keeps the player from it), the
// alerts' buttons open what they should, and without a server the network
// alert's Retry reaches the title once the server is back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/launcher_server.h"
#include "platform/system/settings.h"
#include "sdl/picture.h"
#include "sdl/xvfb_display.h"

namespace {

namespace fs = std::filesystem;

fs::path BinaryDir() {
    const char* dir = std::getenv("TARNHILL_BINARY_DIR");
    return dir != nullptr ? dir : ".";
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Result {
    int status = -1;
    std::string errors;
};

class LauncherE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("tarnhill_launcher_e2e_" + std::string(info->name()) +
                                            "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The server with the game published at the version it runs.
    void StartServer(int port = 0) {
        server_ = std::make_unique<tarnhill_test::LauncherServer>(port);
        tarnhill_test::Publication p;
        p.version = "1.0.0";  // the shipped configuration's ApplicationVersion
        p.storeId = "org.tarnhill.e2e";
        server_->Publish(p);
    }

    // `tarnhill-server admin` on the server's database, as the operator runs it.
    void Admin(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {(BinaryDir() / "server" / "tarnhill-server").string(),
                                         "admin", "--db", server_->DbUrl()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string output;
        ASSERT_EQ(testsupport::Run(argv, &output), 0) << output;
    }

    std::string Command(const std::string& script, const std::string& args, const std::string& url,
                        const std::string& display) const {
        const fs::path scriptFile = dir_ / "script.txt";
        std::ofstream(scriptFile) << script;
        const std::string prefix =
            display.empty()
                ? ""
                : "DISPLAY=" + display + " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ";
        return prefix + "TARNHILL_LAUNCHERURL='" + url + "' TARNHILL_ASSETS_DIR='" +
               (BinaryDir() / "assets").string() + "' '" TARNHILL_PROGRAM "'" +
               (display.empty() ? " --headless " : " ") + args + " --script-file '" +
               scriptFile.string() + "' --data-dir '" + dir_.string() + "'";
    }

    Result RunGame(const std::string& script, const std::string& args = "") {
        const fs::path errors = dir_ / "stderr.txt";
        const std::string command =
            Command(script, args, server_->Url(), "") + " > /dev/null 2>'" + errors.string() + "'";
        const int status = std::system(command.c_str());
        Result result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.errors = ReadText(errors);
        return result;
    }

    std::string Log() const { return ReadText(dir_ / "tarnhill.log"); }
    std::string Opened() const { return ReadText(dir_ / "opened.jsonl"); }

    fs::path dir_;
    std::unique_ptr<tarnhill_test::LauncherServer> server_;
};

TEST_F(LauncherE2e, ANormalStartReachesTheTitleWithTheAreaAndAdFlagsFromTheServer) {
    StartServer();
    Admin({"platform", "set", "tarnhill", "Android", "--full-ad", "true", "--full-ad-video",
           "false"});
    const Result r = RunGame("press StartBtn 20");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string log = Log();
    EXPECT_NE(log.find("country_code: JP"), std::string::npos) << log;
    EXPECT_NE(log.find("Launcher: the start-up check ended; area JP, full ads on, full video ads "
                       "off, alert none"),
              std::string::npos)
        << log;
}

// Each operator setting shows its alert at the next start, and the title's
// buttons stay out of reach under it.
TEST_F(LauncherE2e, WhatTheOperatorSetsShowsAtTheNextStart) {
    StartServer();
    ASSERT_EQ(RunGame("press StartBtn 20").status, 0);

    Admin({"app", "set", "tarnhill", "--maintenance", "true"});
    Result r = RunGame("wait AlertMaintenance 20; press TwitterBtn; press StartBtn 4");
    EXPECT_EQ(r.status, 1);
    // The alert lies over the title's button (its own button, or the touch
    // area that covers the screen around it).
    EXPECT_NE(r.errors.find("'StartBtn' is covered by '"), std::string::npos) << r.errors;
    EXPECT_NE(Opened().find("http://127.0.0.1:8080/social/"), std::string::npos) << Opened();

    // Maintenance of every app of the maker, the app's own taken off.
    Admin({"app", "set", "tarnhill", "--maintenance", "false"});
    Admin({"app", "set", "All", "--maintenance", "true"});
    r = RunGame("wait AlertMaintenance 20");
    EXPECT_EQ(r.status, 0) << r.errors;
    Admin({"app", "set", "All", "--maintenance", "false"});

    // An update published: the store page of the server's store id.
    Admin({"platform", "set", "tarnhill", "Android", "--version", "1.1.0"});
    r = RunGame("wait AlertUpdate 20; press StoreBtn; press StartBtn 4");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("'StartBtn' is covered by '"), std::string::npos) << r.errors;
    EXPECT_NE(Opened().find("http://127.0.0.1:8080/store/app?id=org.tarnhill.e2e"),
              std::string::npos)
        << Opened();
    // While that version is in review, no update alert.
    Admin({"app", "set", "tarnhill", "--review-ver", "1.0.0"});
    EXPECT_EQ(RunGame("press StartBtn 20").status, 0);
}

TEST_F(LauncherE2e, ANoticeWithALinkOpensItAndClosesToTheTitle) {
    StartServer();
    Admin({"notice", "add", "--bundle", "tarnhill", "--jp", "新しいステージを追加しました", "--en",
           "A new stage is out", "--link", "http://127.0.0.1:8080/news/7"});
    const fs::path shot = dir_ / "notice.png";
    const Result r = RunGame("wait NewsCheckBtn 20; screenshot " + shot.string() +
                             "; press NewsCheckBtn; press NewsCloseBtn; press StartBtn 20");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(Opened().find("http://127.0.0.1:8080/news/7"), std::string::npos) << Opened();
    tarnhill_test::Picture picture(shot);
    ASSERT_TRUE(picture.Loaded());
    // The notice box (art/launcher/text_box.svg, #e9f5fb) under the text.
    int box = 0;
    for (int y = picture.Height() / 4; y < picture.Height() / 2; y += 4) {
        box += tarnhill_test::Near(picture.At(picture.Width() / 2 - 200, y), {0xe9, 0xf5, 0xfb}, 8)
                   ? 1
                   : 0;
    }
    EXPECT_GT(box, 0);
}

// The same alert in both system languages: different texts, so different
// pictures where the texts are; the frame around them is the same.
TEST_F(LauncherE2e, TheAlertsSpeakTheSystemLanguage) {
    StartServer();
    Admin({"app", "set", "tarnhill", "--maintenance", "true"});
    const fs::path ja = dir_ / "ja.png";
    const fs::path en = dir_ / "en.png";
    ASSERT_EQ(RunGame("wait AlertMaintenance 20; wait 0.2; screenshot " + ja.string(),
                      "--language Japanese")
                  .status,
              0);
    ASSERT_EQ(RunGame("wait AlertMaintenance 20; wait 0.2; screenshot " + en.string(),
                      "--language English")
                  .status,
              0);
    tarnhill_test::Picture a(ja);
    tarnhill_test::Picture b(en);
    ASSERT_TRUE(a.Loaded());
    ASSERT_TRUE(b.Loaded());
    int differ = 0;
    for (int y = 0; y < a.Height(); y += 2) {
        for (int x = 0; x < a.Width(); x += 2) {
            differ += tarnhill_test::Near(a.At(x, y), b.At(x, y)) ? 0 : 1;
        }
    }
    EXPECT_GT(differ, 200);
    // The sky sheet around the frame is the same in both.
    EXPECT_TRUE(tarnhill_test::Near(a.At(8, 8), b.At(8, 8)));
}

// In a window in real time: no server at the start, the network alert; the
// server comes up, Retry reaches the title.
TEST_F(LauncherE2e, WithoutTheServerRetryReachesTheTitleOnceItIsBack) {
    tarnhill_test::XvfbDisplay display;
    ASSERT_TRUE(display.Running());
    const int port = testsupport::FreePort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    const std::string log = (dir_ / "stderr.txt").string();
    const std::string command =
        Command("wait AlertNetwork 30; wait 4; press NetworkRetryBtn 10; press StartBtn 30", "",
                url, display.Name());
    const pid_t game = testsupport::Spawn({"/bin/sh", "-c", command}, log);
    ASSERT_GT(game, 0);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return Log().find("alert network") != std::string::npos; }, 60))
        << ReadText(log);
    StartServer(port);
    EXPECT_EQ(testsupport::WaitFor(game, 90), 0) << ReadText(log);
    EXPECT_NE(Log().find("alert none"), std::string::npos) << Log();
}

}  // namespace

namespace {

// The desktop's own tracking and review services answer as the command line
// says and write down what they were asked.
TEST_F(LauncherE2e, TheTrackingReminderAndTheReviewFollowTheCommandLine) {
    StartServer();
    // Five checks already counted: this start shows the reminder.
    ASSERT_TRUE(engine::Settings::Open(dir_ / "settings.db"));
    engine::Settings::SetInt("recAttCnt", 5);
    engine::Settings::SetInt("recReviewPlayCnt", 1);
    engine::Settings::Close();
    Result r = RunGame(
        "wait AlertAtt 20; press AttExtendBtn; press StartBtn 20; press SlctBtn1; press PlayBtn; "
        "wait TopBtn 240; wait 1",
        "--tracking denied --review ok --autoplay easy");
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_TRUE(engine::Settings::Open(dir_ / "settings.db"));
    EXPECT_EQ(engine::Settings::GetString("recAttExtend", ""), "True");
    EXPECT_EQ(engine::Settings::GetInt("recAttCnt", -1), 1);
    // The finished run asked for the review, which completed.
    EXPECT_EQ(engine::Settings::GetInt("setReviewCnt", -1), 6);
    EXPECT_EQ(engine::Settings::GetInt("recReviewPlayCnt", -1), 6 * 6 * 5);
    engine::Settings::Close();
    const std::string review = ReadText(dir_ / "review.jsonl");
    EXPECT_NE(review.find(R"({"error":"None","step":"launch"})"), std::string::npos) << review;

    // Not yet decided: asked once at the start; the desktop settles it as denied.
    r = RunGame("press StartBtn 20", "--tracking not-determined");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string tracking = ReadText(dir_ / "tracking.jsonl");
    EXPECT_NE(tracking.find(R"("status":"Denied")"), std::string::npos) << tracking;
    EXPECT_NE(Log().find("status: Denied"), std::string::npos);

    // A word the service does not know is refused before the game starts.
    EXPECT_EQ(RunGame("wait 1", "--review maybe").status, 2);
}

}  // namespace
