#include "server/pg_connection.h"

namespace srv {

void MigratePostgres(PgConnection& c, const std::vector<Migration>& migrations,
                     const std::string& versionTable, int64_t lockKey) {
    const int latest = migrations.empty() ? 0 : migrations.back().version;
    c.Exec("BEGIN");
    try {
        // One fixed key for this server's schema: instances starting together wait
        // for each other here instead of racing to create the same tables.
        c.Exec("SELECT pg_advisory_xact_lock(" + std::to_string(lockKey) + ")");
        c.Exec("CREATE TABLE IF NOT EXISTS " + versionTable + " (version INTEGER NOT NULL)");
        int current = static_cast<int>(
            c.Exec("SELECT COALESCE(MAX(version), 0) FROM " + versionTable).Int(0, 0));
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
                c.Exec(statement);
            }
            c.Exec("INSERT INTO " + versionTable + " (version) VALUES (" +
                   std::to_string(migration.version) + ")");
        }
        c.Exec("COMMIT");
    } catch (...) {
        if (!c.Broken()) {
            try {
                c.Exec("ROLLBACK");
            } catch (const StoreError&) {
            }
        }
        throw;
    }
}

}  // namespace srv
