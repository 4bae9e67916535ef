// tarnhill-charts: writes, checks and prints the stage charts.
//
//   tarnhill-charts generate [--seed N] --out DIR     compose all charts and write them
//   tarnhill-charts check [--dir DIR]                 check every chart, exit 1 on a problem
//   tarnhill-charts dump STAGE [--dir DIR]            print one chart as JSON
//   tarnhill-charts form                              print the stages' sections as JSON
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "charts/ChartCompose.h"
#include "platform/system/files.h"
#include "play/ChartCheck.h"
#include "play/ChartFile.h"
#include "play/ChartTable.h"
#include "play/GmStageData.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

void Usage(std::FILE* to) {
    std::fputs(
        "usage: tarnhill-charts generate [--seed N] --out DIR\n"
        "       tarnhill-charts check [--dir DIR]\n"
        "       tarnhill-charts dump STAGE [--dir DIR]\n"
        "       tarnhill-charts form\n"
        "\n"
        "generate  composes the charts of all 11 stages from the seed (default 1) and\n"
        "          writes them to DIR (assets/charts of the source tree remakes the\n"
        "          shipped charts); the same seed always writes the same files\n"
        "check     checks every chart in DIR against the chart rules and the stages'\n"
        "          sizes, prints each problem as \"stage S lane L row R: ...\" and exits 1\n"
        "          when there is one\n"
        "dump      prints stage STAGE (0 to 10) as one JSON object\n"
        "          {\"Bar\": n, \"Easy\": [[column, time], ...], \"Normal\": [...], \"Hard\": "
        "[...]}\n"
        "form      prints the sections the charts follow, read from each stage's score,\n"
        "          as one JSON array by stage: [[{\"bars\": n, \"energy\": e, \"phrase\": p},\n"
        "          ...], ...] (energy 0 calm to 2 loudest; phrase = bars per phrase)\n"
        "\n"
        "DIR for check and dump defaults to the game's charts: $TARNHILL_ASSETS_DIR/charts\n"
        "when that is set, otherwise those of the build or installed copy this program\n"
        "belongs to.\n",
        to);
}

bool ParseNumber(std::string_view text, uint64_t& value) {
    if (text.empty() || text.size() > 19)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// Writes through a temporary file so that an interrupted run never leaves half a chart.
bool WriteFile(const fs::path& path, const std::string& text, std::string& error) {
    std::string tempName = ".";
    tempName += path.filename().string();
    tempName += ".tmp";
    const fs::path temp = path.parent_path() / tempName;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            error = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        error = "cannot replace " + path.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

int Generate(uint64_t seed, const fs::path& out) {
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", out.string().c_str(), ec.message().c_str());
        return kExitProblems;
    }
    // Compose everything before writing anything, so that a stage that cannot be made
    // leaves the folder as it was.
    std::vector<std::string> texts;
    for (int stage = 0; stage < kStageCount; ++stage) {
        const ComposedChart composed = ComposeStage(stage, seed);
        if (!composed.ok) {
            std::fprintf(stderr, "stage %d: %s; nothing written\n", stage, composed.error.c_str());
            return kExitProblems;
        }
        const Chart& c = composed.chart;
        std::printf("stage %2d: Bar %d, rows %zu / %zu / %zu (attempt %d)\n", stage, c.Bar,
                    c.Easy().size(), c.Normal().size(), c.Hard().size(), composed.attempts);
        std::fflush(stdout);
        texts.push_back(ComposedChartText(stage, c, seed));
    }
    for (int stage = 0; stage < kStageCount; ++stage) {
        std::string error;
        if (!WriteFile(out / ChartFileName(stage), texts[stage], error)) {
            std::fprintf(stderr, "stage %d: %s\n", stage, error.c_str());
            return kExitProblems;
        }
    }
    std::printf("wrote %d charts to %s (seed %llu)\n", kStageCount, out.string().c_str(),
                static_cast<unsigned long long>(seed));
    return 0;
}

int Check(const fs::path& dir) {
    const auto started = std::chrono::steady_clock::now();
    int problems = 0;
    int failing = 0;
    for (int stage = 0; stage < kStageCount; ++stage) {
        const fs::path file = dir / ChartFileName(stage);
        const ChartParseResult parsed = ReadChartFile(file);
        if (!parsed.chart) {
            std::printf("stage %d: %s", stage, file.string().c_str());
            if (parsed.line > 0)
                std::printf(" line %d", parsed.line);
            std::printf(": %s\n", parsed.error.c_str());
            ++problems;
            ++failing;
            continue;
        }
        const std::vector<ChartViolation> violations = CheckChart(stage, *parsed.chart);
        for (const ChartViolation& v : violations) {
            std::printf("%s", v.ToString().c_str());
            if (v.line > 0)
                std::printf("  [%s line %d]", file.string().c_str(), v.line);
            std::printf("\n");
        }
        problems += static_cast<int>(violations.size());
        failing += violations.empty() ? 0 : 1;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    if (problems == 0) {
        std::printf("all %d charts in %s pass (read and checked in %.2f ms)\n", kStageCount,
                    dir.string().c_str(), ms);
        return 0;
    }
    std::printf("%d problem%s in %d of %d charts in %s\n", problems, problems == 1 ? "" : "s",
                failing, kStageCount, dir.string().c_str());
    return kExitProblems;
}

int Dump(int stage, const fs::path& dir) {
    const fs::path file = dir / ChartFileName(stage);
    const ChartParseResult parsed = ReadChartFile(file);
    if (!parsed.chart) {
        std::fprintf(stderr, "stage %d: %s", stage, file.string().c_str());
        if (parsed.line > 0)
            std::fprintf(stderr, " line %d", parsed.line);
        std::fprintf(stderr, ": %s\n", parsed.error.c_str());
        return kExitProblems;
    }
    // A chart that breaks the rules is still printed, so that it can be looked at.
    for (const ChartViolation& v : CheckChart(stage, *parsed.chart)) {
        std::fprintf(stderr, "warning: %s\n", v.ToString().c_str());
    }
    nlohmann::ordered_json json;
    json["Bar"] = parsed.chart->Bar;
    for (int lane = 0; lane < kLaneCount; ++lane) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const ChartRow& row : parsed.chart->lanes[lane])
            rows.push_back({row.column, row.time});
        json[ChartLaneName(lane)] = std::move(rows);
    }
    std::cout << json.dump() << '\n';
    return 0;
}

