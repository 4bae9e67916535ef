#include "server/http/http_server.h"

#include <fcntl.h>

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "server/http/http_client_address.h"
#include "server/server_log.h"
#include "shared/hex_digit.h"

namespace srv::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";
// How long a closing connection waits for the peer to read its answer and
// hang up, so that unread input does not turn the close into a reset that
// destroys the answer in flight.
constexpr std::chrono::milliseconds kLingerDeadline{1000};
// How many waiting connections one wake of the acceptor takes at most.
constexpr int kAcceptBurst = 64;
// What an idle connection keeps for reading its next request.
constexpr size_t kIdleBufferBytes = 4096;

const char* StatusText(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return status >= 500 ? "Server Error" : "Request Failed";
    }
}

// A program this process starts (a browser engine's helper, say) must not
// inherit the listening socket or a connection: it would keep the port
// accepting, or a connection open, after the server has closed them.
void KeepFromChildren(int fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) {
        fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// The body the HTTP layer itself answers a refused request with: the game
// takes any body containing "Error" for a failure.
std::string ErrorBody(int status) {
    return std::string("Error: ") + StatusText(status);
}

// A header's text with line breaks turned into spaces: a value a handler took
// from a request must not be able to start a header or an answer of its own.
void AppendHeaderText(std::string& out, std::string_view text) {
    for (char c : text) {
        out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
}

// The status line and headers of an answer, Content-Length last.
void AppendAnswerHead(std::string& out, const Response& response, bool keepAlive) {
    const auto status = static_cast<unsigned>(response.status);
    out += "HTTP/1.1 ";
    out += std::to_string(status);
    out.push_back(' ');
    const auto reason = bhttp::obsolete_reason(bhttp::int_to_status(status));
    out.append(reason.data(), reason.size());
    out += "\r\nContent-Type: ";
    AppendHeaderText(out, response.contentType);
    out += "\r\n";
    for (const Field& field : response.headers) {
        AppendHeaderText(out, field.name);
        out += ": ";
        AppendHeaderText(out, field.value);
        out += "\r\n";
    }
    if (!keepAlive) {
        out += "Connection: close\r\n";
    }
    out += "Content-Length: ";
    out += std::to_string(response.body.size());
    out += "\r\n\r\n";
}

// The path of a target with %XX decoded ('+' stays a '+'); nothing when an
// escape is broken or decodes to a control byte.
std::optional<std::string> DecodePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            if (i + 2 >= path.size()) {
                return std::nullopt;
            }
            const int hi = shared::HexDigit(path[i + 1]);
            const int lo = shared::HexDigit(path[i + 2]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

// What the server shares with its connections.
struct Core {
    Core(const Router& r, ServerOptions o) : router(r), options(std::move(o)) {}

    const Router& router;
    ServerOptions options;
    std::optional<asio::ssl::context> tls;

    // Counts of open connections, all and per client address; guarded by mutex.
    std::mutex mutex;
    size_t open = 0;
    std::unordered_map<std::string, size_t> perClient;
    struct Tracked;
    std::list<std::weak_ptr<Tracked>> connections;
    bool draining = false;
    bool stopped = false;
    std::atomic<bool> timedOut{false};

    int port = 0;
    std::atomic<size_t> nextLoop{0};

    // Destroyed before the counts above: the loops' pending handlers hold the
    // connections, whose destructors update the counts.
    std::optional<asio::thread_pool> pool;
    std::vector<std::unique_ptr<asio::io_context>> loops;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> drainTimer;

    void Accept();
    // Opens a connection for an accepted socket, or refuses it over the caps.
    void Admit(tcp::socket socket);
    void Refuse(tcp::socket socket, const std::string& peer);
    void StopLoops();
    // Calls `action` for every open connection; returns how many there were.
    size_t ForEachConnection(const std::function<void(Tracked&)>& action);
    void ConnectionGone(const std::string& peer, std::list<std::weak_ptr<Tracked>>::iterator place);
    void Track(const std::shared_ptr<Tracked>& connection);
    bool TrustedProxy(const std::string& peer) const;
    void Log(const std::string& client, const std::string& method, const std::string& path,
             int status, size_t bytes, Clock::time_point started, const std::string& note) const;
};

// What the drain needs of a connection, whatever its stream.
struct Core::Tracked {
    virtual ~Tracked() = default;
    virtual void Drain() = 0;
    // Closes the connection whatever it is doing: the drain's deadline.
    virtual void Abort() = 0;
    // Where the connection is in Core::connections.
    std::list<std::weak_ptr<Tracked>>::iterator place;
};

namespace {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

template <typename Stream>
class Connection : public Core::Tracked, public std::enable_shared_from_this<Connection<Stream>> {
  public:
    Connection(Core& server, Stream stream, std::string peer)
        : server_(server), stream_(std::move(stream)), peer_(std::move(peer)) {}

    ~Connection() override { server_.ConnectionGone(peer_, place); }

    void Start() {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            beast::get_lowest_layer(stream_).expires_after(Limits().headerDeadline);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) {
                                            self->Close();
                                            return;
                                        }
                                        self->ReadNext();
                                    });
        } else {
            ReadNext();
        }
    }

    // Runs on this connection's loop: an idle connection closes now; one that
    // is reading a request may finish it within the drain's deadline; one whose
    // answer is being made closes after it.
    void Drain() override {
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            self->draining_ = true;
            self->keepAlive_ = false;
            if (self->state_ == State::Idle) {
                self->Close();
            }
        });
    }

    void Abort() override {
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->Close(); });
    }

  private:
    enum class State { Idle, Reading, Handling, Writing, Closing };

    const srv::http::Limits& Limits() const { return server_.options.limits; }
    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

    void ReadNext() {
        if (draining_) {
            Close();
            return;
        }
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(Limits().maxHeaderBytes));
        parser_->body_limit(Limits().maxBodyBytes);
        if (buffer_.size() > 0) {
            // A pipelined request is already here.
            started_ = Clock::now();
            ReadHeader();
            return;
        }
        // Between requests the connection holds no more than a small buffer;
        // one of the usual size is kept rather than made again per request.
        if (buffer_.capacity() > kIdleBufferBytes) {
            buffer_.shrink_to_fit();
        }
        state_ = State::Idle;
        Lowest().expires_after(Limits().idleDeadline);
        stream_.async_read_some(buffer_.prepare(2048), [self = this->shared_from_this()](
                                                           beast::error_code ec, std::size_t n) {
            if (ec || self->state_ == State::Closing) {
                self->Close();
                return;
            }
            self->buffer_.commit(n);
            self->started_ = Clock::now();
            self->ReadHeader();
        });
    }

    void ReadHeader() {
        state_ = State::Reading;
        Lowest().expires_after(Limits().headerDeadline);
        bhttp::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) {
                    self->ReadFailed(ec);
                    return;
                }
                self->ReadBody();
            });
    }

    void ReadBody() {
        if (parser_->is_done()) {
            OnRequest();
            return;
        }
        auto& header = parser_->get();
        const auto expect = header.find(bhttp::field::expect);
        if (expect != header.end() && beast::iequals(expect->value(), "100-continue") &&
            buffer_.size() == 0) {
            // The client waits for leave before it sends the body.
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            Lowest().expires_after(Limits().writeDeadline);
            asio::async_write(stream_, asio::buffer(kContinue),
                              [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                  if (ec) {
                                      self->Close();
                                      return;
                                  }
                                  self->ReadWholeBody();
                              });
            return;
        }
        ReadWholeBody();
    }

    void ReadWholeBody() {
        Lowest().expires_after(Limits().bodyDeadline);
        bhttp::async_read(stream_, buffer_, *parser_,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) {
                                  self->ReadFailed(ec);
                                  return;
                              }
                              self->OnRequest();
                          });
    }

    // A request that could not be read whole: refused with the reason when
    // the client can still hear it, else just closed.
    void ReadFailed(beast::error_code ec) {
        int status = 400;
        std::string note;
        if (ec == beast::error::timeout) {
            // The stream has closed the socket already: the slow client is
            // only logged.
            server_.Log(ClientFromHeaders(), Method(), Path(), 408, 0, started_,
                        "refused=\"too slow\"");
            Close();
            return;
        }
        if (ec == bhttp::error::body_limit) {
            status = 413;
            note = "refused=\"body too large\"";
        } else if (ec == bhttp::error::header_limit) {
            status = 431;
            note = "refused=\"headers too large\"";
        } else if (ec == bhttp::error::partial_message || ec == asio::error::eof ||
                   ec == bhttp::error::end_of_stream || ec == asio::error::connection_reset ||
                   ec == asio::error::operation_aborted ||
                   ec == asio::ssl::error::stream_truncated) {
            // The client went away in the middle of its request.
            if (buffer_.size() > 0 || (parser_ && parser_->got_some())) {
                server_.Log(ClientFromHeaders(), Method(), Path(), 400, 0, started_,
                            "refused=\"client left before the end of its request\"");
            }
            Close();
            return;
        } else {
            note = "refused=\"" + ec.message() + "\"";
        }
        keepAlive_ = false;
        Response response;
        response.Set(status, ErrorBody(status), kText);
        response.AddLogNote(note);
        method_ = Method();
        path_ = Path();
        client_ = ClientFromHeaders();
        head_ = false;
        // What is left of the stream cannot be framed; nothing more is read.
        buffer_.clear();
        Write(std::move(response));
    }

    std::string Method() const {
        if (!parser_ || !parser_->is_header_done()) {
            return "-";
        }
        return std::string(parser_->get().method_string());
    }

    std::string Path() const {
        if (!parser_ || !parser_->is_header_done()) {
            return "-";
        }
        const auto sent = parser_->get().target();
        const std::string_view target(sent.data(), sent.size());
        return std::string(target.substr(0, target.find('?')));
    }

    std::string ClientFromHeaders() const {
        if (!parser_ || !parser_->is_header_done()) {
            return peer_;
        }
        std::vector<std::string> forwarded;
        for (const auto& field : parser_->get()) {
            if (beast::iequals(field.name_string(), "X-Forwarded-For")) {
                forwarded.emplace_back(field.value());
            }
        }
        return ClientOf(forwarded);
    }

    // The peer's address is kept in its canonical text (see Core::Admit),
    // which is what a request without forwarding headers comes from.
    std::string ClientOf(const std::vector<std::string>& forwarded) const {
        if (forwarded.empty()) {
            return peer_;
        }
        return ClientAddress(peer_, forwarded, server_.options.trustedProxies);
    }

    void OnRequest() {
        state_ = State::Handling;
        Lowest().expires_never();
        auto message = parser_->release();
        keepAlive_ = keepAlive_ && message.keep_alive() && !draining_;
        request_ = Request();
        request_.method = std::string(message.method_string());
        request_.target = std::string(message.target());
        const std::string_view target = request_.target;
        const size_t question = target.find('?');
        if (question != std::string_view::npos) {
            request_.query = std::string(target.substr(question + 1));
        }
        std::vector<std::string> forwarded;
        for (const auto& field : message) {
            request_.headers.push_back(
                {std::string(field.name_string()), std::string(field.value())});
            if (beast::iequals(field.name_string(), "X-Forwarded-For")) {
                forwarded.emplace_back(field.value());
            }
        }
        request_.body = std::move(message.body());
        request_.peer = peer_;
        request_.client = ClientOf(forwarded);
        request_.tls = std::is_same_v<Stream, TlsStream>;
        method_ = request_.method;
        path_ = std::string(target.substr(0, question));
        client_ = request_.client;
        head_ = message.method() == bhttp::verb::head;
        parser_.reset();

        const auto path = DecodePath(path_);
        if (!path || path->empty() || (*path)[0] != '/') {
            Response response;
            response.Set(400, ErrorBody(400), kText);
            response.AddLogNote("refused=\"malformed target\"");
            keepAlive_ = false;
            Write(std::move(response));
            return;
        }
        request_.path = *path;
        // HEAD is answered as GET without the body.
        const std::string routeMethod = head_ ? "GET" : request_.method;
        const Router::Route route = server_.router.Find(routeMethod, request_.path);
        Work work = Work::Loop;
        if (route.handler != nullptr) {
            work = route.choose != nullptr ? (*route.choose)(request_) : route.work;
        }
        if (work == Work::Loop) {
            Response response;
            Handle(server_.router, request_, response);
            Write(std::move(response));
            return;
        }
        asio::post(*server_.pool, [self = this->shared_from_this()] {
            auto response = std::make_shared<Response>();
            Handle(self->server_.router, self->request_, *response);
            asio::post(self->stream_.get_executor(),
                       [self, response] { self->Write(std::move(*response)); });
        });
    }

    static void Handle(const Router& router, const Request& request, Response& response) {
        try {
            if (request.method == "HEAD") {
                Request asGet = request;
                asGet.method = "GET";
                router.Dispatch(asGet, response);
            } else {
                router.Dispatch(request, response);
            }
        } catch (const std::exception& e) {
            LogError(std::string("request failed: ") + e.what());
            response = Response();
            response.Set(500, "Error: server failure", kText);
            response.AddLogNote("refused=\"server failure\"");
        } catch (...) {
            LogError("request failed");
            response = Response();
            response.Set(500, "Error: server failure", kText);
            response.AddLogNote("refused=\"server failure\"");
        }
    }

    void Write(Response response) {
        if (state_ == State::Closing) {
            return;
        }
        state_ = State::Writing;
        keepAlive_ = keepAlive_ && !draining_;
        bytes_ = response.body.size();
        answerHead_.clear();
        AppendAnswerHead(answerHead_, response, keepAlive_);
        // A HEAD answer names the body's length and carries none.
        answerBody_ = head_ ? std::string() : std::move(response.body);
        note_ = std::move(response.logNote);
        status_ = response.status;
        Lowest().expires_after(Limits().writeDeadline);
        // Head and body leave in one write.
        const std::array<asio::const_buffer, 2> answer{asio::buffer(answerHead_),
                                                       asio::buffer(answerBody_)};
        asio::async_write(stream_, answer,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              self->Written(ec);
                          });
    }

    void Written(beast::error_code ec) {
        server_.Log(
            client_, method_, path_, ec ? 499 : status_, ec ? 0 : bytes_, started_,
            ec ? note_ + (note_.empty() ? "" : " ") + "unsent=\"" + ec.message() + "\"" : note_);
        answerBody_.clear();
        request_ = Request();
        if (ec) {
            Close();
            return;
        }
        if (!keepAlive_) {
            Finish();
            return;
        }
        ReadNext();
    }

    // After the last answer: tell the client nothing more comes, then wait a
    // moment for it to hang up.
    void Finish() {
        state_ = State::Closing;
        Lowest().expires_after(kLingerDeadline);
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            stream_.async_shutdown(
                [self = this->shared_from_this()](beast::error_code) { self->Close(); });
        } else {
            beast::error_code ignored;
            Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            Discard();
        }
    }

    void Discard() {
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(2048), [self = this->shared_from_this()](
                                                           beast::error_code ec, std::size_t) {
            if (ec) {
                self->Close();
                return;
            }
            self->Discard();
        });
    }

    void Close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        state_ = State::Closing;
        beast::error_code ignored;
        Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        Lowest().close();
    }

    Core& server_;
    Stream stream_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::string answerHead_;
    std::string answerBody_;
    Request request_;
    State state_ = State::Idle;
    bool keepAlive_ = true;
    bool draining_ = false;
    bool closed_ = false;
    bool head_ = false;
    // For the access-log line of the request being answered.
    Clock::time_point started_;
    std::string method_;
    std::string path_;
    std::string client_;
    std::string note_;
    int status_ = 0;
    size_t bytes_ = 0;
};

