#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace srv {

// The server's own log: start-up, configuration, failures. One line each, with a
// UTC time stamp, to stderr.
void LogInfo(const std::string& text);
void LogWarning(const std::string& text);
void LogError(const std::string& text);

// Lets tests read what the server logged.
void SetLogSink(std::function<void(const std::string&)> sink);

std::string UtcTimestamp(std::chrono::system_clock::time_point when);

// One line per request: time, client, method, path, status, answer size, duration
// and a short note from the handler. Bodies and form values are never written, so
// neither documents nor transfer IDs end up in the log.
class AccessLog {
  public:
    // "-" writes to stdout; an empty path turns the log off.
    bool Open(const std::string& path, std::string* error);
    ~AccessLog();

    void Write(const std::string& client, const std::string& method, const std::string& path,
               int status, size_t bytes, double milliseconds, const std::string& note);
    void Flush();
    bool Enabled() const { return file_ != nullptr; }

  private:
    std::mutex mutex_;
    FILE* file_ = nullptr;
    bool ownsFile_ = false;
    std::chrono::steady_clock::time_point lastFlush_{};
};

}  // namespace srv
