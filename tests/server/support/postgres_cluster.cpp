#include "server/support/postgres_cluster.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "server/support/process.h"

namespace testsupport {

namespace fs = std::filesystem;

static std::string FindPostgresBin() {
    if (const char* env = std::getenv("TARNHILL_PG_BIN")) {
        return env;
    }
    std::error_code ec;
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        if (fs::exists(entry.path() / "bin" / "initdb")) {
            found.push_back((entry.path() / "bin").string());
        }
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? "" : found.back();
}

static bool IsRoot() {
    return geteuid() == 0;
}

// As root the cluster's programs run as the postgres user.
static std::vector<std::string> AsOwner(std::vector<std::string> argv) {
    if (!IsRoot()) {
        return argv;
    }
    // Named by its full path: root's PATH does not always hold the sbin folders.
    const std::string runuser = fs::exists("/usr/sbin/runuser") ? "/usr/sbin/runuser" : "runuser";
    std::vector<std::string> wrapped = {runuser, "-u", "postgres", "--"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

static void GiveToOwner(const std::string& path) {
    if (!IsRoot()) {
        return;
    }
    passwd* pw = getpwnam("postgres");
    if (!pw || chown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        throw std::runtime_error("cannot hand " + path + " to the postgres user");
    }
}

PostgresCluster& PostgresCluster::Instance() {
    static PostgresCluster cluster;
    return cluster;
}

PostgresCluster::PostgresCluster() {
    bin_ = FindPostgresBin();
    if (bin_.empty()) {
        throw std::runtime_error(
            "PostgreSQL's programs (initdb, pg_ctl) were not found under /usr/lib/postgresql; "
            "install the postgresql package (scripts/install-deps.sh) or set TARNHILL_PG_BIN");
    }
    if (IsRoot() && !getpwnam("postgres")) {
        throw std::runtime_error("running as root needs a \"postgres\" user to run PostgreSQL");
    }
    Start();
}

void PostgresCluster::Start() {
    // The template: one initdb per machine and PostgreSQL version, shared by every
    // test process under a lock.
    const std::string version = fs::path(bin_).parent_path().filename().string();
    const std::string owner = IsRoot() ? "postgres" : std::to_string(geteuid());
    const std::string templateDir = "/tmp/tarnhill-server-pg-template-" + version + "-" + owner;
    const std::string lockPath = templateDir + ".lock";
    const int lock = open(lockPath.c_str(), O_CREAT | O_RDWR, 0666);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        throw std::runtime_error("cannot lock " + lockPath);
    }
    if (!fs::exists(templateDir + "/ready")) {
        std::error_code ec;
        fs::remove_all(templateDir, ec);
        fs::create_directory(templateDir);
        GiveToOwner(templateDir);
        std::string output;
        const int rc = Run(AsOwner({bin_ + "/initdb", "-D", templateDir + "/data", "-U", "postgres",
                                    "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"}),
                           &output);
        if (rc != 0) {
            flock(lock, LOCK_UN);
            close(lock);
            throw std::runtime_error("initdb failed: " + output);
        }
        WriteFile(templateDir + "/ready", "");
    }
    flock(lock, LOCK_UN);
    close(lock);

    TempDir scratch("tarnhill-pg");
    dir_ = scratch.Path() + "-cluster";
    fs::create_directory(dir_);
    GiveToOwner(dir_);
    // cp -a keeps the owner and the 0700 mode that PostgreSQL insists on.
    if (Run(AsOwner({"cp", "-a", templateDir + "/data", dir_ + "/data"})) != 0) {
        throw std::runtime_error("cannot copy the PostgreSQL template");
    }
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
        port_ = FreePort();
        std::string output;
        const int rc = Run(AsOwner({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l",
                                    dir_ + "/server.log", "-w", "-t", "30", "-o",
                                    "-p " + std::to_string(port_) + " -k " + dir_ +
                                        " -c listen_addresses=127.0.0.1 -c fsync=off"
                                        " -c synchronous_commit=off -c full_page_writes=off"
                                        " -c max_connections=300",
                                    "start"}),
                           &output);
        running_ = rc == 0;
        if (!running_ && attempt == 4) {
            throw std::runtime_error("pg_ctl start failed: " + output +
                                     ReadFile(dir_ + "/server.log"));
        }
    }
}

std::string PostgresCluster::NewDatabase() {
    std::string name = "t";
    name += std::to_string(getpid());
    name += '_';
    name += std::to_string(++databases_);
    std::string output;
    if (Run({bin_ + "/createdb", "-h", "127.0.0.1", "-p", std::to_string(port_), "-U", "postgres",
             name},
            &output) != 0) {
        throw std::runtime_error("createdb failed: " + output);
    }
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

PostgresCluster::~PostgresCluster() {
    if (running_) {
        Run(AsOwner({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"}));
    }
    std::error_code ec;
    if (!dir_.empty()) {
        fs::remove_all(dir_, ec);
    }
}

}  // namespace testsupport
