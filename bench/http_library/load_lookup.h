// The hot path of a transfer load without any HTTP around it: the URL-encoded
// form, the ID check and one SQLite lookup of the document through a statement
// prepared once on this thread's own connection. Every bench server in this
// folder answers through it, so they differ in their HTTP library alone.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <string_view>

namespace bench {

constexpr std::string_view kLoadPath = "/appli/Tarnhill/TransferCheck.php";
constexpr std::string_view kTextType = "text/plain; charset=utf-8";
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

struct LoadAnswer {
    int status = 200;
    std::string body;
};

// One per loop thread: a SQLite connection is used by one thread at a time.
class LoadLookup {
  public:
    // mmapBytes > 0 maps that much of the file instead of reading pages into
    // the connection's cache (tarnhill-server maps none).
    LoadLookup(const std::string& dbPath, long long mmapBytes);
    ~LoadLookup();
    LoadLookup(const LoadLookup&) = delete;
    LoadLookup& operator=(const LoadLookup&) = delete;

    // The answer to a POST of `form`: the document, "nothing", or an error
    // status with an "Error" text, as tarnhill-server answers a load.
    LoadAnswer Answer(std::string_view form);

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

struct BenchOptions {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string db;
    int threads = 2;
    long long mmapBytes = 0;
};

// --listen HOST:PORT --db FILE [--threads N] [--mmap BYTES]; exits with a usage line on a
// mistake.
BenchOptions ParseOptions(int argc, char** argv);

// A non-blocking listening TCP socket with SO_REUSEPORT, so that every loop
// thread can have its own and the kernel spreads connections over them, as
// all the bench servers do alike; exits with a message when it cannot.
int ListenSocket(const BenchOptions& options);

// Runs `loop` on options.threads threads, each with its own listening socket
// and lookup, says on stderr that the `library` server is up, and waits.
void RunLoops(const BenchOptions& options, const char* library, const std::function<void()>& loop);

}  // namespace bench
