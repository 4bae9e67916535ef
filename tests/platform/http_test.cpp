// The HTTP client against a cpp-httplib server on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/system/frame_service.h"
#include "platform/system/http.h"
#include "platform/system/log.h"

namespace engine {
namespace {

// Runs the test routes on a thread of its own. The constructor returns once the server reports
// that it is running, so a test can send requests at once, and the destructor ends the thread.
class LoopbackServer {
  public:
    LoopbackServer() {
        // Echoes the token header. Without that header the body is "hello " with its trailing
        // space, which the redirect and frame loop tests compare against.
        server_.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("hello " + req.get_header_value("X-Token"), "text/plain");
        });
        server_.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            // Puts the content type on the first line and the raw body after it, so one comparison
            // covers both.
            res.set_content(req.get_header_value("Content-Type") + "\n" + req.body, "text/plain");
        });
        server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            res.set_content("late", "text/plain");
        });
        server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello");
        });
        server_.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        // One request per connection, so stopping never waits on an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        // Binding happens here rather than on the thread, so port_ is set before Url can be
        // called.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits for the listening loop to begin; a stop that came before it could be missed, and
        // the join in the destructor would then hang.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LoopbackServer() {
        // Stopping makes listen_after_bind return, which lets the join finish. Destroying a thread
        // that is still joinable would terminate the program.
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class HttpTest : public ::testing::Test {
  protected:
    // False keeps this client off the frame loop, so requests move on only when a test calls Wait
    // or Pump.
    HttpClient client_{false};
    LoopbackServer server_;
};

TEST_F(HttpTest, GetSendsTheHeaderAndReturnsTheBody) {
    HttpOptions options;
    options.headerName = "X-Token";
    options.headerValue = "abc 123";
    auto call = client_.Get(server_.Url("/hello"), options);
    // Get hands back the call before it has finished; the Wait below drives it to its end.
    EXPECT_FALSE(call->Done());
    ASSERT_TRUE(client_.Wait(call, 10));
    EXPECT_TRUE(call->Result().ok);
    EXPECT_EQ(call->Result().status, 200);
    EXPECT_EQ(call->Result().body, "hello abc 123");
    EXPECT_EQ(call->Result().error, "");
    EXPECT_EQ(client_.ActiveCount(), 0u);
}

TEST_F(HttpTest, PostFormEncodesFieldsInTheGivenOrder) {
    // The names are not in alphabetical order, so sorting them would show. A space becomes +,
    // which is why a real + must be sent as %2B, and the three UTF-8 bytes of the Japanese letter
    // become three escapes.
    const HttpFormFields fields{{"zeta", "1"}, {"alpha", "a b&c=d"}, {"name", "\xE3\x81\x82+/"}};
    EXPECT_EQ(HttpClient::EncodeForm(fields), "zeta=1&alpha=a+b%26c%3Dd&name=%E3%81%82%2B%2F");
    auto call = client_.PostForm(server_.Url("/form"), fields);
    ASSERT_TRUE(client_.Wait(call, 10));
    ASSERT_TRUE(call->Result().ok);
    EXPECT_EQ(call->Result().body,
              "application/x-www-form-urlencoded\nzeta=1&alpha=a+b%26c%3Dd&name=%E3%81%82%2B%2F");
}

TEST_F(HttpTest, ErrorStatusCarriesTheStatusLine) {
    struct Case {
        std::string path;
        long status;
        std::string error;
    };
    // An error status is still a finished call: Wait returns true, ok is false, and error holds
    // the status line rather than the body, such as "broken".
    for (const Case& c : {Case{"/missing", 404, "HTTP/1.1 404 Not Found"},
                          Case{"/fail", 500, "HTTP/1.1 500 Internal Server Error"}}) {
        auto call = client_.Get(server_.Url(c.path));
        ASSERT_TRUE(client_.Wait(call, 10));
        EXPECT_FALSE(call->Result().ok) << c.path;
        EXPECT_EQ(call->Result().status, c.status) << c.path;
        EXPECT_EQ(call->Result().error, c.error) << c.path;
    }
}

TEST_F(HttpTest, RedirectIsFollowed) {
    auto call = client_.Get(server_.Url("/redirect"));
    ASSERT_TRUE(client_.Wait(call, 10));
    EXPECT_TRUE(call->Result().ok);
    EXPECT_EQ(call->Result().body, "hello ");
}

TEST_F(HttpTest, TimeOutEndsTheCallWithCurlsText) {
    HttpOptions options;
    options.timeoutSeconds = 0.3;
    const auto begin = std::chrono::steady_clock::now();
    auto call = client_.Get(server_.Url("/slow"), options);
    ASSERT_TRUE(client_.Wait(call, 10));
    // The limit is 0.3 s and the server answers after 1 s, so ending within 0.9 s shows that the
    // limit ended the call and not the reply. Status stays 0 because no response arrived.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
    EXPECT_FALSE(call->Result().ok);
    EXPECT_EQ(call->Result().status, 0);
    // Only a part is compared, as curl's full text also holds the elapsed time.
    EXPECT_NE(call->Result().error.find("timed out"), std::string::npos) << call->Result().error;
}

