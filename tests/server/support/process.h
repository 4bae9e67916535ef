#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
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
// The same, started in `workDir` (empty: this process's), and without the
// inherited variables whose names begin with `dropPrefix` (empty: none).
pid_t SpawnIn(const std::string& workDir, const std::vector<std::string>& argv,
              const std::string& logPath, const std::vector<std::string>& extraEnv = {},
              const std::string& dropPrefix = "");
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

// Polls `done` every 10 ms until it holds; false once `seconds` have passed.
bool WaitUntil(const std::function<bool()>& done, double seconds);

// Sockets of this machine as the kernel lists them (/proc/net/tcp, IPv4).
// The states are the kernel's TCP_* numbers.
inline constexpr int kTcpEstablished = 1;
inline constexpr int kTcpListen = 10;
// The queue of unread input of the socket in `state` bound to `localPort`
// whose peer is `remotePort` (0 for a listener): bytes received and not yet
// read by its owner for a connection, connections not yet accepted for a
// listener. Nothing when there is no such socket.
std::optional<long> TcpReceiveQueue(int localPort, int remotePort, int state);

}  // namespace testsupport
