#include "server/sqlite_connection.h"

namespace srv {

void MigrateSqlite(SqliteConnection& connection, const std::vector<Migration>& migrations,
                   const std::string& versionTable) {
    connection.Exec("CREATE TABLE IF NOT EXISTS " + versionTable + " (version INTEGER NOT NULL)");
    // IMMEDIATE takes the write lock first, so two servers starting together do
    // not both apply the same step.
    connection.Exec("BEGIN IMMEDIATE");
    const int latest = migrations.empty() ? 0 : migrations.back().version;
    try {
        int current = 0;
        {
            Query query(connection,
                        ("SELECT COALESCE(MAX(version), 0) FROM " + versionTable).c_str());
            if (query.Step()) {
                current = static_cast<int>(query.Int(0));
            }
        }
        if (current > latest) {
            throw StoreError("database schema version " + std::to_string(current) +
                             " is newer than this server understands (" + std::to_string(latest) +
                             ")");
        }
        for (const Migration& migration : migrations) {
            if (migration.version <= current) {
                continue;
            }
            for (const std::string& statement : migration.statements) {
                connection.Exec(statement);
            }
            connection.Exec("INSERT INTO " + versionTable + " (version) VALUES (" +
                            std::to_string(migration.version) + ")");
        }
        connection.Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(connection.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace srv