// The sections of every stage, for tools that measure the music phrase by phrase.
int Form() {
    nlohmann::json stages = nlohmann::json::array();
    for (int stage = 0; stage < kStageCount; ++stage) {
        nlohmann::json sections = nlohmann::json::array();
        for (const StageSection& s : StageForm(stage))
            sections.push_back({{"bars", s.bars}, {"energy", s.energy}, {"phrase", s.phrase}});
        stages.push_back(std::move(sections));
    }
    std::cout << stages.dump() << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        Usage(stderr);
        return kExitUsage;
    }
    const std::string_view command = args[0];
    if (command == "-h" || command == "--help" || command == "help") {
        Usage(stdout);
        return 0;
    }
    uint64_t seed = kDefaultChartSeed;
    fs::path dir;
    bool haveDir = false;
    std::vector<std::string_view> positional;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string_view a = args[i];
        const bool wantsValue = a == "--seed" || a == "--out" || a == "--dir";
        if (wantsValue && i + 1 >= args.size()) {
            std::fprintf(stderr, "%.*s needs a value\n", static_cast<int>(a.size()), a.data());
            return kExitUsage;
        }
        if (a == "--seed" && command == "generate") {
            if (!ParseNumber(args[++i], seed)) {
                std::fprintf(stderr, "--seed takes a whole number\n");
                return kExitUsage;
            }
        } else if ((a == "--out" && command == "generate") ||
                   (a == "--dir" && command != "generate")) {
            dir = fs::path(std::string(args[++i]));
            haveDir = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "unknown option %.*s for %.*s\n", static_cast<int>(a.size()),
                         a.data(), static_cast<int>(command.size()), command.data());
            return kExitUsage;
        } else {
            positional.push_back(a);
        }
    }

    if (command == "generate") {
        if (!positional.empty()) {
            Usage(stderr);
            return kExitUsage;
        }
        if (!haveDir) {
            // The program knows no source tree; the folder to rewrite is named.
            std::fprintf(stderr,
                         "generate needs --out DIR (assets/charts of the source tree to remake "
                         "the shipped charts)\n");
            return kExitUsage;
        }
        return Generate(seed, dir);
    }
    if (command == "form") {
        if (!positional.empty() || haveDir) {
            Usage(stderr);
            return kExitUsage;
        }
        return Form();
    }
    if (!haveDir) {
        engine::Files::LocateAssetsFromExecutable();
        dir = GmStageData::DefaultChartDir();
    }
    if (command == "check") {
        if (!positional.empty()) {
            Usage(stderr);
            return kExitUsage;
        }
        return Check(dir);
    }
    if (command == "dump") {
        uint64_t stage = 0;
        if (positional.size() != 1 || !ParseNumber(positional[0], stage) ||
            stage >= static_cast<uint64_t>(kStageCount)) {
            std::fprintf(stderr, "dump takes one stage number from 0 to %d\n", kStageCount - 1);
            return kExitUsage;
        }
        return Dump(static_cast<int>(stage), dir);
    }
    std::fprintf(stderr, "unknown command %.*s\n", static_cast<int>(command.size()),
                 command.data());
    Usage(stderr);
    return kExitUsage;
}
