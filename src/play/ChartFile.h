// A stage chart as plain data, and its text form on disk.
//
// A chart is a length in bars and three lanes of steps (Easy, Normal, Hard). Each
// step is a row of two signed 32-bit integers: the column it stands in (one column is
// one step width sideways, any sign) and the time it is stood on, in half-beats from
// the start of the track (a beat is 2 half-beats, a bar 8). Rows keep the order in
// which they are written; the staircase builder relies on that order.
//
// The text form is meant to be read and edited by hand:
//
//     # comments run from '#' to the end of the line; blank lines are ignored
//     Bar 33
//     Easy
//     0 0
//     1 2
//     ...
//     Normal
//     3 10
//     ...
//     Hard
//     0 96
//     ...
//
// "Bar N" comes first, then the three lane headers in the order Easy, Normal, Hard,
// each followed by its rows, one "column time" pair per line. The reader only checks
// the syntax; whether the steps make a playable chart is ChartCheck's job.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ChartRow {
    int32_t column = 0;  // sideways position in step widths
    int32_t time = 0;    // half-beats from the start of the track; even for every step

    friend bool operator==(const ChartRow&, const ChartRow&) = default;
};

using ChartLaneRows = std::vector<ChartRow>;

enum ChartLane : int { kLaneEasy = 0, kLaneNormal = 1, kLaneHard = 2 };
inline constexpr int kLaneCount = 3;

// "Easy", "Normal", "Hard".
const char* ChartLaneName(int lane);

struct Chart {
    int32_t Bar = 0;
    std::array<ChartLaneRows, kLaneCount> lanes;
    // The line of the text each row was read from (1-based), parallel to lanes; empty
    // for a chart that was built in memory.
    std::array<std::vector<int>, kLaneCount> lines;

    const ChartLaneRows& Easy() const { return lanes[kLaneEasy]; }
    const ChartLaneRows& Normal() const { return lanes[kLaneNormal]; }
    const ChartLaneRows& Hard() const { return lanes[kLaneHard]; }

    // Source line of a row, or 0 when unknown.
    int LineOf(int lane, int row) const;
};

struct ChartParseResult {
    std::optional<Chart> chart;  // set when the text was read completely
    std::string error;           // otherwise what was wrong
    int line = 0;                // and on which line (0: the text as a whole)
};

ChartParseResult ParseChartText(std::string_view text);

// Reads and parses one file; a file that cannot be read is reported like a parse error
// with line 0.
ChartParseResult ReadChartFile(const std::filesystem::path& path);

// The text form of a chart. `header` is written first as comment lines (one per line
// of the string, each prefixed with "# "); a comment marks the start of every bar so
// that a reader can find a place in the music.
std::string FormatChartText(const Chart& chart, std::string_view header);

// The file name of a stage's chart inside the chart folder: "stage00.txt" to
// "stage10.txt".
std::string ChartFileName(int stage);
