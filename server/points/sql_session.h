// The few things the point service asks of a database, the same for SQLite
// and PostgreSQL: run one statement with "?" placeholders and read its rows as
// text, inside a read or a write transaction. The point store is written once
// against this, so both databases run the very same statements.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace srv::points {

struct SqlArg {
    SqlArg(int64_t value) : isInt(true), number(value) {}  // NOLINT: implicit on purpose
    SqlArg(int value) : isInt(true), number(value) {}      // NOLINT
    SqlArg(std::string value) : text(std::move(value)) {}  // NOLINT
    SqlArg(const char* value) : text(value) {}             // NOLINT
    bool isInt = false;
    int64_t number = 0;
    std::string text;
};

struct SqlRows {
    std::vector<std::vector<std::optional<std::string>>> rows;
    int64_t changes = 0;  // rows written by an INSERT, UPDATE or DELETE

    bool Empty() const { return rows.empty(); }
    std::string Text(size_t row, size_t column) const;
    int64_t Int(size_t row, size_t column) const;
    bool Null(size_t row, size_t column) const { return !rows.at(row).at(column); }
};

class SqlSession {
  public:
    virtual ~SqlSession() = default;
    // `sql` must outlive the process (a literal): sessions cache by it.
    virtual SqlRows Run(const char* sql, const std::vector<SqlArg>& args = {}) = 0;
};

class SqlDatabase {
  public:
    virtual ~SqlDatabase() = default;
    // Runs `work` on a pooled connection; without a transaction of its own
    // beyond each statement.
    virtual void Read(const std::function<void(SqlSession&)>& work) = 0;
    // Runs `work` in one write transaction, committed when it returns and
    // rolled back when it throws.
    virtual void Write(const std::function<void(SqlSession&)>& work) = 0;
};

// Opens the database named by a "sqlite:PATH" or "postgresql://" address and
// brings the point service's tables up to date. Throws StoreError. A serving
// SQLite database (the service's own, not a one-off command's) gives its log
// room up front and copies it into the database on a thread of its own, so
// that commits never wait for either.
std::unique_ptr<SqlDatabase> OpenPointDatabase(const std::string& url, size_t connections,
                                               bool serving = false);

}  // namespace srv::points
