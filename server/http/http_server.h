// The event-driven HTTP/1.1 server both servers stand on. A connection costs a
// socket and a small buffer, never a thread: a few loop threads read and write
// every connection, and handlers that may block run on a worker pool.
// Deadlines bound reading the headers, reading the body, an idle keep-alive
// and writing the answer; connections are capped per client address and in
// all, and the excess is refused at once with 503. Keep-alive and pipelined
// requests are answered in order; ambiguous framing (Content-Length with
// Transfer-Encoding, two different Content-Lengths) is refused with 400, a
// body over the limit with 413. Every request, refused ones included, gets an
// access-log line with its client address and true duration.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "server/http/http_message.h"
#include "server/ip_address.h"

namespace srv {
class AccessLog;
}

namespace srv::http {

struct Limits {
    std::size_t maxConnections = 10000;
    std::size_t maxConnectionsPerClient = 256;
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxBodyBytes = 1024 * 1024;
    std::chrono::milliseconds headerDeadline{10000};
    std::chrono::milliseconds bodyDeadline{30000};
    std::chrono::milliseconds idleDeadline{30000};
    std::chrono::milliseconds writeDeadline{30000};
};

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port (Port() tells which)
    // Both set: HTTPS with this certificate chain and key (PEM files).
    std::string tlsCert;
    std::string tlsKey;
    int loopThreads = 2;
    int poolThreads = 16;
    Limits limits;
    std::vector<IpNetwork> trustedProxies;
    AccessLog* accessLog = nullptr;  // none: no access log
};

class Server {
  public:
    Server(const Router& router, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; false with a message when it cannot.
    bool Listen(std::string* error);
    int Port() const;
    // Serves on the loop threads until a drain has finished; blocks.
    void Run();
    // From any thread, once: stops accepting, finishes the requests in flight
    // (their answers are written), closes idle and slow connections, and makes
    // Run return when everything is done or `deadline` has passed, whichever
    // comes first.
    void Drain(std::chrono::milliseconds deadline);
    // After Run has returned: true when the drain finished everything in
    // flight, false when its deadline cut handlers short (their answers were
    // never sent; the Server's destructor waits for them).
    bool Drained() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace srv::http
