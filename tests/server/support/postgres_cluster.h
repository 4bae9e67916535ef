#pragma once

#include <string>

namespace testsupport {

// A throwaway PostgreSQL server on 127.0.0.1 for this test process, started on
// first use and stopped at exit. Its data folder is copied from a template made
// once with initdb, so each process pays only for the start. PostgreSQL refuses to
// run as root, so as root every step runs as the "postgres" user.
//
// Without PostgreSQL's programs the tests that need it fail: they are not skipped.
class PostgresCluster {
  public:
    static PostgresCluster& Instance();

    // A fresh, empty database on the cluster, as a postgresql:// address.
    std::string NewDatabase();
    int Port() const { return port_; }

    ~PostgresCluster();

  private:
    PostgresCluster();
    void Start();

    std::string bin_;
    std::string dir_;
    int port_ = 0;
    int databases_ = 0;
    bool running_ = false;
};

}  // namespace testsupport
