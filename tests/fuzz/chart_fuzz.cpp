// Chart files: the reader, the writer and the checker the game runs over every
// chart it loads.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "play/ChartCheck.h"
#include "play/ChartFile.h"
#include "play/ChartTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ChartParseResult parsed = ParseChartText(fuzz::AsText(data, size));
    if (!parsed.chart) {
        FUZZ_CHECK(!parsed.error.empty());
        return 0;
    }
    const Chart& chart = *parsed.chart;
    for (int lane = 0; lane < kLaneCount; ++lane) {
        FUZZ_CHECK(chart.lines[lane].size() == chart.lanes[lane].size());
    }

    // Whatever the reader takes, the writer writes back so that it reads the same.
    const ChartParseResult again = ParseChartText(FormatChartText(chart, "header\nsecond line"));
    FUZZ_CHECK(again.chart.has_value());
    FUZZ_CHECK(again.chart->Bar == chart.Bar);
    FUZZ_CHECK(again.chart->lanes == chart.lanes);

    for (int stage = 0; stage < kStageCount; ++stage) {
        const std::vector<ChartViolation> violations = CheckChart(stage, chart);
        for (const ChartViolation& v : violations) {
            FUZZ_CHECK(v.stage == stage);
            FUZZ_CHECK(!v.text.empty());
            FUZZ_CHECK(v.lane >= -1 && v.lane < kLaneCount);
        }
        // The written form of a chart that passes passes too: the chart tool checks
        // what it writes and the game what it reads.
        if (violations.empty()) {
            FUZZ_CHECK(CheckChart(stage, *again.chart).empty());
        }
    }
    return 0;
}
