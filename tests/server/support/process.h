#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace testsupport {

// A folder under /tmp removed with everything in it when the object goes.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "tarnhill-server-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Starts a program without a shell; its output goes to `logPath` (or is dropped
// when empty). Returns the child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath,
            const std::vector<std::string>& extraEnv = {});
// Runs a program to its end and returns its exit status (-1 when it could not start
// or was killed). Output is appended to `output` when given.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr,
        const std::vector<std::string>& extraEnv = {});
// Waits up to `seconds` for the child; returns its exit status, or -2 on time-out.
int WaitFor(pid_t pid, double seconds);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreePort();

}  // namespace testsupport
