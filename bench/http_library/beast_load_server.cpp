// The transfer load served by Boost.Beast on Asio and nothing else: one
// io_context per loop thread, each with its own listening socket, the plain
// read-answer-write cycle of a keep-alive connection with a deadline on every
// read and write, and the shared load lookup. What tarnhill-server's HTTP
// layer adds on top (connection caps, the drain, the access log, the router,
// the request copy) is left out, so that this shows what the library costs.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench/http_library/load_lookup.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr std::chrono::seconds kDeadline{30};

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, bench::LoadLookup& lookup)
        : stream_(std::move(socket)), lookup_(lookup) {}

    void Read() {
        parser_.emplace();
        parser_->body_limit(bench::kMaxBodyBytes);
        stream_.expires_after(kDeadline);
        bhttp::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->Answer(ec); });
    }

  private:
    void Answer(beast::error_code ec) {
        if (ec) {
            Close();
            return;
        }
        const auto& request = parser_->get();
        const bool keepAlive = request.keep_alive();
        answer_ = {};
        answer_.version(11);
        const auto target = request.target();
        if (request.method() != bhttp::verb::post ||
            std::string_view(target.data(), target.size()) != bench::kLoadPath) {
            answer_.result(404);
            answer_.body() = "Error: Not Found";
        } else {
            bench::LoadAnswer answer = lookup_.Answer(request.body());
            answer_.result(static_cast<unsigned>(answer.status));
            answer_.body() = std::move(answer.body);
        }
        answer_.set(bhttp::field::content_type,
                    beast::string_view(bench::kTextType.data(), bench::kTextType.size()));
        answer_.set(bhttp::field::cache_control, "no-store");
        answer_.keep_alive(keepAlive);
        answer_.prepare_payload();
        stream_.expires_after(kDeadline);
        bhttp::async_write(
            stream_, answer_,
            [self = shared_from_this(), keepAlive](beast::error_code wec, std::size_t) {
                if (wec || !keepAlive) {
                    self->Close();
                    return;
                }
                self->Read();
            });
    }

    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    bhttp::response<bhttp::string_body> answer_;
    bench::LoadLookup& lookup_;
};

void Accept(tcp::acceptor& acceptor, bench::LoadLookup& lookup) {
    acceptor.async_accept([&acceptor, &lookup](beast::error_code ec, tcp::socket socket) {
        if (!ec) {
            socket.set_option(tcp::no_delay(true), ec);
            std::make_shared<Session>(std::move(socket), lookup)->Read();
        }
        Accept(acceptor, lookup);
    });
}

void Loop(const bench::BenchOptions& options) {
    bench::LoadLookup lookup(options.db, options.mmapBytes);
    asio::io_context loop(1);
    tcp::acceptor acceptor(loop);
    acceptor.assign(tcp::v4(), bench::ListenSocket(options));
    Accept(acceptor, lookup);
    loop.run();
}

}  // namespace

int main(int argc, char** argv) {
    const bench::BenchOptions options = bench::ParseOptions(argc, argv);
    bench::RunLoops(options, "beast", [&options] { Loop(options); });
}
