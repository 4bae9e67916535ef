// Starts a private Xvfb display for a test, on a display number nobody uses,
// and stops it again; the desktop host then opens a real window on it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace tarnhill_test {

class XvfbDisplay {
  public:
    XvfbDisplay() {
        for (int n = 90 + static_cast<int>(::getpid() % 50); n < 400; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(lock) || std::filesystem::exists(socket)) {
                continue;
            }
            if (Start(n, socket)) {
                return;
            }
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
    bool Start(int number, const std::string& socket) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12 -O3 wrongly sees an overlap in std::string
        const std::string display = ":" + std::to_string(number);
#pragma GCC diagnostic pop
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            ::execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid < 0) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                return false;  // it exited: the number was taken after all
            }
            if (std::filesystem::exists(socket)) {
                pid_ = pid;
                name_ = display;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return false;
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
