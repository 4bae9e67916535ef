// A PostgreSQL connection with its named prepared statements, its results,
// and the migration runner: shared by every store kept in PostgreSQL.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/db_url.h"
#include "server/schema.h"
#include "server/store.h"

namespace srv {

using Param = std::optional<std::string>;

class PgResult {
  public:
    explicit PgResult(PGresult* result) : result_(result) {}
    PgResult(PgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    ~PgResult() { PQclear(result_); }

    PGresult* Raw() const { return result_; }
    int Rows() const { return PQntuples(result_); }
    std::string Text(int row, int column) const {
        return std::string(PQgetvalue(result_, row, column),
                           static_cast<size_t>(PQgetlength(result_, row, column)));
    }
    std::optional<std::string> OptionalText(int row, int column) const {
        if (PQgetisnull(result_, row, column)) {
            return std::nullopt;
        }
        return Text(row, column);
    }
    int64_t Int(int row, int column) const { return std::stoll(Text(row, column)); }
    bool Bool(int row, int column) const { return Int(row, column) != 0; }
    int64_t Affected() const {
        const char* count = PQcmdTuples(result_);
        return count && *count ? std::stoll(count) : 0;
    }

  private:
    PGresult* result_;
};

class PgConnection {
  public:
    explicit PgConnection(const std::string& url) {
        conn_ = PQconnectdb(url.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string message = PQerrorMessage(conn_);
            PQfinish(conn_);
            conn_ = nullptr;
            throw StoreError("cannot connect to PostgreSQL at " + RedactDbUrl(url) + ": " +
                             message);
        }
        PQsetClientEncoding(conn_, "UTF8");
        // Notices (such as "relation already exists, skipping") are not errors.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~PgConnection() { PQfinish(conn_); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool Broken() const { return PQstatus(conn_) != CONNECTION_OK; }

    // Every statement goes through a named prepared statement, so values only ever
    // travel as parameters and the hot paths skip parsing after their first use.
    PgResult Run(const char* name, const char* sql, const std::vector<Param>& params = {}) {
        if (prepared_.count(name) == 0) {
            PgResult prepared(
                PQprepare(conn_, name, sql, static_cast<int>(params.size()), nullptr));
            Check(prepared);
            prepared_.insert(name);
        }
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (const Param& p : params) {
            values.push_back(p ? p->c_str() : nullptr);
            lengths.push_back(p ? static_cast<int>(p->size()) : 0);
        }
        PgResult result(PQexecPrepared(conn_, name, static_cast<int>(params.size()), values.data(),
                                       lengths.data(), nullptr, 0));
        Check(result);
        return result;
    }

    // For fixed statements without values (migrations, transactions).
    PgResult Exec(const std::string& sql) {
        PgResult result(PQexec(conn_, sql.c_str()));
        Check(result);
        return result;
    }

  private:
    void Check(const PgResult& result) {
        const ExecStatusType status = PQresultStatus(result.Raw());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            return;
        }
        const char* message = result.Raw() ? PQresultErrorMessage(result.Raw()) : "";
        throw StoreError(std::string("PostgreSQL: ") +
                         (message && *message ? message : PQerrorMessage(conn_)));
    }

    PGconn* conn_ = nullptr;
    std::set<std::string> prepared_;
};

inline std::string Str(int64_t value) {
    return std::to_string(value);
}
inline std::string Flag(bool value) {
    return value ? "1" : "0";
}

// Brings the database up to the last of `migrations` under the advisory lock
// `lockKey`, recording the applied versions in `versionTable`; several stores
// can share one database, each with its own table and key.
void MigratePostgres(PgConnection& c, const std::vector<Migration>& migrations,
                     const std::string& versionTable, int64_t lockKey);

}  // namespace srv
