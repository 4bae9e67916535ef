// A cpp-httplib server on a free loopback port, in a thread of its own: the
// ground the tests' stand-ins for the maker's server stand on. Add routes to
// Server(), then Start(). An owner whose handlers wait must wake them before
// Stop() (or its own destructor) runs.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace tarnhill_test {

class LoopbackHttp {
  public:
    LoopbackHttp() = default;
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;
    ~LoopbackHttp() { Stop(); }

    httplib::Server& Server() { return server_; }

    // Listens, one request per connection (so stopping never waits out a
    // connection the game keeps alive), and returns once the server runs.
    void Start() {
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT/"
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace tarnhill_test
