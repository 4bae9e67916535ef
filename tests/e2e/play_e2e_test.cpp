// `tarnhill --headless --stage S --autoplay L`: every stage cleared on every
// lane, with the counts the chart says a perfect climb makes; a run that never
// turns; and the records and stones the runs leave in the settings store.
//
// The expected counts come straight from the chart files, read and walked
// here without the game's code; the stones from replaying a run in this
// process and watching which stones the climber touches.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/system/files.h"
#include "platform/system/random.h"
#include "platform/system/settings.h"
#include "play/chart_text.h"
#include "play/play_scene_support.h"
#include "play/stone_watch.h"

namespace {

using chart_text::Counts;

std::filesystem::path BinaryDir() {
    const char* dir = std::getenv("TARNHILL_BINARY_DIR");
    return dir != nullptr ? dir : ".";
}

std::filesystem::path FreshDataDir(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tarnhill_e2e_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs the program; returns its last line of output and the exit status.
std::pair<std::string, int> Run(const std::string& args, const std::filesystem::path& dataDir) {
    const std::string command = "TARNHILL_ASSETS_DIR='" + (BinaryDir() / "assets").string() +
                                "' '" TARNHILL_PROGRAM "' --headless " + args + " --data-dir '" +
                                dataDir.string() + "' 2>'" + (dataDir / "stderr.txt").string() +
                                "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {"", -1};
    }
    std::string last;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        if (!line.empty()) {
            last = line;
        }
    }
    const int status = ::pclose(pipe);
    return {last, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

nlohmann::json RunJson(const std::string& args, const std::filesystem::path& dataDir) {
    const auto [line, status] = Run(args, dataDir);
    EXPECT_EQ(status, 0) << args;
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    EXPECT_TRUE(j.is_object()) << "not a JSON line: " << line;
    return j.is_object() ? j : nlohmann::json::object();
}

const char* kLaneArgs[] = {"easy", "normal", "hard"};
const char* kLaneNames[] = {"EASY", "NORMAL", "HARD"};

class EveryStageAndLane : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(EveryStageAndLane, AutoplayClearsItWithTheChartsCounts) {
    const auto [stage, lane] = GetParam();
    const Counts expected = chart_text::PerfectClimb(chart_text::Read(stage), lane);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12 -O3 wrongly sees an overlap in std::string
    const auto dir = FreshDataDir("s" + std::to_string(stage) + "_" + kLaneArgs[lane]);
    const nlohmann::json j =
        RunJson("--stage " + std::to_string(stage) + " --autoplay " + kLaneArgs[lane], dir);
#pragma GCC diagnostic pop
    EXPECT_EQ(j.value("stage", -1), stage);
    EXPECT_EQ(j.value("lane", ""), kLaneNames[lane]);
    EXPECT_EQ(j.value("steps", -1), expected.steps);
    EXPECT_EQ(j.value("turns", -1), expected.turns);
    EXPECT_EQ(j.value("percent", -1), 100);
    EXPECT_EQ(j.value("cleared", false), true);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Stages, EveryStageAndLane,
                         ::testing::Combine(::testing::Range(0, 11), ::testing::Range(0, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& p) {
                             return "Stage" + std::to_string(std::get<0>(p.param)) + "_" +
                                    kLaneArgs[std::get<1>(p.param)];
                         });

TEST(PlayE2e, NoTurnsLosesAtStage0sFirstTurn) {
    const auto dir = FreshDataDir("none");
    const nlohmann::json j = RunJson("--stage 0 --autoplay none", dir);
    // Easy runs straight up from (0, 0) until its first turn.
    const chart_text::ChartText chart = chart_text::Read(0);
    const int steps = chart_text::StraightRunSteps(chart);
    EXPECT_EQ(j.value("lane", ""), "EASY");
    EXPECT_EQ(j.value("steps", -1), steps);
    EXPECT_EQ(j.value("turns", -1), 0);
    EXPECT_EQ(j.value("percent", -1), chart_text::LostRunCount(steps) * 100 / chart.EndCount());
    EXPECT_EQ(j.value("cleared", true), false);
    std::filesystem::remove_all(dir);
}

// Runs of the program, each replayed in this process with the program's seed
// on a copy of the store it started from: the same staircase, stones and
// climb. The replay counts the stones the climber touched, which the
// program's report and its stored count must match.
class RecordsAcrossRuns : public play_test::PlaySceneFixture {
  protected:
    int ReplayStones(int stage, int lane, unsigned seed, const std::filesystem::path& store) {
        host_.reset();
        engine::Settings::Close();
        engine::Files::SetDataDir(store);
        EXPECT_TRUE(engine::Settings::Open(store / "settings.db"));
        engine::Random::Seed(seed);
        Build(stage, lane);
        play_test::StoneWatch watch;
        watch.Begin(Gm());
        EXPECT_TRUE(StepUntil([this] { return scene_.ResultShown(); }, 60 * 60 * 5));
        EXPECT_EQ(watch.LeftOnTouchedSteps(), 0);
        const int stones = watch.PickedUp();
        host_.reset();
        engine::Settings::Close();
        return stones;
    }
};

TEST_F(RecordsAcrossRuns, RecordsAndStonesAddUp) {
    const auto dir = FreshDataDir("records");
    const auto replay = FreshDataDir("replay");
    struct RunCase {
        int stage;
        const char* lane;
        int laneNo;
    };
    const RunCase runs[] = {
        {0, "easy", 0}, {0, "none", PlayAutopilot::kNoLane}, {0, "hard", 2}, {1, "normal", 1}};
    Counts stage[2];
    int stones = 0;
    unsigned seed = 40;
    for (const RunCase& r : runs) {
        SCOPED_TRACE(std::to_string(r.stage) + " " + r.lane);
        const int lane = r.laneNo;
        const chart_text::ChartText chart = chart_text::Read(r.stage);
        const Counts expected = lane == PlayAutopilot::kNoLane
                                    ? Counts{chart_text::StraightRunSteps(chart), 0}
                                    : chart_text::PerfectClimb(chart, lane);
        stage[r.stage].steps += expected.steps;
        stage[r.stage].turns += expected.turns;

        std::filesystem::remove_all(replay);
        std::filesystem::create_directories(replay);
        for (const char* file : {"settings.db", "settings.db-wal", "settings.db-shm"}) {
            if (std::filesystem::exists(dir / file)) {
                std::filesystem::copy_file(dir / file, replay / file);
            }
        }
        ++seed;
        const nlohmann::json j = RunJson("--seed " + std::to_string(seed) + " --stage " +
                                             std::to_string(r.stage) + " --autoplay " + r.lane,
                                         dir);
        EXPECT_EQ(j.value("steps", -1), expected.steps);
        EXPECT_EQ(j.value("turns", -1), expected.turns);
        const int touched = ReplayStones(r.stage, lane, seed, replay);
        EXPECT_EQ(j.value("stones", -1), touched);
        stones += touched;
    }
    // 30, 20 and 10 to one per lane over some 600 steps: these runs find stones.
    EXPECT_GT(stones, 0);

    ASSERT_TRUE(engine::Settings::Open(dir / "settings.db"));
    EXPECT_EQ(engine::Settings::GetInt("recStageStep0"), stage[0].steps);
    EXPECT_EQ(engine::Settings::GetInt("recStageTurn0"), stage[0].turns);
    EXPECT_EQ(engine::Settings::GetInt("recStagePlay0"), 3);
    EXPECT_EQ(engine::Settings::GetInt("recStageStep1"), stage[1].steps);
    EXPECT_EQ(engine::Settings::GetInt("recStageTurn1"), stage[1].turns);
    EXPECT_EQ(engine::Settings::GetInt("recStagePlay1"), 1);
    EXPECT_EQ(engine::Settings::GetInt("recTotalStep"), stage[0].steps + stage[1].steps);
    EXPECT_EQ(engine::Settings::GetInt("recTotalTurn"), stage[0].turns + stage[1].turns);
    EXPECT_EQ(engine::Settings::GetString("recStageLv0"), "clear,not,clear");
    EXPECT_EQ(engine::Settings::GetString("recStageLv1"), "not,clear,not");
    EXPECT_EQ(engine::Settings::GetString("recStageLv2"), "not,not,not");
    EXPECT_EQ(engine::Settings::GetInt("recStoneCnt"), stones);
    engine::Settings::Close();
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(replay);
}

}  // namespace