// A connection over the caps: told at once, without reading its request.
class Refusal : public std::enable_shared_from_this<Refusal> {
  public:
    explicit Refusal(beast::tcp_stream stream) : stream_(std::move(stream)) {}

    void Start(bool tls) {
        stream_.expires_after(kLingerDeadline);
        if (tls) {
            // A TLS client could not read a plain answer; it only sees the close.
            Close();
            return;
        }
        asio::async_write(stream_, asio::buffer(Answer()),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) {
                                  self->Close();
                                  return;
                              }
                              beast::error_code ignored;
                              self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                              self->Discard();
                          });
    }

  private:
    static const std::string& Answer() {
        static const std::string answer = [] {
            const std::string body = ErrorBody(503);
            return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: " + std::string(kText) +
                   "\r\nRetry-After: 1\r\nConnection: close\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body;
        }();
        return answer;
    }

    void Discard() {
        stream_.async_read_some(asio::buffer(scratch_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec) {
                                        self->Close();
                                        return;
                                    }
                                    self->Discard();
                                });
    }

    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    char scratch_[512];
};

}  // namespace

bool Core::TrustedProxy(const std::string& peer) const {
    if (options.trustedProxies.empty()) {
        return false;
    }
    const auto address = IpAddress::Parse(peer);
    if (!address) {
        return false;
    }
    for (const IpNetwork& network : options.trustedProxies) {
        if (network.Contains(*address)) {
            return true;
        }
    }
    return false;
}

