// The game as a player starts it on the desktop: the real `tarnhill` program
// in a window under a private Xvfb display, talking to the real maker's server
// on loopback.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdl/picture.h"
#include "sdl/xvfb_display.h"
#include "server/support/process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

std::string SourceDir() {
    const char* dir = std::getenv("TARNHILL_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

int Admin(const std::string& db, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TARNHILL_SERVER_BINARY, "admin", "--db", db};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    const int status = testsupport::Run(argv, &output);
    EXPECT_EQ(status, 0) << output;
    return status;
}

// Polls `done` until it holds or `seconds` pass, and says whether it held.
template <typename Done>
bool WaitUntil(Done done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

class DesktopGame : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { tarnhill_test::SuiteDisplay::Start(); }
    static void TearDownTestSuite() { tarnhill_test::SuiteDisplay::Stop(); }
    void SetUp() override {
        ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running()) << "Xvfb could not be started";
    }

    // The game's environment: the private display, silent audio, leak checks
    // off (the X and GL client libraries leave allocations at exit).
    std::vector<std::string> GameEnv(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> env = {"DISPLAY=" + tarnhill_test::SuiteDisplay::Name(),
                                        "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }
};

// The window build's property check reaches the server and the server's
// tuning is what the game then plays with.
TEST_F(DesktopGame, TheWindowFetchesTheServersTuning) {
    TempDir dir("tarnhill-desktop-game");
    const std::string db = "sqlite:" + (dir / "server.db");
    ASSERT_EQ(Admin(db, {"seed", SourceDir() + "/server/seed/dev-seed.json"}), 0);
    // Values no default has, so that they can only have come from the server.
    ASSERT_EQ(Admin(db, {"tuning", "set", "StoneRate0", "2"}), 0);
    ASSERT_EQ(Admin(db, {"tuning", "set", "StoneRate1", "5"}), 0);
    ASSERT_EQ(Admin(db, {"tuning", "set", "StoneRate2", "7"}), 0);
    ASSERT_EQ(Admin(db, {"tuning", "set", "InstWaitCnt", "6"}), 0);
    ASSERT_EQ(Admin(db, {"tuning", "set", "RewardCnt", "9"}), 0);

    const int port = testsupport::FreePort();
    const pid_t server = testsupport::Spawn(
        {TARNHILL_SERVER_BINARY, "serve", "--listen", "127.0.0.1:" + std::to_string(port), "--db",
         db, "--access-log", dir / "access.log"},
        dir / "server.log");
    ASSERT_GT(server, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";

    // What the server answers the game's property request, read as the game
    // reads it.
    std::string answer;
    ASSERT_TRUE(WaitUntil(
        [&] {
            answer.clear();
            return testsupport::Run({"curl", "-sf", base + "appli/Tarnhill/PropertyV3.php"},
                                    &answer) == 0;
        },
        20))
        << testsupport::ReadFile(dir / "server.log");
    const nlohmann::json tuning = nlohmann::json::parse(answer);
    const auto number = [&](const char* name) {
        const nlohmann::json& v = tuning.at(name);
        return v.is_string() ? v.get<std::string>() : std::to_string(v.get<long long>());
    };
    const std::string expected = "Property: StoneRate " + number("StoneRate0") + " " +
                                 number("StoneRate1") + " " + number("StoneRate2") +
                                 ", InstWaitCnt " + number("InstWaitCnt") + ", RewardCnt " +
                                 number("RewardCnt");

    const std::string data = dir / "game";
    const pid_t game =
        testsupport::Spawn({TARNHILL_GAME_BINARY, "--stage", "0", "--data-dir", data},
                           dir / "game.out", GameEnv({"TARNHILL_LAUNCHERURL=" + base}));
    ASSERT_GT(game, 0);
    const std::string log = data + "/tarnhill.log";
    const bool fetched = WaitUntil(
        [&] { return testsupport::ReadFile(log).find(expected) != std::string::npos; }, 60);
    const bool windowOpen = testsupport::ReadFile(log).find("Window: ") != std::string::npos;
    ::kill(game, SIGTERM);
    EXPECT_EQ(testsupport::WaitFor(game, 20), 0);
    ::kill(server, SIGTERM);
    testsupport::WaitFor(server, 20);

    const std::string text = testsupport::ReadFile(log);
    EXPECT_TRUE(windowOpen) << text;
    EXPECT_TRUE(fetched) << "expected \"" << expected << "\" in\n" << text;
    EXPECT_EQ(text.find("no HTTP client"), std::string::npos) << text;
    EXPECT_NE(testsupport::ReadFile(dir / "access.log").find("PropertyV3.php"), std::string::npos);
}

// --screen makes the window a tall phone's: the layout follows its aspect.
TEST_F(DesktopGame, ScreenOptionShapesTheWindow) {
    TempDir dir("tarnhill-desktop-screen");
    const std::string shot = dir / "tall.png";
    const std::string data = dir / "game";
    const int status =
        testsupport::Run({TARNHILL_GAME_BINARY, "--stage", "0", "--screen", "1080x2340", "--frames",
                          "20", "--screenshot", shot, "--data-dir", data},
                         nullptr, GameEnv());
    ASSERT_EQ(status, 0) << testsupport::ReadFile(data + "/tarnhill.log");
    tarnhill_test::Picture picture{fs::path(shot)};
    ASSERT_TRUE(picture.Loaded());
    // 1080 x 2340 does not fit the 1280 x 1024 display: the window keeps the
    // phone's aspect, shrunk.
    EXPECT_LE(picture.Height(), 1024);
    EXPECT_NEAR(static_cast<double>(picture.Height()) / picture.Width(), 2340.0 / 1080.0, 0.02);
    // The layout saw a tall screen: its world is 6.4 wide and 6.4 x 2340 / 1080 high.
    const std::string log = testsupport::ReadFile(data + "/tarnhill.log");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(world ([0-9.]+) x ([0-9.]+) units)")))
        << log;
    EXPECT_NEAR(std::stod(m[1]), 6.4, 1e-3);
    EXPECT_NEAR(std::stod(m[2]), 6.4 * picture.Height() / picture.Width(), 0.05);
}

// A window started to capture a run's result plays the run, writes the
// picture of the result board and ends by itself.
TEST_F(DesktopGame, ACaptureOfTheResultEndsTheSession) {
    TempDir dir("tarnhill-desktop-result");
    const std::string shot = dir / "result.png";
    const std::string data = dir / "game";
    std::string output;
    const int status = testsupport::Run(
        {TARNHILL_GAME_BINARY, "--stage", "0", "--autoplay", "none", "--screenshot", shot,
         "--data-dir", data},
        &output, GameEnv());
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("\"cleared\":false"), std::string::npos) << output;
    tarnhill_test::Picture picture{fs::path(shot)};
    EXPECT_TRUE(picture.Loaded());
}

}  // namespace
