// What a handler of either server sees of a request and writes of its answer,
// whatever carries them: the event-driven HTTP layer parses the request whole
// (headers and a body within the server's limit) before a handler runs, and
// writes the answer after it returns.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace srv::http {

struct Field {
    std::string name;
    std::string value;
};

struct Request {
    std::string method;          // "GET", "POST", ...
    std::string target;          // as sent: the path and the query
    std::string path;            // the target's path, percent-decoded
    std::string query;           // the raw query after '?', empty when none
    std::vector<Field> headers;  // as sent, in order
    std::string body;            // the whole body
    std::string peer;            // the socket's peer address, without the port
    // The address the request came from: the peer, or, when the peer is a
    // trusted proxy, the nearest address in X-Forwarded-For that is not one.
    std::string client;
    bool tls = false;

    // The first header of that name (any letter case), or null.
    const std::string* Header(std::string_view name) const;
    // The first query parameter of that name, percent-decoded ('+' as a space).
    std::optional<std::string> Param(std::string_view name) const;
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<Field> headers;  // besides Content-Type and Content-Length
    std::string body;
    // Words for the request's access-log line. Never IDs, tokens, passwords or
    // documents.
    std::string logNote;

    void Set(int status, std::string body, std::string contentType);
    void AddHeader(std::string name, std::string value);
    void AddLogNote(std::string_view words);
};

using Handler = std::function<void(const Request&, Response&)>;

// Where a handler runs. Loop: on the event loop; only for work that never
// blocks (a page from memory, a rate-limit refusal). Pool: on the worker pool,
// for anything that may wait on a disk or a database.
enum class Work { Loop, Pool };
// Where one request runs, for a path whose requests differ (a form whose
// "orderType" asks for a read or a write). Runs on the event loop, so it must
// be quick and never block.
using WorkChooser = std::function<Work(const Request&)>;

class Router {
  public:
    void Get(std::string path, Handler handler, Work work = Work::Pool);
    void Post(std::string path, Handler handler, Work work = Work::Pool);
    // A POST whose requests run where `choose` says.
    void Post(std::string path, Handler handler, WorkChooser choose);
    // Every GET whose path starts with `prefix` and has no exact route.
    void GetPrefix(std::string prefix, Handler handler, Work work = Work::Pool);
    // The answer for a path no route knows (the default is a plain 404).
    void NotFound(Handler handler);
    // The answer for a known path asked with a method it does not have (the
    // default is a plain 405).
    void WrongMethod(Handler handler);

    struct Route {
        const Handler* handler = nullptr;  // null: no route for this method
        Work work = Work::Pool;
        bool pathKnown = false;               // some method has this path: 405 rather than 404
        const WorkChooser* choose = nullptr;  // set: it decides `work` per request
    };
    Route Find(std::string_view method, std::string_view path) const;

    // Answers the request on this thread as the server would, 404 and 405
    // included: for tests and fuzzers that need no sockets.
    void Dispatch(const Request& request, Response& response) const;

  private:
    struct Entry {
        std::string method;
        std::string path;
        bool prefix = false;
        Handler handler;
        Work work = Work::Pool;
        WorkChooser choose;
    };
    std::vector<Entry> routes_;
    Handler notFound_;
    Handler wrongMethod_;
};

}  // namespace srv::http