void Core::Log(const std::string& client, const std::string& method, const std::string& path,
               int status, size_t bytes, Clock::time_point started, const std::string& note) const {
    if (options.accessLog == nullptr) {
        return;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    options.accessLog->Write(client, method, path, status, bytes, ms, note);
}

void Core::Track(const std::shared_ptr<Tracked>& connection) {
    std::lock_guard lock(mutex);
    connections.push_back(connection);
    connection->place = std::prev(connections.end());
}

void Core::ConnectionGone(const std::string& peer,
                          std::list<std::weak_ptr<Tracked>>::iterator place) {
    std::lock_guard lock(mutex);
    connections.erase(place);
    --open;
    auto it = perClient.find(peer);
    if (it != perClient.end() && --it->second == 0) {
        perClient.erase(it);
    }
    if (draining && open == 0 && !stopped) {
        // The last connection of a drain is gone: nothing keeps the loops.
        asio::post(*loops[0], [this] { StopLoops(); });
    }
}

size_t Core::ForEachConnection(const std::function<void(Tracked&)>& action) {
    std::vector<std::shared_ptr<Tracked>> live;
    {
        std::lock_guard lock(mutex);
        for (auto& weak : connections) {
            if (auto connection = weak.lock()) {
                live.push_back(std::move(connection));
            }
        }
    }
    for (auto& connection : live) {
        action(*connection);
    }
    return live.size();
}

void Core::Accept() {
    asio::io_context& loop = *loops[nextLoop++ % loops.size()];
    acceptor->async_accept(loop, [this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor->is_open()) {
            return;
        }
        if (ec) {
            // Out of descriptors, most likely: try again shortly rather than spin.
            LogWarning("accepting a connection failed: " + ec.message());
            auto timer = std::make_shared<asio::steady_timer>(*loops[0]);
            timer->expires_after(std::chrono::milliseconds(50));
            timer->async_wait([this, timer](beast::error_code) {
                if (acceptor->is_open()) {
                    Accept();
                }
            });
            return;
        }
        Admit(std::move(socket));
        // Connections that came meanwhile are taken at once: a wait on the
        // loop for each would let a crowd of them linger in the backlog.
        for (int i = 0; i < kAcceptBurst; ++i) {
            beast::error_code more;
            tcp::socket next = acceptor->accept(*loops[nextLoop++ % loops.size()], more);
            if (more) {
                break;
            }
            Admit(std::move(next));
        }
        Accept();
    });
}

