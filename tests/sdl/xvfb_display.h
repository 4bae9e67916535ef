// Starts a private Xvfb display for a test, on a display number nobody uses,
// and stops it again; the desktop host then opens a real window on it.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace tarnhill_test {

class XvfbDisplay {
  public:
    // Xvfb chooses the number itself (-displayfd): it takes the display's
    // lock file atomically and writes the number only once it accepts
    // clients. Choosing a number here by looking for free lock files raced
    // with tests starting side by side: two could pick the same number, and
    // the loser went on using the winner's display until that one stopped.
    XvfbDisplay() {
        for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) {
            Start();
        }
    }
    ~XvfbDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool Running() const { return pid_ > 0; }
    const std::string& Name() const { return name_; }

  private:
    static constexpr int kChildFd = 3;

    void Start() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            ::dup2(fds[1], kChildFd);  // dup2 clears close-on-exec on the copy
            const std::string fd = std::to_string(kChildFd);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            return;
        }
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (number.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd p{fds[0], POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                break;
            }
            char buffer[32];
            const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;  // Xvfb exited without a display
            }
            number.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fds[0]);
        const std::size_t end = number.find('\n');
        if (end == std::string::npos || end == 0 ||
            number.find_first_not_of("0123456789") != end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        pid_ = pid;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12 -O3 wrongly sees an overlap in std::string
        name_ = ":" + number.substr(0, end);
#pragma GCC diagnostic pop
    }

    pid_t pid_ = -1;
    std::string name_;
};

// One private display for a whole test suite, with the desktop host's sound
// on SDL's silent driver:
//   static void SetUpTestSuite() { tarnhill_test::SuiteDisplay::Start(); }
//   static void TearDownTestSuite() { tarnhill_test::SuiteDisplay::Stop(); }
//   ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running());
class SuiteDisplay {
  public:
    static void Start() {
        Current() = new XvfbDisplay();
        if (Current()->Running()) {
            setenv("DISPLAY", Current()->Name().c_str(), 1);
        }
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    static void Stop() {
        delete Current();
        Current() = nullptr;
    }
    static bool Running() { return Current() != nullptr && Current()->Running(); }
    static std::string Name() { return Running() ? Current()->Name() : std::string(); }

  private:
    static XvfbDisplay*& Current() {
        static XvfbDisplay* display = nullptr;
        return display;
    }
};

}  // namespace tarnhill_test
