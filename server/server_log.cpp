#include "server/server_log.h"

#include <ctime>

namespace srv {
namespace {

std::mutex g_logMutex;
std::function<void(const std::string&)> g_sink;

void Emit(const char* level, const std::string& text) {
    const std::string line =
        UtcTimestamp(std::chrono::system_clock::now()) + " " + level + " " + text;
    std::lock_guard lock(g_logMutex);
    if (g_sink) {
        g_sink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

void LogInfo(const std::string& text) {
    Emit("info", text);
}
void LogWarning(const std::string& text) {
    Emit("warning", text);
}
void LogError(const std::string& text) {
    Emit("error", text);
}

void SetLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(g_logMutex);
    g_sink = std::move(sink);
}

std::string UtcTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

bool AccessLog::Open(const std::string& path, std::string* error) {
    if (path.empty()) {
        return true;
    }
    if (path == "-") {
        file_ = stdout;
        return true;
    }
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) {
        *error = "cannot open access log " + path;
        return false;
    }
    ownsFile_ = true;
    return true;
}

AccessLog::~AccessLog() {
    Flush();
    if (ownsFile_) {
        std::fclose(file_);
    }
}

// Paths come from the client; control characters and quotes are written as
// escapes so that a request cannot forge or split log lines.
static std::string Printable(const std::string& text, bool quoted = true) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '\\' || (quoted && c == '"')) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

void AccessLog::Write(const std::string& client, const std::string& method, const std::string& path,
                      int status, size_t bytes, double milliseconds, const std::string& note) {
    if (!file_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    std::fprintf(file_, "%s %s \"%s %s\" %d %zu %.2fms%s%s\n",
                 UtcTimestamp(std::chrono::system_clock::now()).c_str(), client.c_str(),
                 Printable(method).c_str(), Printable(path).c_str(), status, bytes, milliseconds,
                 note.empty() ? "" : " ", Printable(note, false).c_str());
    // Writing through on every line would cost a system call per request under
    // load; once a second keeps the log current enough to follow with tail -f.
    if (now - lastFlush_ >= std::chrono::seconds(1)) {
        std::fflush(file_);
        lastFlush_ = now;
    }
}

void AccessLog::Flush() {
    std::lock_guard lock(mutex_);
    if (file_) {
        std::fflush(file_);
    }
}

}  // namespace srv