TEST(HttpRefusedTest, RefusedConnectionEndsTheCallWithCurlsText) {
    // A port that was bound a moment ago and has no listener now.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroing leaves the port at 0, which asks the system to choose a free one; getsockname then
    // reads the choice back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    close(fd);
    const int port = ntohs(addr.sin_port);

    HttpClient client(false);
    auto call = client.Get("http://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_TRUE(client.Wait(call, 10));
    EXPECT_FALSE(call->Result().ok);
    EXPECT_EQ(call->Result().status, 0);
    EXPECT_NE(call->Result().error.find("Failed to connect"), std::string::npos)
        << call->Result().error;
}

TEST_F(HttpTest, FrameLoopPumpsAndCallbacksRunOnce) {
    HttpClient framed;  // registers with the frame loop
    int calls = 0;
    std::string body;
    auto call = framed.Get(server_.Url("/hello"));
    call->OnDone([&](const HttpResult& r) {
        ++calls;
        body = r.body;
    });
    // Nothing waits on this call: the frame service alone moves it. The sleep gives the transfer
    // real time, since the 1/60 passed in is only a number; 600 rounds of at least 5 ms allow
    // three seconds or more.
    for (int frame = 0; frame < 600 && !call->Done(); ++frame) {
        RunFrameServicesBegin(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(call->Done());
    // One more frame after the end shows that the callback is not run a second time.
    RunFrameServicesBegin(1.0 / 60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(body, "hello ");
    int late = 0;
    call->OnDone([&](const HttpResult&) { ++late; });  // already done: runs at once
    EXPECT_EQ(late, 1);
}

TEST_F(HttpTest, ThrowingCallbackIsLoggedAndThePumpGoesOn) {
    LogCapture log;
    auto first = client_.Get(server_.Url("/hello"));
    auto second = client_.Get(server_.Url("/hello"));
    // The callback is attached before any pumping, so it throws inside Wait. The exception has to
    // be caught there and logged, or the second call would never be reached.
    first->OnDone([](const HttpResult&) { throw std::runtime_error("boom"); });
    EXPECT_NO_THROW(client_.Wait(first, 10));
    EXPECT_NO_THROW(client_.Wait(second, 10));
    EXPECT_TRUE(second->Result().ok);
    EXPECT_TRUE(log.Contains("boom"));
}

TEST_F(HttpTest, CancelAndBadRequestsFailWithoutThrowing) {
    auto slow = client_.Get(server_.Url("/slow"));
    // Cancelling only requests the end; the call finishes in the pumping done by Wait.
    slow->Cancel();
    ASSERT_TRUE(client_.Wait(slow, 10));
    EXPECT_FALSE(slow->Result().ok);
    EXPECT_EQ(slow->Result().error, "cancelled");

    LogCapture log;
    HttpOptions injected;
    injected.headerName = "X-A";
    // A line break in the value would end this header and begin another. Get refuses it at once,
    // so the call is already done without a pump.
    injected.headerValue = "1\r\nX-Evil: 2";
    auto bad = client_.Get(server_.Url("/hello"), injected);
    EXPECT_TRUE(bad->Done());
    EXPECT_FALSE(bad->Result().ok);
    EXPECT_EQ(bad->Result().error, "invalid request header");

    // A scheme other than HTTP fails as a normal result with an empty body, not as an exception.
    auto file = client_.Get("file:///etc/passwd");
    ASSERT_TRUE(client_.Wait(file, 10));
    EXPECT_FALSE(file->Result().ok);
    EXPECT_TRUE(file->Result().body.empty());
}

// A callback that retries a cancelled call starts requests while the pump is
// still ending the other cancelled ones; every one of them must still end as
// cancelled at that pump, none left to finish later as if it had gone out.
TEST_F(HttpTest, CallbacksOfCancelledCallsMayStartNewCalls) {
    std::vector<std::shared_ptr<HttpCall>> cancelled;
    std::vector<std::shared_ptr<HttpCall>> retries;
    for (int i = 0; i < 40; ++i) {
        cancelled.push_back(client_.Get(server_.Url("/hello")));
        cancelled.back()->OnDone([&](const HttpResult&) {
            for (int k = 0; k < 3; ++k) {
                // Starting a request here grows the client's set of calls while the pump is
                // working through it: 40 callbacks with 3 requests make 120 retries.
                retries.push_back(client_.Get(server_.Url("/hello")));
            }
        });
        cancelled.back()->Cancel();
    }
    // A single pump has to end the 40 calls; a second one here would hide any that were skipped.
    client_.Pump();
    int ended = 0;
    for (const auto& call : cancelled) {
        ended += call->Done() && call->Result().error == "cancelled";
    }
    EXPECT_EQ(ended, 40);
    EXPECT_EQ(retries.size(), 120u);
    // The retries have no callbacks, so cancelling them and pumping once more starts nothing new
    // and leaves the client empty.
    for (const auto& call : retries) {
        call->Cancel();
    }
    client_.Pump();
    EXPECT_EQ(client_.ActiveCount(), 0u);
}

}  // namespace
}  // namespace engine
