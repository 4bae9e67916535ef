#include "server/support/server_fixture.h"

#include <stdexcept>

#include "server/support/postgres_cluster.h"

namespace testsupport {

std::string BackendName(Backend backend) {
    return backend == Backend::Sqlite ? "Sqlite" : "Postgres";
}

std::string FreshDatabase(Backend backend, const TempDir& dir) {
    if (backend == Backend::Postgres) {
        return PostgresCluster::Instance().NewDatabase();
    }
    return "sqlite:" + dir / "server.db";
}

std::string PagesDir() {
    const char* source = std::getenv("TARNHILL_SOURCE_DIR");
    return std::string(source ? source : ".") + "/server/pages";
}

std::string EncodeForm(const Fields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) {
            body += '&';
        }
        body += httplib::detail::encode_query_param(name) + "=" +
                httplib::detail::encode_query_param(value);
    }
    return body;
}

ServerFixture::ServerFixture(Backend backend,
                             const std::function<void(srv::ServerConfig&)>& adjust) {
    dbUrl_ = FreshDatabase(backend, dir_);
    accessLog_ = dir_ / "access.log";
    srv::ServerConfig config;
    config.listenHost = "127.0.0.1";
    config.listenPort = 0;
    config.dbUrl = dbUrl_;
    config.pagesDir = PagesDir();
    config.accessLog = accessLog_;
    config.threads = 16;
    config.loadsPerMinute = 0;  // tests that look at the limits turn them on
    config.boardsPerMinute = 0;
    config.savesPerMinute = 0;
    config.clock = [this] { return now.load(); };
    if (adjust) {
        adjust(config);
    }
    std::string error;
    if (!server_.Start(config, &error)) {
        throw std::runtime_error("server did not start: " + error);
    }
}

ServerFixture::~ServerFixture() {
    server_.Stop();
}

static Reply ToReply(const httplib::Result& result) {
    Reply reply;
    if (result) {
        reply.status = result->status;
        reply.body = result->body;
        reply.headers = result->headers;
    }
    return reply;
}

Reply ServerFixture::Get(const std::string& path, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", Port());
    return ToReply(client.Get(path, headers));
}

Reply ServerFixture::Post(const std::string& path, const Fields& fields,
                          const httplib::Headers& headers) {
    return PostRaw(path, EncodeForm(fields), "application/x-www-form-urlencoded", headers);
}

Reply ServerFixture::PostRaw(const std::string& path, const std::string& body,
                             const std::string& type, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", Port());
    return ToReply(client.Post(path, headers, body, type));
}

}  // namespace testsupport