void Core::Admit(tcp::socket socket) {
    beast::error_code peerError;
    const auto remote = socket.remote_endpoint(peerError);
    std::string peer = peerError ? std::string("-") : remote.address().to_string();
    if (auto parsed = IpAddress::Parse(peer)) {
        peer = parsed->ToString();
    }
    KeepFromChildren(socket.native_handle());
    socket.set_option(tcp::no_delay(true), peerError);
    bool admitted = false;
    {
        std::lock_guard lock(mutex);
        const bool proxy = TrustedProxy(peer);
        size_t& mine = perClient[peer];
        if (!draining && open < options.limits.maxConnections &&
            (proxy || mine < options.limits.maxConnectionsPerClient)) {
            ++open;
            ++mine;
            admitted = true;
        } else if (mine == 0) {
            perClient.erase(peer);
        }
    }
    if (!admitted) {
        Refuse(std::move(socket), peer);
    } else if (tls) {
        auto connection = std::make_shared<Connection<TlsStream>>(
            *this, TlsStream(beast::tcp_stream(std::move(socket)), *tls), peer);
        Track(connection);
        connection->Start();
    } else {
        auto connection =
            std::make_shared<Connection<PlainStream>>(*this, PlainStream(std::move(socket)), peer);
        Track(connection);
        connection->Start();
    }
}

