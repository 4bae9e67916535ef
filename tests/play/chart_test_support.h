// Shared by the chart tests: where the shipped charts are, scratch folders, and
// finding a violation in a check's answer.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "play/ChartCheck.h"
#include "play/ChartFile.h"

namespace chart_test {

// Without the variable the tests must be started from the source root, because the charts are then
// looked for under the current folder.
inline std::filesystem::path SourceDir() {
    const char* dir = std::getenv("TARNHILL_SOURCE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

inline std::filesystem::path ShippedCharts() {
    return SourceDir() / "assets" / "charts";
}

inline Chart LoadShipped(int stage) {
    ChartParseResult parsed = ReadChartFile(ShippedCharts() / ChartFileName(stage));
    EXPECT_TRUE(parsed.chart.has_value()) << parsed.error << " (line " << parsed.line << ")";
    // ASSERT cannot be used in a function that returns a value, so a failed read is recorded and
    // the caller goes on with an empty chart. Check for rows before indexing into it.
    return parsed.chart ? *parsed.chart : Chart{};
}

// Binary mode here and in WriteText keeps line endings as they are, so an edited chart differs
// only in the edited line.
inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteText(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
  public:
    ScratchDir() {
        // The process id separates test programs running at once, the counter separates objects
        // within one.
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("tarnhill-charts-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a folder left by a run that was cut short may bear the same
        // name.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        // With an error code a failed removal is ignored; an exception leaving a destructor would
        // end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would share the folder, and the first of the two destroyed would remove it under the
    // other.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // A copy of the shipped charts.
    void CopyShipped() const {
        for (const auto& entry : std::filesystem::directory_iterator(ShippedCharts())) {
            // Throws if the file is already there, so call this before writing charts into the
            // folder, and once only.
            std::filesystem::copy_file(entry.path(), path_ / entry.path().filename());
        }
    }

  private:
    std::filesystem::path path_;
};

// Replaces the text of line `line` (1-based) of a chart text.
inline std::string ReplaceLine(const std::string& text, int line, std::string_view with) {
    size_t start = 0;
    for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    const size_t end = text.find('\n', start);
    return text.substr(0, start) + std::string(with) + text.substr(end);
}

// Lane and row must match exactly, while the text may be any part of the message.
inline bool HasViolation(const std::vector<ChartViolation>& violations, int lane, int row,
                         std::string_view text) {
    for (const ChartViolation& v : violations) {
        if (v.lane == lane && v.row == row && v.text.find(text) != std::string::npos)
            return true;
    }
    return false;
}

inline std::string Describe(const std::vector<ChartViolation>& violations) {
    std::string out;
    for (const ChartViolation& v : violations) out += v.ToString() + "\n";
    return out.empty() ? "(no violations)" : out;
}

}  // namespace chart_test
