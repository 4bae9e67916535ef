// `tarnhill --headless --stage S --autoplay L`: every stage cleared on every
// lane, with the counts the chart says a perfect climb makes; a run that never
// turns; and the records the runs leave in the settings store.
//
// The expected values come straight from the chart files, read and walked
// here without the game's code.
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

#include "platform/system/settings.h"

namespace {

struct Row {
    int column;
    int time;
};

struct ChartText {
    int bar = 0;
    std::array<std::vector<Row>, 3> lanes;
};

std::filesystem::path SourceDir() {
    const char* dir = std::getenv("TARNHILL_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

std::filesystem::path BinaryDir() {
    const char* dir = std::getenv("TARNHILL_BINARY_DIR");
    return dir != nullptr ? dir : ".";
}

ChartText ReadChart(int stage) {
    char name[32];
    std::snprintf(name, sizeof name, "stage%02d.txt", stage);
    std::ifstream in(SourceDir() / "assets" / "charts" / name);
    ChartText chart;
    int lane = -1;
    std::string line;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) {
            continue;
        }
        if (first == "Bar") {
            words >> chart.bar;
        } else if (first == "Easy" || first == "Normal" || first == "Hard") {
            lane = first == "Easy" ? 0 : first == "Normal" ? 1 : 2;
        } else if (lane >= 0) {
            Row row{std::stoi(first), 0};
            words >> row.time;
            chart.lanes[static_cast<size_t>(lane)].push_back(row);
        }
    }
    return chart;
}

// Depth-first over the steps, one column to a side per beat: within a lane,
// from Easy onto Normal's first step at its time, from Normal onto Hard's.
// The climb to `target` must end on the target lane's last step.
bool Climb(const ChartText& chart, int lane, size_t index, int target, std::vector<int>& path) {
    const std::vector<Row>& rows = chart.lanes[static_cast<size_t>(lane)];
    const Row here = rows[index];
    path.push_back(here.column);
    if (here.time == chart.bar * 8 - 2) {
        if (lane == target) {
            return true;
        }
        path.pop_back();
        return false;
    }
    const int next = here.time + 2;
    if (lane < target) {
        const std::vector<Row>& up = chart.lanes[static_cast<size_t>(lane + 1)];
        if (!up.empty() && up.front().time == next &&
            std::abs(up.front().column - here.column) == 1 &&
            Climb(chart, lane + 1, 0, target, path)) {
            return true;
        }
    }
    for (size_t j = index + 1; j < rows.size() && rows[j].time <= next; ++j) {
        if (rows[j].time == next && std::abs(rows[j].column - here.column) == 1 &&
            Climb(chart, lane, j, target, path)) {
            return true;
        }
    }
    path.pop_back();
    return false;
}

struct Expected {
    int steps = 0;
    int turns = 0;
};

Expected ExpectedClimb(int stage, int lane) {
    const ChartText chart = ReadChart(stage);
    std::vector<int> path;
    EXPECT_TRUE(Climb(chart, 0, 0, lane, path)) << "no climb in the chart of stage " << stage;
    Expected e;
    e.steps = static_cast<int>(path.size());
    int direction = 1;  // the first hop goes right
    for (size_t k = 1; k < path.size(); ++k) {
        const int d = path[k] - path[k - 1];
        if (d != direction) {
            ++e.turns;
            direction = d;
        }
    }
    return e;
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
    const Expected expected = ExpectedClimb(stage, lane);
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
    // Easy runs straight from (0, 0) to (8, 16) and turns there.
    EXPECT_EQ(j.value("lane", ""), "EASY");
    EXPECT_EQ(j.value("steps", -1), 9);
    EXPECT_EQ(j.value("turns", -1), 0);
    EXPECT_EQ(j.value("percent", -1), 19 * 100 / 263);
    EXPECT_EQ(j.value("cleared", true), false);
    std::filesystem::remove_all(dir);
}

TEST(PlayE2e, RecordsAddUpAcrossRuns) {
    const auto dir = FreshDataDir("records");
    struct RunCase {
        int stage;
        const char* lane;
    };
    const RunCase runs[] = {{0, "easy"}, {0, "none"}, {0, "hard"}, {1, "normal"}};
    int stageSteps[2] = {0, 0};
    int stageTurns[2] = {0, 0};
    int stones = 0;
    for (const RunCase& r : runs) {
        const nlohmann::json j =
            RunJson("--stage " + std::to_string(r.stage) + " --autoplay " + r.lane, dir);
        stageSteps[r.stage] += j.value("steps", 0);
        stageTurns[r.stage] += j.value("turns", 0);
        stones += j.value("stones", 0);
    }
    ASSERT_TRUE(engine::Settings::Open(dir / "settings.db"));
    EXPECT_EQ(engine::Settings::GetInt("recStageStep0"), stageSteps[0]);
    EXPECT_EQ(engine::Settings::GetInt("recStageTurn0"), stageTurns[0]);
    EXPECT_EQ(engine::Settings::GetInt("recStagePlay0"), 3);
    EXPECT_EQ(engine::Settings::GetInt("recStageStep1"), stageSteps[1]);
    EXPECT_EQ(engine::Settings::GetInt("recStagePlay1"), 1);
    EXPECT_EQ(engine::Settings::GetInt("recTotalStep"), stageSteps[0] + stageSteps[1]);
    EXPECT_EQ(engine::Settings::GetInt("recTotalTurn"), stageTurns[0] + stageTurns[1]);
    EXPECT_EQ(engine::Settings::GetString("recStageLv0"), "clear,not,clear");
    EXPECT_EQ(engine::Settings::GetString("recStageLv1"), "not,clear,not");
    EXPECT_EQ(engine::Settings::GetString("recStageLv2"), "not,not,not");
    // Stones: 30, 20 and 10 to one per lane over some 600 steps; the count
    // grows by exactly those picked up.
    EXPECT_GT(stones, 0);
    EXPECT_EQ(engine::Settings::GetInt("recStoneCnt"), stones);
    engine::Settings::Close();
    std::filesystem::remove_all(dir);
}

}  // namespace
