#include "server/support/process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace testsupport {

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath,
            const std::vector<std::string>& extraEnv) {
    return SpawnIn("", argv, logPath, extraEnv);
}

pid_t SpawnIn(const std::string& workDir, const std::vector<std::string>& argv,
              const std::string& logPath, const std::vector<std::string>& extraEnv,
              const std::string& dropPrefix) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        if (dropPrefix.empty() || std::string_view(*e).substr(0, dropPrefix.size()) != dropPrefix) {
            envStrings.emplace_back(*e);
        }
    }
    // An extra entry replaces the inherited one of the same name.
    for (const std::string& e : extraEnv) {
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(envStrings, [&](const std::string& old) { return old.rfind(name, 0) == 0; });
        envStrings.push_back(e);
    }
    std::vector<char*> env;
    for (std::string& e : envStrings) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    }
    const std::string target = logPath.empty() ? "/dev/null" : logPath;
    posix_spawn_file_actions_addopen(&actions, 1, target.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int WaitFor(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0) {
            return -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int Run(const std::vector<std::string>& argv, std::string* output,
        const std::vector<std::string>& extraEnv) {
    char pattern[] = "/tmp/tarnhill-run-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
        return -1;
    }
    close(fd);
    const pid_t pid = Spawn(argv, pattern, extraEnv);
    int status = pid < 0 ? -1 : WaitFor(pid, 120);
    if (output) {
        *output += ReadFile(pattern);
    }
    unlink(pattern);
    return status;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool WaitUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::optional<long> TcpReceiveQueue(int localPort, int remotePort, int state) {
    // Lines read "sl local rem st tx_queue:rx_queue ...", addresses as
    // HEXADDR:HEXPORT, all numbers in hexadecimal.
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // the column titles
    const auto port = [](const std::string& address) {
        const size_t colon = address.find(':');
        return colon == std::string::npos ? -1 : std::stoi(address.substr(colon + 1), nullptr, 16);
    };
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, st, queues;
        if (!(fields >> slot >> local >> remote >> st >> queues)) {
            continue;
        }
        const size_t colon = queues.find(':');
        if (colon == std::string::npos || port(local) != localPort || port(remote) != remotePort ||
            std::stoi(st, nullptr, 16) != state) {
            continue;
        }
        return std::stol(queues.substr(colon + 1), nullptr, 16);
    }
    return std::nullopt;
}

}  // namespace testsupport