void Core::Refuse(tcp::socket socket, const std::string& peer) {
    if (options.accessLog != nullptr) {
        options.accessLog->Write(peer, "-", "-", 503, ErrorBody(503).size(), 0.0,
                                 "refused=\"too many connections\"");
    }
    std::make_shared<Refusal>(beast::tcp_stream(std::move(socket)))->Start(tls.has_value());
}

void Core::StopLoops() {
    std::lock_guard lock(mutex);
    if (stopped) {
        return;
    }
    stopped = true;
    for (auto& guard : guards) {
        guard.reset();
    }
    for (auto& loop : loops) {
        loop->stop();
    }
}

struct Server::Impl : Core {
    using Core::Core;
};

Server::Server(const Router& router, ServerOptions options)
    : impl_(std::make_unique<Impl>(router, std::move(options))) {
    const int loops = std::max(1, impl_->options.loopThreads);
    for (int i = 0; i < loops; ++i) {
        impl_->loops.push_back(std::make_unique<asio::io_context>(1));
        impl_->guards.push_back(asio::make_work_guard(*impl_->loops.back()));
    }
    impl_->pool.emplace(static_cast<size_t>(std::max(1, impl_->options.poolThreads)));
}

Server::~Server() {
    impl_->StopLoops();
    // Handlers still running finish before the connections they answer go.
    impl_->pool->join();
    impl_->drainTimer.reset();
    impl_->acceptor.reset();
    impl_->guards.clear();
    impl_->loops.clear();
}

