#include "play/GmStageData.h"

#include "platform/system/files.h"
#include "platform/system/log.h"
#include "play/ChartCheck.h"

int32_t GmStageData::Bar = 0;
ChartLaneRows GmStageData::Easy;
ChartLaneRows GmStageData::Normal;
ChartLaneRows GmStageData::Hard;
std::array<std::optional<Chart>, kStageCount> GmStageData::stages_;
bool GmStageData::loaded_ = false;

namespace {

// A broken chart can fail on every row; the first few lines say what is wrong without
// burying the rest of the log.
constexpr size_t kMaxLoggedViolations = 10;

std::string Where(const std::filesystem::path& file, int line) {
    std::string out = file.string();
    if (line > 0)
        out += " line " + std::to_string(line);
    return out;
}

void ClearCurrent() {
    GmStageData::Bar = 0;
    GmStageData::Easy.clear();
    GmStageData::Normal.clear();
    GmStageData::Hard.clear();
}

}  // namespace

const ChartLaneRows& GmStageData::Lane(int lv) {
    if (lv == kLaneNormal)
        return Normal;
    if (lv == kLaneHard)
        return Hard;
    return Easy;
}

bool GmStageData::Init(int32_t stageNo) {
    if (stageNo < 0 || stageNo >= kStageCount)
        return false;
    if (!loaded_)
        LoadCharts(DefaultChartDir());
    const std::optional<Chart>& chart = stages_[stageNo];
    if (!chart) {
        engine::LogError("Error: stage " + std::to_string(stageNo) +
                         " has no playable chart; nothing to build");
        ClearCurrent();
        return false;
    }
    Bar = chart->Bar;
    Easy = chart->lanes[kLaneEasy];
    Normal = chart->lanes[kLaneNormal];
    Hard = chart->lanes[kLaneHard];
    return true;
}

int GmStageData::LoadCharts(const std::filesystem::path& chartDir) {
    loaded_ = true;
    int playable = 0;
    for (int stage = 0; stage < kStageCount; ++stage) {
        stages_[stage].reset();
        const std::filesystem::path file = chartDir / ChartFileName(stage);
        ChartParseResult parsed = ReadChartFile(file);
        if (!parsed.chart) {
            engine::LogError("Error: " + Where(file, parsed.line) + ": " + parsed.error +
                             "; stage " + std::to_string(stage) + " is not playable");
            continue;
        }
        const std::vector<ChartViolation> violations = CheckChart(stage, *parsed.chart);
        if (!violations.empty()) {
            for (size_t i = 0; i < violations.size() && i < kMaxLoggedViolations; ++i) {
                engine::LogError("Error: " + Where(file, violations[i].line) + ": " +
                                 violations[i].ToString());
            }
            std::string summary = "Error: " + file.string() + " breaks the chart rules in " +
                                  std::to_string(violations.size()) + " place" +
                                  (violations.size() == 1 ? "" : "s");
            if (violations.size() > kMaxLoggedViolations) {
                summary +=
                    " (" + std::to_string(violations.size() - kMaxLoggedViolations) + " not shown)";
            }
            engine::LogError(summary + "; stage " + std::to_string(stage) + " is not playable");
            continue;
        }
        parsed.chart->lines = {};  // only needed to report problems
        stages_[stage] = std::move(parsed.chart);
        ++playable;
    }
    return playable;
}

bool GmStageData::Loaded() {
    return loaded_;
}

bool GmStageData::IsPlayable(int32_t stageNo) {
    return StageChart(stageNo) != nullptr;
}

const Chart* GmStageData::StageChart(int32_t stageNo) {
    if (stageNo < 0 || stageNo >= kStageCount)
        return nullptr;
    if (!loaded_)
        LoadCharts(DefaultChartDir());
    return stages_[stageNo] ? &*stages_[stageNo] : nullptr;
}

std::filesystem::path GmStageData::DefaultChartDir() {
    return engine::Files::AssetsDir() / "charts";
}

void GmStageData::Reset() {
    for (std::optional<Chart>& chart : stages_) chart.reset();
    loaded_ = false;
    ClearCurrent();
}
