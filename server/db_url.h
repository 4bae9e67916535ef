#pragma once

#include <optional>
#include <string>

namespace srv {

// Where the server keeps its data: "sqlite:PATH" (one file, made on first start)
// or a "postgresql://" (or "postgres://") connection address handed to libpq.
struct DbUrl {
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    std::string target;  // the file path, or the libpq connection string

    static std::optional<DbUrl> Parse(const std::string& text, std::string* error);
};

// The address with any password replaced by "***", for log lines and messages.
std::string RedactDbUrl(const std::string& text);

}  // namespace srv
