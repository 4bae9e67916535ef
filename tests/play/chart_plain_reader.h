// A reader of the chart text written with nothing but the standard library, so that the
// tests that judge the shipped charts by it do not lean on the game's own chart code:
// "Bar N", then each lane's name followed by its "column time" rows; "#" starts a
// comment.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace chart_plain {

struct Row {
    int column = 0;
    int time = 0;
};

struct Chart {
    bool ok = false;
    std::string error;
    int bar = 0;
    std::array<std::vector<Row>, 3> lanes;  // Easy, Normal, Hard
};

inline Chart Read(const std::filesystem::path& path) {
    Chart chart;
    std::ifstream in(path);
    if (!in) {
        chart.error = "cannot open " + path.string();
        return chart;
    }
    const char* names[3] = {"Easy", "Normal", "Hard"};
    int lane = -1;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first))
            continue;
        if (first == "Bar") {
            words >> chart.bar;
            continue;
        }
        bool named = false;
        for (int i = 0; i < 3; ++i) {
            if (first == names[i]) {
                lane = i;
                named = true;
            }
        }
        if (named)
            continue;
        Row row;
        std::istringstream all(line);
        if (lane < 0 || !(all >> row.column >> row.time)) {
            chart.error = path.filename().string() + " line " + std::to_string(number) +
                          ": not a row: " + line;
            return chart;
        }
        chart.lanes[lane].push_back(row);
    }
    chart.ok = chart.bar > 0;
    if (!chart.ok)
        chart.error = path.filename().string() + ": no Bar line";
    return chart;
}

inline std::filesystem::path StageFile(const std::filesystem::path& dir, int stage) {
    std::string name = "stage";
    if (stage < 10)
        name += "0";
    return dir / (name + std::to_string(stage) + ".txt");
}

}  // namespace chart_plain
