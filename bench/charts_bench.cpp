// How long the game takes to read and check every stage chart. The budget for all 11
// together is 5 ms; the program prints the figure and exits 1 when it is over.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/log.h"
#include "play/ChartCheck.h"
#include "play/ChartFile.h"
#include "play/ChartTable.h"
#include "play/GmStageData.h"

namespace {

constexpr double kBudgetMs = 5.0;

const char* ChartDir() {
    return TARNHILL_BENCH_CHARTS;
}

// The whole load as the game does it: 11 files read, parsed and checked.
void BM_LoadAllCharts(benchmark::State& state) {
    for (auto _ : state) {
        const int playable = GmStageData::LoadCharts(ChartDir());
        if (playable != kStageCount)
            state.SkipWithError("a shipped chart failed to load");
        benchmark::DoNotOptimize(playable);
    }
}
BENCHMARK(BM_LoadAllCharts)->Unit(benchmark::kMillisecond);

// Parsing and checking only, from text in memory: what is left without the file system.
void BM_ParseAndCheckAllCharts(benchmark::State& state) {
    std::vector<std::string> texts;
    for (int stage = 0; stage < kStageCount; ++stage) {
        std::ifstream in(std::string(ChartDir()) + "/" + ChartFileName(stage), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    for (auto _ : state) {
        size_t problems = 0;
        for (int stage = 0; stage < kStageCount; ++stage) {
            const ChartParseResult parsed = ParseChartText(texts[stage]);
            problems += parsed.chart ? CheckChart(stage, *parsed.chart).size() : 1;
        }
        if (problems != 0)
            state.SkipWithError("a shipped chart failed its check");
        benchmark::DoNotOptimize(problems);
    }
}
BENCHMARK(BM_ParseAndCheckAllCharts)->Unit(benchmark::kMillisecond);

// Selecting one stage: the copy into the current chart (the largest, stage 7).
void BM_InitLargestStage(benchmark::State& state) {
    GmStageData::LoadCharts(ChartDir());
    for (auto _ : state) benchmark::DoNotOptimize(GmStageData::Init(7));
}
BENCHMARK(BM_InitLargestStage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figure against the budget, as the median of a few cold-ish loads.
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
        GmStageData::Reset();
        const auto start = std::chrono::steady_clock::now();
        GmStageData::LoadCharts(ChartDir());
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf(
        "all 11 charts loaded and checked: median %.3f ms, worst %.3f ms (budget %.1f ms)\n",
        median, ms.back(), kBudgetMs);
    return median < kBudgetMs ? 0 : 1;
}