bool Server::Listen(std::string* error) {
    Impl& impl = *impl_;
    const bool tls = !impl.options.tlsCert.empty() || !impl.options.tlsKey.empty();
    if (tls) {
        try {
            impl.tls.emplace(asio::ssl::context::tls_server);
            impl.tls->set_options(asio::ssl::context::default_workarounds |
                                  asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                                  asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                                  asio::ssl::context::single_dh_use);
            impl.tls->use_certificate_chain_file(impl.options.tlsCert);
            impl.tls->use_private_key_file(impl.options.tlsKey, asio::ssl::context::pem);
            if (SSL_CTX_check_private_key(impl.tls->native_handle()) != 1) {
                throw std::runtime_error("the key does not match the certificate");
            }
        } catch (const std::exception& e) {
            impl.tls.reset();
            *error = "cannot use the TLS certificate " + impl.options.tlsCert + " with key " +
                     impl.options.tlsKey + " (unreadable, not PEM, or not a matching pair)";
            return false;
        }
    }
    try {
        asio::io_context& loop = *impl.loops[0];
        tcp::resolver resolver(loop);
        const std::string host = impl.options.host == "localhost" ? "127.0.0.1" : impl.options.host;
        const auto endpoints =
            resolver.resolve(host, std::to_string(impl.options.port),
                             tcp::resolver::passive | tcp::resolver::numeric_service);
        if (endpoints.empty()) {
            *error = "cannot listen on " + impl.options.host + " (not an address here)";
            return false;
        }
        const tcp::endpoint endpoint = *endpoints.begin();
        impl.acceptor.emplace(loop);
        impl.acceptor->open(endpoint.protocol());
        KeepFromChildren(impl.acceptor->native_handle());
        // Another server's port may be taken over straight after its exit, but
        // never shared with a server that still runs (no SO_REUSEPORT).
        impl.acceptor->set_option(tcp::acceptor::reuse_address(true));
        beast::error_code ec;
        impl.acceptor->bind(endpoint, ec);
        if (ec) {
            *error = "cannot listen on " + impl.options.host + ":" +
                     std::to_string(impl.options.port) +
                     " (in use, or not an address here: " + ec.message() + ")";
            impl.acceptor.reset();
            return false;
        }
        impl.acceptor->listen(asio::socket_base::max_listen_connections);
        // The burst after each accept asks without waiting.
        impl.acceptor->non_blocking(true);
        impl.port = impl.acceptor->local_endpoint().port();
    } catch (const std::exception& e) {
        *error = "cannot listen on " + impl.options.host + ":" + std::to_string(impl.options.port) +
                 " (" + e.what() + ")";
        impl.acceptor.reset();
        return false;
    }
    impl.Accept();
    return true;
}

