// The event-driven HTTP layer over real loopback sockets: framing, keep-alive,
// pipelining, half-close, the caps, the deadlines and the drain, with small
// routes whose answers tell which request they saw.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/http/http_server.h"
#include "server/server_log.h"
#include "server/support/process.h"

namespace {

using namespace std::chrono_literals;
using srv::http::Request;
using srv::http::Response;
using srv::http::Work;

// A connected loopback socket with blocking helpers; every read gives up
// after `timeout` so that a test that would hang fails instead.
class Socket {
  public:
    explicit Socket(int port, const char* from = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() { close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Connected() const { return connected_; }
    bool Send(const std::string& text) {
        return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    void HalfClose() { shutdown(fd_, SHUT_WR); }

    // Everything until the server closes (or the time-out).
    std::string ReadToEnd(std::chrono::milliseconds timeout = 20s) {
        std::string all;
        while (ReadSome(&all, timeout)) {
        }
        return all;
    }
    // One whole answer (headers and a Content-Length body), or what came
    // before the connection ended.
    std::string ReadAnswer(std::chrono::milliseconds timeout = 20s) {
        while (true) {
            const size_t end = pending_.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = 0;
                const size_t field = pending_.find("Content-Length: ");
                if (field != std::string::npos && field < end) {
                    length = std::stoul(pending_.substr(field + 16));
                }
                if (pending_.size() >= end + 4 + length) {
                    std::string answer = pending_.substr(0, end + 4 + length);
                    pending_.erase(0, end + 4 + length);
                    return answer;
                }
            }
            if (!ReadSome(&pending_, timeout)) {
                return std::exchange(pending_, "");
            }
        }
    }
    // True when the server has closed the connection (reads end).
    bool ClosedByServer(std::chrono::milliseconds timeout = 20s) {
        std::string rest;
        while (ReadSome(&rest, timeout)) {
        }
        return closedSeen_;
    }

  private:
    bool ReadSome(std::string* into, std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
            return false;
        }
        char buffer[8192];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closedSeen_ = true;
            return false;
        }
        into->append(buffer, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closedSeen_ = false;
    std::string pending_;
};

std::string Get(const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: t\r\n" + extra + "\r\n";
}

std::string Post(const std::string& path, const std::string& body) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

int StatusOf(const std::string& answer) {
    return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
}

std::string BodyOf(const std::string& answer) {
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

// A handler that waits until the test lets it go.
class Gate {
  public:
    void Wait() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    bool WaitForWaiters(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return waiting_ >= count; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

// A server of a few routes in threads of its own:
//   GET  /echo?x   the target it saw
//   POST /body     the body it got
//   GET  /slow     waits for the gate on the worker pool
//   GET  /big      a large answer
class LayerFixture {
  public:
    explicit LayerFixture(srv::http::Limits limits = {}, int loopThreads = 1)
        : logPath_(dir_ / "access.log") {
        router_.Get(
            "/echo", [](const Request& q, Response& r) { r.body = q.target; }, Work::Loop);
        router_.Post(
            "/body", [](const Request& q, Response& r) { r.body = q.body; }, Work::Pool);
        router_.Get(
            "/slow",
            [this](const Request&, Response& r) {
                gate_.Wait();
                r.body = "slow done";
            },
            Work::Pool);
        router_.Get(
            "/big", [](const Request&, Response& r) { r.body = std::string(32 << 20, 'x'); },
            Work::Loop);
        std::string error;
        EXPECT_TRUE(log_.Open(logPath_, &error)) << error;
        srv::http::ServerOptions options;
        options.limits = limits;
        options.loopThreads = loopThreads;
        options.poolThreads = 4;
        options.accessLog = &log_;
        server_ = std::make_unique<srv::http::Server>(router_, options);
        EXPECT_TRUE(server_->Listen(&error)) << error;
        thread_ = std::thread([this] {
            server_->Run();
            ran_ = true;
        });
    }
    ~LayerFixture() {
        gate_.Open();
        Drain(0ms);
        Join();
    }

    int Port() const { return server_->Port(); }
    Gate& SlowGate() { return gate_; }
    void Drain(std::chrono::milliseconds deadline) { server_->Drain(deadline); }
    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool Ran() const { return ran_; }
    std::string Log() {
        log_.Flush();
        return testsupport::ReadFile(logPath_);
    }
    bool LogHas(const std::string& text) {
        return testsupport::WaitUntil([&] { return Log().find(text) != std::string::npos; }, 20);
    }

  private:
    testsupport::TempDir dir_;
    std::string logPath_;
    srv::AccessLog log_;
    srv::http::Router router_;
    Gate gate_;
    std::unique_ptr<srv::http::Server> server_;
    std::thread thread_;
    std::atomic<bool> ran_{false};
};

TEST(HttpLayer, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
    LayerFixture server;
    Socket client(server.Port());
    ASSERT_TRUE(client.Connected());
    // Three requests in one write, a Pool handler between Loop ones: the
    // answers still come in the order asked.
    ASSERT_TRUE(client.Send(Get("/echo?1") + Post("/body", "second") + Get("/echo?3")));
    EXPECT_EQ(BodyOf(client.ReadAnswer()), "/echo?1");
    EXPECT_EQ(BodyOf(client.ReadAnswer()), "second");
    EXPECT_EQ(BodyOf(client.ReadAnswer()), "/echo?3");
    // The same connection serves on.
    ASSERT_TRUE(client.Send(Get("/echo?4")));
    EXPECT_EQ(BodyOf(client.ReadAnswer()), "/echo?4");
    EXPECT_TRUE(server.LogHas("\"GET /echo\" 200"));
}

TEST(HttpLayer, AClientThatHalfClosesAfterSendingGetsItsAnswers) {
    LayerFixture server;
    Socket client(server.Port());
    ASSERT_TRUE(client.Send(Post("/body", "before the close") + Get("/echo?after")));
    client.HalfClose();
    const std::string all = client.ReadToEnd();
    EXPECT_NE(all.find("\r\n\r\nbefore the close"), std::string::npos) << all;
    EXPECT_NE(all.find("/echo?after"), std::string::npos) << all;
}

TEST(HttpLayer, AmbiguousFramingAndOversizedRequestsAreRefused) {
    srv::http::Limits limits;
    limits.maxBodyBytes = 1000;
    limits.maxHeaderBytes = 2000;
    LayerFixture server(limits);
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {"Content-Length and Transfer-Encoding",
         "POST /body HTTP/1.1\r\nHost: t\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n"
         "0\r\n\r\n",
         400},
        {"Transfer-Encoding then Content-Length",
         "POST /body HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n"
         "0\r\n\r\n",
         400},
        {"two different Content-Lengths",
         "POST /body HTTP/1.1\r\nHost: t\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nabcde",
         400},
        {"a list of different Content-Lengths",
         "POST /body HTTP/1.1\r\nHost: t\r\nContent-Length: 4, 5\r\n\r\nabcde", 400},
        {"a body over the limit",
         "POST /body HTTP/1.1\r\nHost: t\r\nContent-Length: 1001\r\n\r\n" + std::string(1001, 'a'),
         413},
        {"a chunked body over the limit",
         "POST /body HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n" +
             std::string(1001, 'a') + "\r\n0\r\n\r\n",
         413},
        {"headers over the limit", Get("/echo", "X-Pad: " + std::string(3000, 'p') + "\r\n"), 431},
        {"no request line", "GARBAGE\r\n\r\n", 400},
        {"a broken escape in the path", Get("/echo%zz"), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Socket client(server.Port());
        ASSERT_TRUE(client.Send(c.request));
        const std::string answer = client.ReadAnswer();
        EXPECT_EQ(StatusOf(answer), c.status) << answer;
        EXPECT_NE(BodyOf(answer).find("Error"), std::string::npos) << answer;
        // Nothing after a refused request is read as a request of its own.
        EXPECT_TRUE(client.ClosedByServer());
    }
    // Two equal Content-Lengths say the same and are served.
    Socket same(server.Port());
    ASSERT_TRUE(same.Send(
        "POST /body HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc"));
    EXPECT_EQ(BodyOf(same.ReadAnswer()), "abc");
    // A chunked body within the limit is read whole.
    Socket chunked(server.Port());
    ASSERT_TRUE(chunked.Send(
        "POST /body HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde"
        "\r\n0\r\n\r\n"));
    EXPECT_EQ(BodyOf(chunked.ReadAnswer()), "abcde");
    // Refused requests are in the access log with their client.
    EXPECT_TRUE(server.LogHas("127.0.0.1 \"POST /body\" 413"));
    EXPECT_TRUE(server.LogHas("127.0.0.1 \"GET /echo%zz\" 400"));
}

TEST(HttpLayer, ConnectionsOverTheCapsAreRefusedAtOnceWith503) {
    srv::http::Limits limits;
    limits.maxConnectionsPerClient = 2;
    limits.maxConnections = 3;
    LayerFixture server(limits);
    // Two connections of one address, proven accepted by an answer each.
    Socket first(server.Port());
    Socket second(server.Port());
    for (Socket* s : {&first, &second}) {
        ASSERT_TRUE(s->Send(Get("/echo?held")));
        ASSERT_EQ(StatusOf(s->ReadAnswer()), 200);
    }
    Socket third(server.Port());
    ASSERT_TRUE(third.Send(Get("/echo?third")));
    const std::string refused = third.ReadAnswer();
    EXPECT_EQ(StatusOf(refused), 503) << refused;
    EXPECT_NE(refused.find("Error"), std::string::npos);
    // Another address still gets in, up to the total.
    Socket other(server.Port(), "127.0.0.2");
    ASSERT_TRUE(other.Send(Get("/echo?other")));
    EXPECT_EQ(StatusOf(other.ReadAnswer()), 200);
    Socket overTotal(server.Port(), "127.0.0.3");
    ASSERT_TRUE(overTotal.Send(Get("/echo?total")));
    EXPECT_EQ(StatusOf(overTotal.ReadAnswer()), 503);
    EXPECT_TRUE(server.LogHas("127.0.0.3 \"- -\" 503"));
}

TEST(HttpLayer, SlowClientsAreCutOffByTheirDeadlinesAndOthersServedMeanwhile) {
    srv::http::Limits limits;
    limits.headerDeadline = 300ms;
    limits.bodyDeadline = 300ms;
    limits.idleDeadline = 300ms;
    limits.writeDeadline = 300ms;
    LayerFixture server(limits);
    // Headers that never end, a body that never ends, a connection that says
    // nothing, and one that does not read its answer.
    Socket headers(server.Port());
    ASSERT_TRUE(headers.Send("GET /echo HTTP/1.1\r\nHost: t\r\nX-Slow: a"));
    Socket body(server.Port());
    ASSERT_TRUE(body.Send("POST /body HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\nabc"));
    Socket idle(server.Port());
    Socket reader(server.Port());
    ASSERT_TRUE(reader.Send(Get("/big")));
    // Meanwhile a normal client is served on the same single loop.
    Socket normal(server.Port());
    ASSERT_TRUE(normal.Send(Get("/echo?normal")));
    EXPECT_EQ(BodyOf(normal.ReadAnswer()), "/echo?normal");

    EXPECT_TRUE(headers.ClosedByServer());
    EXPECT_TRUE(body.ClosedByServer());
    EXPECT_TRUE(idle.ClosedByServer());
    // The slow ones are logged as refused, the idle one is no request at all.
    EXPECT_TRUE(server.LogHas("127.0.0.1 \"- -\" 408"));
    EXPECT_TRUE(server.LogHas("127.0.0.1 \"POST /body\" 408"));
    EXPECT_TRUE(server.LogHas("\"GET /big\" 499"));
}

TEST(HttpLayer, ManySlowlorisConnectionsDoNotStopANormalClient) {
    srv::http::Limits limits;
    limits.headerDeadline = 60s;
    LayerFixture server(limits, 1);
    std::vector<std::unique_ptr<Socket>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<Socket>(server.Port(), "127.0.0.9"));
        ASSERT_TRUE(slow.back()->Send("GET /echo HTTP/1.1\r\nHo"));
    }
    for (int round = 0; round < 20; ++round) {
        for (auto& s : slow) {
            s->Send("s");
        }
        Socket normal(server.Port());
        ASSERT_TRUE(normal.Send(Get("/echo?round", "Connection: close\r\n")));
        EXPECT_EQ(BodyOf(normal.ReadAnswer()), "/echo?round");
    }
}

TEST(HttpLayer, AHandlerWaitingOnTheStoreStallsNoOtherConnection) {
    LayerFixture server;
    Socket waiting(server.Port());
    ASSERT_TRUE(waiting.Send(Get("/slow")));
    ASSERT_TRUE(server.SlowGate().WaitForWaiters(1));
    Socket other(server.Port());
    ASSERT_TRUE(other.Send(Get("/echo?meanwhile") + Post("/body", "pool too")));
    EXPECT_EQ(BodyOf(other.ReadAnswer()), "/echo?meanwhile");
    EXPECT_EQ(BodyOf(other.ReadAnswer()), "pool too");
    server.SlowGate().Open();
    EXPECT_EQ(BodyOf(waiting.ReadAnswer()), "slow done");
}

TEST(HttpLayer, DrainFinishesRequestsInFlightAndClosesTheRest) {
    srv::http::Limits limits;
    limits.headerDeadline = 60s;
    limits.idleDeadline = 60s;
    LayerFixture server(limits);
    Socket idle(server.Port());
    ASSERT_TRUE(idle.Send(Get("/echo?once")));
    ASSERT_EQ(StatusOf(idle.ReadAnswer()), 200);
    Socket slowloris(server.Port());
    ASSERT_TRUE(slowloris.Send("GET /echo HTTP/1.1\r\nHo"));
    Socket working(server.Port());
    ASSERT_TRUE(working.Send(Get("/slow")));
    ASSERT_TRUE(server.SlowGate().WaitForWaiters(1));

    const auto started = std::chrono::steady_clock::now();
    server.Drain(3s);
    // The idle connection goes at once; no new connection is served.
    EXPECT_TRUE(idle.ClosedByServer());
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            Socket late(server.Port());
            return !late.Connected() || late.ClosedByServer(1s);
        },
        20));
    // The request in flight is answered, and closes its connection.
    server.SlowGate().Open();
    const std::string answer = working.ReadAnswer();
    EXPECT_EQ(BodyOf(answer), "slow done");
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    // The slow client does not hold the server past the deadline.
    server.Join();
    EXPECT_TRUE(server.Ran());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_TRUE(slowloris.ClosedByServer(1s));
}

}  // namespace
