// The maker's server as a stranger reaches it: bytes on a socket, read by the
// HTTP layer and answered by every handler over a real SQLite store in a
// temporary folder. Each input is one connection's whole stream (any number of
// requests, pipelined), sent and then half-closed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "server/server_log.h"
#include "server/server_runner.h"

namespace {

// Waits up to 8 s for `p`, going on after interruptions. The server's
// deadlines are seconds; a stream it leaves hanging longer is a finding.
int WaitFor(pollfd& p) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        const int n = poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

class LiveServer {
  public:
    LiveServer() {
        srv::SetLogSink([](const std::string&) {});
        // In memory where the system offers it: saves wait for the disk, and a
        // busy disk would read as a server that hangs.
        std::error_code noShm;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", noShm)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        folder_ = base / ("tarnhill-http-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        srv::ServerConfig config;
        config.listenHost = "127.0.0.1";
        config.listenPort = 0;
        config.dbUrl = "sqlite:" + (folder_ / "server.db").string();
        config.pagesDir = TARNHILL_SOURCE_DIR "/server/pages";
        config.accessLog = "";
        config.geoipDatabase = "none";
        config.threads = 4;
        // Limits would soon answer every input with 429 and hide the handlers.
        config.loadsPerMinute = 0;
        config.savesPerMinute = 0;
        config.boardsPerMinute = 0;
        std::string error;
        FUZZ_CHECK(server_.Start(config, &error));
    }
    ~LiveServer() {
        server_.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Sends `stream`, half-closes, and returns everything the server answered
    // until it closed.
    std::string Exchange(std::string_view stream) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        FUZZ_CHECK(fd >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server_.Port()));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        // libFuzzer's timeout alarm interrupts system calls now and then; an
        // interrupted connect goes on in the background and is waited for.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            FUZZ_CHECK(errno == EINTR);
            pollfd p{fd, POLLOUT, 0};
            FUZZ_CHECK(WaitFor(p) > 0);
            int error = 0;
            socklen_t length = sizeof error;
            FUZZ_CHECK(getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0);
        }
        size_t sent = 0;
        std::string answer;
        bool writing = !stream.empty();
        if (!writing) {
            shutdown(fd, SHUT_WR);
        }
        while (true) {
            pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
            FUZZ_CHECK(WaitFor(p) > 0);
            if (p.revents & POLLIN) {
                char buffer[16384];
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                answer.append(buffer, static_cast<size_t>(n));
            }
            if (writing && (p.revents & POLLOUT)) {
                const ssize_t n =
                    send(fd, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    writing = false;  // the server has refused the rest
                } else {
                    sent += static_cast<size_t>(n);
                }
                if (sent == stream.size()) {
                    writing = false;
                    shutdown(fd, SHUT_WR);
                }
            }
        }
        close(fd);
        return answer;
    }

  private:
    std::filesystem::path folder_;
    srv::RunningServer server_;
};

// Every answer on the connection is a whole HTTP/1.1 answer with a status.
void CheckAnswers(std::string_view answers) {
    while (!answers.empty()) {
        FUZZ_CHECK(answers.substr(0, 9) == "HTTP/1.1 ");
        const int status = std::atoi(std::string(answers.substr(9, 3)).c_str());
        FUZZ_CHECK(status >= 100 && status <= 599);
        const size_t end = answers.find("\r\n\r\n");
        FUZZ_CHECK(end != std::string_view::npos);
        if (status == 100) {
            answers.remove_prefix(end + 4);
            continue;
        }
        const std::string_view head = answers.substr(0, end);
        const size_t field = head.find("\r\nContent-Length: ");
        FUZZ_CHECK(field != std::string_view::npos);
        const size_t length =
            std::strtoull(std::string(head.substr(field + 18, 20)).c_str(), nullptr, 10);
        // A HEAD answer names the length of a body it does not carry: the
        // next answer (or the end) comes either after the body or at once.
        const size_t withBody = end + 4 + length;
        auto startsAnswer = [&](size_t at) {
            return at == answers.size() ||
                   (at < answers.size() && answers.substr(at, 9) == "HTTP/1.1 ");
        };
        size_t next = withBody;
        if (!startsAnswer(withBody)) {
            FUZZ_CHECK(startsAnswer(end + 4));
            next = end + 4;
        }
        answers.remove_prefix(next);
    }
}

}  // namespace

// OpenSSL keeps what it allocates for its own start-up until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcrypto.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LiveServer server;
    static size_t inputs = 0;
    CheckAnswers(server.Exchange(fuzz::AsText(data, size)));
    // Whatever came before, the server still serves.
    if (++inputs % 256 == 0) {
        const std::string health =
            server.Exchange("GET /healthz HTTP/1.1\r\nHost: f\r\nConnection: close\r\n\r\n");
        FUZZ_CHECK(health.substr(0, 12) == "HTTP/1.1 200");
    }
    return 0;
}
