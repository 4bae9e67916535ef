// The shipped chart files read and walked without the game's code, so that
// the play tests take their expected counts from the charts themselves and
// keep passing when the charts are composed anew.
//
// A chart file: '#' starts a comment, "Bar N", then the lanes "Easy",
// "Normal" and "Hard", each followed by its rows, one "column time" a line.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace chart_text {

struct Row {
    int column = 0;
    int time = 0;  // half-beats
};

struct ChartText {
    int bar = 0;
    std::array<std::vector<Row>, 3> lanes;  // Easy, Normal, Hard

    // The half-beat count at which the stage is cleared.
    int EndCount() const { return bar * 8 - 1; }
    // The time of a lane's first row (where the lane branches off).
    int FirstTime(int lane) const { return lanes[static_cast<size_t>(lane)].front().time; }
    // The rows of `lane` at `time`, in the order of the file.
    std::vector<Row> At(int lane, int time) const {
        std::vector<Row> out;
        for (const Row& row : lanes[static_cast<size_t>(lane)]) {
            if (row.time == time)
                out.push_back(row);
        }
        return out;
    }
    bool Has(int lane, int column, int time) const {
        for (const Row& row : lanes[static_cast<size_t>(lane)]) {
            if (row.time == time && row.column == column)
                return true;
        }
        return false;
    }
};

inline std::filesystem::path SourceDir() {
    const char* dir = std::getenv("TARNHILL_SOURCE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

inline ChartText Read(int stage) {
    char name[32];
    std::snprintf(name, sizeof name, "stage%02d.txt", stage);
    const std::filesystem::path path = SourceDir() / "assets" / "charts" / name;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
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
    EXPECT_GT(chart.bar, 0) << path;
    for (const auto& rows : chart.lanes) {
        EXPECT_FALSE(rows.empty()) << path;
    }
    return chart;
}

// Depth-first over the steps, one column to a side per beat: within a lane,
// from Easy onto Normal's first step at its time, from Normal onto Hard's.
// The climb to `target` must end on the target lane's last step.
inline bool Climb(const ChartText& chart, int lane, size_t index, int target,
                  std::vector<int>& path) {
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

struct Counts {
    int steps = 0;
    int turns = 0;
};

// What a perfect climb to the end of `lane` stands on and turns.
inline Counts PerfectClimb(const ChartText& chart, int lane) {
    std::vector<int> path;
    EXPECT_TRUE(Climb(chart, 0, 0, lane, path)) << "no climb through the chart to lane " << lane;
    Counts counts;
    counts.steps = static_cast<int>(path.size());
    int direction = 1;  // the first hop goes right
    for (size_t k = 1; k < path.size(); ++k) {
        const int d = path[k] - path[k - 1];
        if (d != direction) {
            ++counts.turns;
            direction = d;
        }
    }
    return counts;
}

// The steps a run that never turns stands on: from (0, 0) one column right
// per beat for as long as a shown lane has a step there. The Normal lane shows
// until the beat of its first step, unless the climber took that step; Hard
// shows only to a climber on Normal, and after its first step only if taken.
inline int StraightRunSteps(const ChartText& chart) {
    const int normalFirst = chart.FirstTime(1);
    const int hardFirst = chart.FirstTime(2);
    int lane = 0;
    for (int k = 0;; ++k) {
        const int t = 2 * k;
        const bool shown[3] = {
            lane == 0 || t <= normalFirst,
            (lane == 0 && t <= normalFirst) || lane == 1 || (lane == 2 && t <= hardFirst),
            lane == 2 || (lane == 1 && t <= hardFirst),
        };
        bool stood = false;
        for (int l = 0; l < 3 && !stood; ++l) {
            if (shown[l] && chart.Has(l, k, t)) {
                stood = true;
                if (l > 0 && t == chart.FirstTime(l)) {
                    lane = l;
                }
            }
        }
        if (!stood) {
            return k;
        }
    }
}

// A run lost after `steps` steps ends at the check after the beat of the
// missing step, half-beat 2 x steps: the count is one more.
inline int LostRunCount(int steps) {
    return 2 * steps + 1;
}

}  // namespace chart_text