bool Server::Drained() const {
    return !impl_->timedOut;
}

int Server::Port() const {
    return impl_->port;
}

void Server::Run() {
    std::vector<std::thread> threads;
    for (size_t i = 1; i < impl_->loops.size(); ++i) {
        threads.emplace_back([loop = impl_->loops[i].get()] { loop->run(); });
    }
    impl_->loops[0]->run();
    for (auto& thread : threads) {
        thread.join();
    }
}

void Server::Drain(std::chrono::milliseconds deadline) {
    Impl& impl = *impl_;
    asio::post(*impl.loops[0], [&impl, deadline] {
        {
            std::lock_guard lock(impl.mutex);
            if (impl.draining) {
                return;
            }
            impl.draining = true;
        }
        if (impl.acceptor) {
            beast::error_code ignored;
            impl.acceptor->close(ignored);
        }
        impl.drainTimer.emplace(*impl.loops[0]);
        impl.drainTimer->expires_after(deadline);
        impl.drainTimer->async_wait([&impl](beast::error_code ec) {
            if (ec) {
                return;
            }
            // Whatever is still open is closed; the loops stop once the
            // connections are gone, or shortly after if a handler holds one.
            if (impl.ForEachConnection([](Core::Tracked& c) { c.Abort(); }) == 0) {
                return;
            }
            LogWarning("the drain's deadline passed with connections still open");
            impl.timedOut = true;
            impl.drainTimer->expires_after(std::chrono::milliseconds(100));
            impl.drainTimer->async_wait([&impl](beast::error_code) { impl.StopLoops(); });
        });
        if (impl.ForEachConnection([](Core::Tracked& c) { c.Drain(); }) == 0) {
            impl.StopLoops();
        }
    });
}

}  // namespace srv::http
