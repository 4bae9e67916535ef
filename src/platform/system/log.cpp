/*
 * Sends each log line to stderr, to an optional file and to the live LogCapture objects. Log,
 * LogWarning and LogError all end in LogAt, which holds one mutex while it writes, so lines from
 * different threads do not mix. The same mutex guards changes to the file, the stderr level and
 * the capture list.
 */
#include "platform/system/log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace engine {
namespace {

// The log is written from the main thread in practice, but the audio and HTTP
// threads may report failures too, so writes are serialised.
std::mutex g_mutex;
std::ofstream g_file;
LogLevel g_stderr_level = LogLevel::Info;
// Not owned: a capture adds itself when built and removes itself when destroyed.
std::vector<LogCapture*> g_captures;

const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "";
        case LogLevel::Warning:
            return "warning: ";
        case LogLevel::Error:
            return "error: ";
    }
    return "";
}

}  // namespace

void LogAt(LogLevel level, std::string_view line) {
    std::lock_guard lock(g_mutex);
    // The game's own failure lines already say "Error: " or "Failed: "; the
    // level prefix would only repeat it.
    const bool selfLabelled = line.starts_with("Error") || line.starts_with("Failed");
    // "Error: HTTP pump failed" is printed as it stands, while "disk slow" at Warning becomes
    // "warning: disk slow".
    const char* prefix = selfLabelled ? "" : Prefix(level);
    if (level >= g_stderr_level) {
        // A string_view need not end in a zero byte, so the length is passed along.
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(line.size()), line.data());
    }
    if (g_file.is_open()) {
        g_file << prefix << line << '\n';
        // Flushed per line so that the last lines survive a crash. The stderr level does not
        // filter the file.
        g_file.flush();
    }
    for (LogCapture* capture : g_captures) capture->lines_.emplace_back(line);
}

void Log(std::string_view line) {
    LogAt(LogLevel::Info, line);
}
void LogWarning(std::string_view line) {
    LogAt(LogLevel::Warning, line);
}
void LogError(std::string_view line) {
    LogAt(LogLevel::Error, line);
}

void SetLogFile(const std::filesystem::path& path) {
    std::lock_guard lock(g_mutex);
    if (g_file.is_open())
        g_file.close();
    if (path.empty())
        return;
    // A failure to create the folder is not reported by itself; it shows up when the open below
    // fails.
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    g_file.open(path, std::ios::app);
    if (!g_file.is_open()) {
        std::fprintf(stderr, "error: cannot open log file %s\n", path.string().c_str());
    }
}

void SetStderrLevel(LogLevel level) {
    std::lock_guard lock(g_mutex);
    g_stderr_level = level;
}

LogCapture::LogCapture() {
    std::lock_guard lock(g_mutex);
    g_captures.push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(g_mutex);
    // Removal is by address, so captures may end in any order.
    g_captures.erase(std::remove(g_captures.begin(), g_captures.end(), this), g_captures.end());
}

bool LogCapture::Contains(std::string_view text) const {
    return Count(text) > 0;
}

// Counts lines, not occurrences: a line holding the text twice adds one.
int LogCapture::Count(std::string_view text) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
        return l.find(text) != std::string::npos;
    }));
}

}  // namespace engine
