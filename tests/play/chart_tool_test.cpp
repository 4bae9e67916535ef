// Runs the tarnhill-charts program itself, as a developer or the build would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "chart_test_support.h"
#include "play/ChartTable.h"
#include "play/chart_text.h"

#ifndef CHART_TOOL
#error "CHART_TOOL must name the tarnhill-charts program"
#endif

namespace {

using chart_test::LoadShipped;
using chart_test::ReadText;
using chart_test::ReplaceLine;
using chart_test::ScratchDir;
using chart_test::ShippedCharts;
using chart_test::WriteText;

struct RunResult {
    int exitCode = -1;
    std::string out;  // standard output and standard error
};

RunResult RunTool(const std::string& args) {
    RunResult result;
    const std::string command = std::string("'") + CHART_TOOL + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quoted(const std::filesystem::path& path) {
    std::string out = "'";
    out += path.string();
    out += '\'';
    return out;
}

TEST(ChartTool, CheckPassesOnTheShippedCharts) {
    const RunResult r = RunTool("check --dir " + Quoted(ShippedCharts()));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("all 11 charts"), std::string::npos) << r.out;
}

TEST(ChartTool, CheckFailsNamingTheBrokenRows) {
    ScratchDir dir;
    dir.CopyShipped();
    // Stage 4: a Hard row at Bar x 8 - 1. Stage 6: a Normal row missing.
    const Chart stage4 = LoadShipped(4);
    const std::string end4 = std::to_string(chart_text::Read(4).EndCount());
    const int row4 = 150;
    const int line4 = stage4.LineOf(kLaneHard, row4);
    const std::filesystem::path file4 = dir.Path() / ChartFileName(4);
    WriteText(file4, ReplaceLine(ReadText(file4), line4,
                                 std::to_string(stage4.Hard()[row4].column) + " " + end4));
    const size_t normal6 = chart_text::Read(6).lanes[1].size();
    const Chart stage6 = LoadShipped(6);
    const std::filesystem::path file6 = dir.Path() / ChartFileName(6);
    WriteText(file6, ReplaceLine(ReadText(file6), stage6.LineOf(kLaneNormal, 0), ""));

    const RunResult r = RunTool("check --dir " + Quoted(dir.Path()));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("stage 4 lane Hard row 150: time " + end4 +
                         " is at or beyond Bar x 8 - 1 = " + end4 + "  [" + file4.string() +
                         " line " + std::to_string(line4) + "]"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("stage 6 lane Normal row 0: the lane begins at"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("stage 6 lane Normal: " + std::to_string(normal6 - 1) +
                         " rows, expected " + std::to_string(normal6)),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("in 2 of 11 charts"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("stage 5 "), std::string::npos) << r.out;
}

TEST(ChartTool, DumpPrintsOneJsonObjectInChartOrder) {
    const RunResult r = RunTool("dump 0 --dir " + Quoted(ShippedCharts()));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string bar = std::to_string(chart_text::Read(0).bar);
    EXPECT_EQ(r.out.rfind("{\"Bar\":" + bar + ",\"Easy\":[[0,0],[1,2],[2,4],", 0), 0u)
        << r.out.substr(0, 80);
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Bar", "Easy", "Normal", "Hard"}));
    const Chart chart = LoadShipped(0);
    for (int lane = 0; lane < kLaneCount; ++lane) {
        const auto& rows = json[ChartLaneName(lane)];
        ASSERT_EQ(rows.size(), chart.lanes[lane].size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i], nlohmann::ordered_json::array(
                                   {chart.lanes[lane][i].column, chart.lanes[lane][i].time}));
        }
    }
    EXPECT_EQ(json["Normal"][11], nlohmann::ordered_json::array({1, 30}));
}

// The sections the balance report measures the music by are those the charts follow:
// each stage's sections fill exactly the bars of its shipped chart.
TEST(ChartTool, FormCoversEveryStageChartBarForBar) {
    const RunResult r = RunTool("form");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const nlohmann::json form = nlohmann::json::parse(r.out);
    ASSERT_EQ(form.size(), static_cast<size_t>(kStageCount));
    for (int stage = 0; stage < kStageCount; ++stage) {
        int bars = 0;
        for (const auto& section : form[stage]) {
            EXPECT_GT(section["bars"].get<int>(), 0) << "stage " << stage;
            EXPECT_TRUE(section["phrase"] == 4 || section["phrase"] == 5) << "stage " << stage;
            bars += section["bars"].get<int>();
        }
        EXPECT_EQ(bars, chart_text::Read(stage).bar) << "stage " << stage;
    }
}

TEST(ChartTool, RefusesBadArguments) {
    for (const char* args : {"", "dump", "dump 11", "dump -1", "dump x", "check extra",
                             "generate --seed", "generate --seed -3", "generate", "frobnicate",
                             "check --seed 3", "form 3", "form --dir /tmp"}) {
        EXPECT_EQ(RunTool(args).exitCode, 2) << args;
    }
    EXPECT_EQ(RunTool("--help").exitCode, 0);
    // A missing folder is a problem with the charts, not with the arguments.
    const RunResult missing = RunTool("check --dir /nonexistent/charts");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("stage 0: /nonexistent/charts/stage00.txt: cannot open"),
              std::string::npos)
        << missing.out;
}

TEST(ChartTool, GenerateIsReproducibleAndWritesCheckedCharts) {
    ScratchDir first;
    ScratchDir second;
    const RunResult a = RunTool("generate --seed 5 --out " + Quoted(first.Path() / "charts"));
    ASSERT_EQ(a.exitCode, 0) << a.out;
    // A chart made anew keeps the shipped chart's length and row counts.
    const chart_text::ChartText stage10 = chart_text::Read(10);
    EXPECT_NE(a.out.find("stage 10: Bar " + std::to_string(stage10.bar) + ", rows " +
                         std::to_string(stage10.lanes[0].size()) + " / " +
                         std::to_string(stage10.lanes[1].size()) + " / " +
                         std::to_string(stage10.lanes[2].size())),
              std::string::npos)
        << a.out;
    ASSERT_EQ(RunTool("generate --seed 5 --out " + Quoted(second.Path())).exitCode, 0);
    for (int stage = 0; stage < kStageCount; ++stage) {
        const std::string text = ReadText(first.Path() / "charts" / ChartFileName(stage));
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text, ReadText(second.Path() / ChartFileName(stage))) << stage;
        EXPECT_NE(text.find("--seed 5"), std::string::npos);
    }
    EXPECT_EQ(RunTool("check --dir " + Quoted(second.Path())).exitCode, 0);
    EXPECT_FALSE(std::filesystem::is_empty(second.Path()));
    for (const auto& entry : std::filesystem::directory_iterator(second.Path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "no temporary files are left";
    }
}

}  // namespace
