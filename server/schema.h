#pragma once

#include <string>
#include <vector>

namespace srv {

// One step of the database layout. Steps are applied in order, each in its own
// transaction, and the highest applied version is recorded in schema_version, so a
// server started against an older database brings it up to date first.
struct Migration {
    int version;
    std::vector<std::string> statements;
};

enum class SqlDialect { Sqlite, Postgres };

const std::vector<Migration>& Migrations(SqlDialect dialect);
int LatestSchemaVersion();

}  // namespace srv
