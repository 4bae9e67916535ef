#include "server/points/point_schema.h"

#include <string>

namespace srv::points {

static std::vector<Migration> Build(SqlDialect dialect) {
    const bool pg = dialect == SqlDialect::Postgres;
    const std::string serial = pg ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
    const std::string big = pg ? "BIGINT" : "INTEGER";
    std::vector<Migration> list;
    // Apps and missions are found by the SHA-256 of their secrets; only the
    // first characters are kept readable, so that an operator can tell them
    // apart in a listing. A player's password is kept as an Argon2id string,
    // a sign-in token as its SHA-256, and a one-time sign-in code likewise.
    // Progress is per player, mission and service day; earnings are points a
    // mission (or a doubling video) gave, collected once on the portal.
    list.push_back(
        {1,
         {
             "CREATE TABLE point_apps (secret_hash TEXT PRIMARY KEY, hint TEXT NOT NULL, "
             "name TEXT NOT NULL, store_id TEXT NOT NULL DEFAULT '', created_at " +
                 big + " NOT NULL)",
             "CREATE TABLE point_missions (secret_hash TEXT PRIMARY KEY, "
             "app_hash TEXT NOT NULL REFERENCES point_apps (secret_hash) ON DELETE CASCADE, "
             "hint TEXT NOT NULL, title TEXT NOT NULL, actions " +
                 big + " NOT NULL, points " + big + " NOT NULL, position " + big + " NOT NULL)",
             "CREATE INDEX point_missions_app ON point_missions (app_hash, position)",
             "CREATE TABLE point_players (id TEXT PRIMARY KEY, login TEXT NOT NULL UNIQUE, "
             "password_hash TEXT NOT NULL, created_at " +
                 big + " NOT NULL)",
             "CREATE TABLE point_tokens (token_hash TEXT PRIMARY KEY, "
             "player TEXT NOT NULL REFERENCES point_players (id) ON DELETE CASCADE, "
             "created_at " +
                 big + " NOT NULL, revoked_at " + big + ")",
             "CREATE INDEX point_tokens_player ON point_tokens (player)",
             "CREATE TABLE point_grants (code_hash TEXT PRIMARY KEY, "
             "player TEXT NOT NULL REFERENCES point_players (id) ON DELETE CASCADE, "
             "app_hash TEXT NOT NULL, expires_at " +
                 big + " NOT NULL)",
             "CREATE TABLE point_progress (player TEXT NOT NULL REFERENCES point_players (id) "
             "ON DELETE CASCADE, mission_hash TEXT NOT NULL REFERENCES point_missions "
             "(secret_hash) ON DELETE CASCADE, day TEXT NOT NULL, count " +
                 big +
                 " NOT NULL, completed INTEGER NOT NULL DEFAULT 0, "
                 "PRIMARY KEY (player, mission_hash, day))",
             "CREATE TABLE point_earnings (id " + serial +
                 ", player TEXT NOT NULL REFERENCES point_players (id) ON DELETE CASCADE, "
                 "app_hash TEXT NOT NULL, source TEXT NOT NULL, day TEXT NOT NULL, points " +
                 big + " NOT NULL, earned_at " + big + " NOT NULL, collected_at " + big +
                 ", UNIQUE (player, app_hash, source, day))",
             "CREATE INDEX point_earnings_open ON point_earnings (player, collected_at)",
         }});
    return list;
}

const std::vector<Migration>& PointMigrations(SqlDialect dialect) {
    static const std::vector<Migration> sqlite = Build(SqlDialect::Sqlite);
    static const std::vector<Migration> postgres = Build(SqlDialect::Postgres);
    return dialect == SqlDialect::Postgres ? postgres : sqlite;
}

}  // namespace srv::points
