#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/server_config.h"
#include "server/server_runner.h"
#include "server/support/process.h"

namespace testsupport {

enum class Backend { Sqlite, Postgres };
std::string BackendName(Backend backend);
inline std::string BackendParamName(const testing::TestParamInfo<Backend>& param) {
    return BackendName(param.param);
}

// A database of the given kind that nobody else uses: a file in a temporary
// folder, or a new database on this process's PostgreSQL cluster.
std::string FreshDatabase(Backend backend, const TempDir& dir);

using Fields = std::vector<std::pair<std::string, std::string>>;
std::string EncodeForm(const Fields& fields);

struct Reply {
    int status = 0;  // 0: no answer at all
    std::string body;
    httplib::Headers headers;
};

// The real server, in this process, on a free loopback port, with a clock the
// test can move.
class ServerFixture {
  public:
    explicit ServerFixture(Backend backend,
                           const std::function<void(srv::ServerConfig&)>& adjust = {});
    ~ServerFixture();

    Reply Get(const std::string& path, const httplib::Headers& headers = {});
    Reply Post(const std::string& path, const Fields& fields, const httplib::Headers& headers = {});
    Reply PostRaw(const std::string& path, const std::string& body, const std::string& type,
                  const httplib::Headers& headers = {});

    srv::Store& Store() { return server_.Storage(); }
    int Port() const { return server_.Port(); }
    const std::string& DbUrl() const { return dbUrl_; }
    const std::string& AccessLogPath() const { return accessLog_; }
    void Stop() { server_.Stop(); }

    std::atomic<int64_t> now{1'800'000'000};

  private:
    TempDir dir_;
    std::string dbUrl_;
    std::string accessLog_;
    srv::RunningServer server_;
};

std::string PagesDir();

}  // namespace testsupport
