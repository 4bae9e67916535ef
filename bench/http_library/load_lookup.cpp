#include "bench/http_library/load_lookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "src/shared/hex_digit.h"

namespace bench {
namespace {

// How long a stored document stays loadable; tarnhill-server's default.
constexpr int64_t kExpirySeconds = 30 * 86400;

// %XX and '+' decoded into `out`; false on a broken escape.
bool Decode(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size()) {
                return false;
            }
            const int hi = shared::HexDigit(text[i + 1]);
            const int lo = shared::HexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) {
                return false;
            }
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        out.push_back(c);
    }
    return true;
}

bool IsTransferId(std::string_view id) {
    if (id.size() < 6 || id.size() > 10) {
        return false;
    }
    for (char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void Usage(const char* program, const std::string& problem) {
    std::fprintf(stderr,
                 "%s: %s\nusage: %s --listen HOST:PORT --db FILE [--threads N] [--mmap BYTES]\n",
                 program, problem.c_str(), program);
    std::exit(2);
}

}  // namespace

LoadLookup::LoadLookup(const std::string& dbPath, long long mmapBytes) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(dbPath.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        throw std::runtime_error("cannot open " + dbPath + ": " +
                                 (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    }
    sqlite3_busy_timeout(db_, 10000);
    // The same settings as tarnhill-server's connections.
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (mmapBytes > 0) {
        const std::string pragma = "PRAGMA mmap_size=" + std::to_string(mmapBytes);
        sqlite3_exec(db_, pragma.c_str(), nullptr, nullptr, nullptr);
    }
    const char* sql = "SELECT document FROM transfers WHERE id = ? AND created_at >= ?";
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &select_, nullptr) !=
        SQLITE_OK) {
        throw std::runtime_error(std::string("cannot prepare the lookup: ") + sqlite3_errmsg(db_));
    }
}

LoadLookup::~LoadLookup() {
    sqlite3_finalize(select_);
    sqlite3_close(db_);
}

LoadAnswer LoadLookup::Answer(std::string_view form) {
    std::string order;
    std::string id;
    bool hasOrder = false;
    bool hasId = false;
    std::string name;
    std::string value;
    while (!form.empty()) {
        const std::size_t amp = form.find('&');
        const std::string_view pair = form.substr(0, amp);
        form = amp == std::string_view::npos ? std::string_view() : form.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        const std::size_t eq = pair.find('=');
        if (!Decode(pair.substr(0, eq), name) ||
            !Decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1),
                    value)) {
            return {400, "Error: malformed form"};
        }
        // The first of repeated fields counts.
        if (name == "orderType" && !hasOrder) {
            order = value;
            hasOrder = true;
        } else if (name == "fileName" && !hasId) {
            id = value;
            hasId = true;
        }
    }
    if (!hasOrder) {
        return {400, "Error: missing orderType"};
    }
    if (order != "load") {
        return {400, "Error: this bench server answers loads only"};
    }
    if (!hasId) {
        return {400, "Error: missing fileName"};
    }
    if (!IsTransferId(id)) {
        return {404, "Error: no document under this ID (an ID is 6 to 10 letters and digits)"};
    }
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    sqlite3_bind_text(select_, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(select_, 2, now - kExpirySeconds);
    LoadAnswer answer;
    const int rc = sqlite3_step(select_);
    if (rc == SQLITE_ROW) {
        answer.body.assign(reinterpret_cast<const char*>(sqlite3_column_text(select_, 0)),
                           static_cast<std::size_t>(sqlite3_column_bytes(select_, 0)));
    } else if (rc == SQLITE_DONE) {
        answer.body = "nothing";
    } else {
        answer = {500, "Error: server failure"};
    }
    sqlite3_reset(select_);
    sqlite3_clear_bindings(select_);
    return answer;
}

BenchOptions ParseOptions(int argc, char** argv) {
    BenchOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) {
            Usage(argv[0], flag + " needs a value");
        }
        const std::string value = argv[++i];
        if (flag == "--listen") {
            const std::size_t colon = value.rfind(':');
            if (colon == std::string::npos) {
                Usage(argv[0], "--listen wants HOST:PORT");
            }
            options.host = value.substr(0, colon);
            options.port = std::atoi(value.c_str() + colon + 1);
        } else if (flag == "--db") {
            options.db = value;
        } else if (flag == "--mmap") {
            options.mmapBytes = std::atoll(value.c_str());
        } else if (flag == "--threads") {
            options.threads = std::atoi(value.c_str());
        } else {
            Usage(argv[0], "unknown option " + flag);
        }
    }
    if (options.port <= 0 || options.port > 65535 || options.db.empty() || options.threads < 1) {
        Usage(argv[0], "--listen with a port and --db are needed, --threads at least 1");
    }
    return options;
}

int ListenSocket(const BenchOptions& options) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(options.port));
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
        inet_pton(AF_INET, options.host.c_str(), &address.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4096) != 0) {
        std::fprintf(stderr, "cannot listen on %s:%d: %s\n", options.host.c_str(), options.port,
                     std::strerror(errno));
        std::exit(1);
    }
    return fd;
}

void RunLoops(const BenchOptions& options, const char* library, const std::function<void()>& loop) {
    std::vector<std::thread> threads;
    for (int i = 0; i < options.threads; ++i) {
        threads.emplace_back(loop);
    }
    std::fprintf(stderr, "%s load server on %s:%d, %d threads\n", library, options.host.c_str(),
                 options.port, options.threads);
    for (auto& thread : threads) {
        thread.join();
    }
}

}  // namespace bench
