// `tarnhill --headless --script ...`: the game as a player starts it, driven by
// an input script of named button presses and waits. A visit goes through the
// title to a stage, which the autopilot climbs, and back to the title; the
// records it leaves in the settings store are checked against the stage's
// chart. The script's own errors end the program with status 1 and say why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "launcher/launcher_server.h"
#include "platform/system/settings.h"
#include "play/chart_text.h"
#include "sdl/picture.h"
#include "sdl/xvfb_display.h"

namespace {

namespace fs = std::filesystem;

fs::path BinaryDir() {
    const char* dir = std::getenv("TARNHILL_BINARY_DIR");
    return dir != nullptr ? dir : ".";
}

fs::path FreshDataDir(const std::string& name) {
    const auto dir =
        fs::temp_directory_path() / ("tarnhill_hub_e2e_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Result {
    int status = -1;
    std::string errors;  // what the program wrote to stderr
};

// The maker's server the game's launcher asks at every start, with the game
// published at the version it runs, so that the start reaches the title.
tarnhill_test::LauncherServer& Server() {
    static tarnhill_test::LauncherServer server;
    static const bool published = [] {
        tarnhill_test::Publication p;
        p.version = "1.0.0";  // the shipped configuration's ApplicationVersion
        server.Publish(p);
        return true;
    }();
    (void)published;
    return server;
}

// Runs the game headless on `dataDir` with `args` (the script given in a file,
// so no shell quoting gets in its way).
Result RunGame(const std::string& script, const std::string& args, const fs::path& dataDir,
               const std::string& display = "") {
    const fs::path scriptFile = dataDir / "script.txt";
    std::ofstream(scriptFile) << script;
    const fs::path errors = dataDir / "stderr.txt";
    const std::string host = display.empty() ? " --headless " : " ";
    const std::string prefix =
        display.empty()
            ? ""
            : "DISPLAY=" + display + " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ";
    const std::string command = prefix + "TARNHILL_LAUNCHERURL='" + Server().Url() +
                                "' TARNHILL_ASSETS_DIR='" + (BinaryDir() / "assets").string() +
                                "' '" TARNHILL_PROGRAM "'" + host + args + " --script-file '" +
                                scriptFile.string() + "' --data-dir '" + dataDir.string() +
                                "' > /dev/null 2>'" + errors.string() + "'";
    const int status = std::system(command.c_str());
    Result result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.errors = ReadText(errors);
    return result;
}

TEST(HubE2e, ScriptMistakesEndTheRunWithTheirReason) {
    struct Case {
        const char* script;
        const char* said;
    };
    const Case cases[] = {
        {"wait 1; jump StartBtn", "command 2 'jump StartBtn': unknown command 'jump'"},
        {"wait", "command 1 'wait': write wait SECONDS or wait NAME [TIMEOUT]"},
        {"press NoSuchBtn 2",
         "command 1 'press NoSuchBtn 2': 'NoSuchBtn' is not on the screen "
         "(waited 2 s)"},
        {"wait 0.5\nwait NoSuchPanel 1.5", "'NoSuchPanel' did not appear within 1.5 s"},
    };
    const fs::path dir = FreshDataDir("mistakes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Result r = RunGame(c.script, "", dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    }
    fs::remove_all(dir);
}

// The cover is up from the start, and a script that only waits and captures
// runs to its end with status 0.
TEST(HubE2e, TheGameStartsUnderTheCover) {
    const fs::path dir = FreshDataDir("cover");
    const fs::path shot = dir / "start.png";
    const Result r = RunGame("wait 0.5; screenshot " + shot.string() + "; wait 4", "", dir);
    EXPECT_EQ(r.status, 0) << r.errors;
    tarnhill_test::Picture picture(shot);
    ASSERT_TRUE(picture.Loaded());
    // The cover's sky (art/cover/sheet.svg, #8ecae6 a little above the middle)
    // beside the game's name.
    EXPECT_TRUE(tarnhill_test::Near(picture.At(20, picture.Height() / 2), {0x8e, 0xca, 0xe6}, 24));
    fs::remove_all(dir);
}

// Title -> stage select -> stage 1 climbed to Easy by the autopilot -> result
// -> Top -> the title's main menu, which takes a press again.
TEST(HubE2e, AVisitThroughTheTitleClearsAStageAndComesBack) {
    const int stage = 1;
    const chart_text::Counts expected = chart_text::PerfectClimb(chart_text::Read(stage), 0);
    const fs::path dir = FreshDataDir("visit");
    const std::string script =
        "press StartBtn 10\n"
        "press SlctBtn" +
        std::to_string(stage) +
        "\n"
        "press PlayBtn\n"
        "wait TopBtn 240   # the whole track\n"
        "press TopBtn\n"
        "press StartBtn 10\n";
    const Result r = RunGame(script, "--autoplay easy", dir);
    ASSERT_EQ(r.status, 0) << r.errors;

    ASSERT_TRUE(engine::Settings::Open(dir / "settings.db"));
    const std::string n = std::to_string(stage);
    EXPECT_EQ(engine::Settings::GetInt("recStageStep" + n, -1), expected.steps);
    EXPECT_EQ(engine::Settings::GetInt("recStageTurn" + n, -1), expected.turns);
    EXPECT_EQ(engine::Settings::GetInt("recStagePlay" + n, -1), 1);
    EXPECT_EQ(engine::Settings::GetString("recStageLv" + n, ""), "clear,not,not");
    EXPECT_EQ(engine::Settings::GetInt("recTotalStep", -1), expected.steps);
    EXPECT_EQ(engine::Settings::GetInt("recTotalTurn", -1), expected.turns);
    // Nothing else was played.
    EXPECT_EQ(engine::Settings::GetInt("recStagePlay0", -1), 0);
    engine::Settings::Close();
    fs::remove_all(dir);
}

// On the desktop host, in a window under Xvfb and in real time: into stage 1
// from the title, a run that never turns, Retry, the same again, Top, and the
// title's main menu takes a press again. The window's own picture shows the
// cover at the start.
TEST(HubE2e, OnTheDesktopRetryAndTopGoThroughTheCover) {
    tarnhill_test::XvfbDisplay display;
    ASSERT_TRUE(display.Running());
    const int stage = 1;
    const int steps = chart_text::StraightRunSteps(chart_text::Read(stage));
    const fs::path dir = FreshDataDir("desktop");
    const fs::path shot = dir / "start.png";
    const std::string script =
        "wait 0.5\n"
        "screenshot " +
        shot.string() +
        "\n"
        "press StartBtn 10\n"
        "press SlctBtn1\n"
        "press PlayBtn\n"
        "wait RetryBtn 60\n"
        "press RetryBtn\n"
        "wait RetryBtn 60\n"
        "press TopBtn\n"
        "press StartBtn 10\n";
    const Result r = RunGame(script, "--autoplay none", dir, display.Name());
    ASSERT_EQ(r.status, 0) << r.errors;
    tarnhill_test::Picture picture(shot);
    ASSERT_TRUE(picture.Loaded());
    EXPECT_TRUE(tarnhill_test::Near(picture.At(20, picture.Height() / 2), {0x8e, 0xca, 0xe6}, 24));

    ASSERT_TRUE(engine::Settings::Open(dir / "settings.db"));
    EXPECT_EQ(engine::Settings::GetInt("recStagePlay1", -1), 2);
    EXPECT_EQ(engine::Settings::GetInt("recStageStep1", -1), 2 * steps);
    EXPECT_EQ(engine::Settings::GetString("recStageLv1", ""), "not,not,not");
    engine::Settings::Close();
    fs::remove_all(dir);
}

}  // namespace
