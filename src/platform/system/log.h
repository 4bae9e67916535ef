// The one debug log of the game: every line goes to stderr and, once a file is
// set, to that file. Tests capture lines to check the game's log texts, which are
// part of its behaviour.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

void Log(std::string_view line);
void LogWarning(std::string_view line);
void LogError(std::string_view line);
void LogAt(LogLevel level, std::string_view line);

// Appends every following line to this file as well (created if absent).
// An empty path closes the file.
void SetLogFile(const std::filesystem::path& path);

// Lines below this level are not written to stderr (they are still captured).
void SetStderrLevel(LogLevel level);

// While alive, collects every logged line (texts exactly as logged, without
// level prefix). Captures nest; the innermost and outer ones all see the lines.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }
    bool Contains(std::string_view text) const;  // some line contains text
    int Count(std::string_view text) const;      // lines that contain text
    void Clear() { lines_.clear(); }

  private:
    friend void LogAt(LogLevel, std::string_view);
    std::vector<std::string> lines_;
};

}  // namespace engine
