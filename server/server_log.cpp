#include "server/server_log.h"

#include <charconv>
#include <ctime>
#include <string_view>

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
static void AppendPrintable(std::string& out, std::string_view text, bool quoted = true) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '\\' || (quoted && c == '"')) {
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

void AccessLog::Write(const std::string& client, const std::string& method, const std::string& path,
                      int status, size_t bytes, double milliseconds, const std::string& note) {
    if (!file_) {
        return;
    }
    // Every request writes a line: it is put together without a lock and
    // without formatting by the C library, and the time's text is made once a
    // second per thread.
    thread_local std::string line;
    thread_local std::time_t stampSecond = -1;
    thread_local std::string stamp;
    const auto wall = std::chrono::system_clock::now();
    const std::time_t second = std::chrono::system_clock::to_time_t(wall);
    if (second != stampSecond) {
        stamp = UtcTimestamp(wall);
        stampSecond = second;
    }
    line.clear();
    line += stamp;
    line.push_back(' ');
    line += client;
    line += " \"";
    AppendPrintable(line, method);
    line.push_back(' ');
    AppendPrintable(line, path);
    line += "\" ";
    line += std::to_string(status);
    line.push_back(' ');
    line += std::to_string(bytes);
    line.push_back(' ');
    char duration[32];
    const auto written = std::to_chars(duration, duration + sizeof duration, milliseconds,
                                       std::chars_format::fixed, 2);
    line.append(duration, written.ptr);
    line += "ms";
    if (!note.empty()) {
        line.push_back(' ');
        AppendPrintable(line, note, false);
    }
    line.push_back('\n');
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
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
