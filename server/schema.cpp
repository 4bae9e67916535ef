#include "server/schema.h"

namespace srv {

static std::vector<Migration> Build(SqlDialect dialect) {
    const bool pg = dialect == SqlDialect::Postgres;
    const std::string serial = pg ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
    const std::string bigint = pg ? "BIGINT" : "INTEGER";
    std::vector<Migration> list;
    list.push_back(
        {1,
         {
             "CREATE TABLE transfers (id TEXT PRIMARY KEY, document TEXT NOT NULL, "
             "created_at " +
                 bigint + " NOT NULL)",
             "CREATE INDEX transfers_created_at ON transfers (created_at)",
             "CREATE TABLE apps (bundle TEXT PRIMARY KEY, "
             "maintenance INTEGER NOT NULL DEFAULT 0, "
             "review_ver TEXT NOT NULL DEFAULT '0.0.0', "
             "path TEXT NOT NULL DEFAULT '', "
             "name_jp TEXT NOT NULL DEFAULT '', name_en TEXT NOT NULL DEFAULT '', "
             "description_jp TEXT NOT NULL DEFAULT '', "
             "description_en TEXT NOT NULL DEFAULT '', "
             "listed INTEGER NOT NULL DEFAULT 1)",
             "CREATE TABLE app_platforms (bundle TEXT NOT NULL REFERENCES apps (bundle) "
             "ON DELETE CASCADE, os TEXT NOT NULL, store_id TEXT NOT NULL DEFAULT '', "
             "version TEXT NOT NULL DEFAULT '', full_ad INTEGER NOT NULL DEFAULT 0, "
             "full_ad_video INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (bundle, os))",
             "CREATE TABLE notices (id " + serial +
                 ", bundle TEXT NOT NULL, "
                 "os TEXT NOT NULL DEFAULT '', text_jp TEXT NOT NULL, "
                 "text_en TEXT NOT NULL, link_url TEXT)",
             "CREATE TABLE common_info (id " + serial +
                 ", kind TEXT NOT NULL, "
                 "data TEXT NOT NULL, UNIQUE (kind, data))",
             "CREATE TABLE tuning (name TEXT PRIMARY KEY, value " + bigint + " NOT NULL)",
             // The row every app shares, and the odds and counts the game uses
             // when it has never heard otherwise.
             "INSERT INTO apps (bundle) VALUES ('All')",
             "INSERT INTO tuning (name, value) VALUES ('StoneRate0', 30), "
             "('StoneRate1', 20), ('StoneRate2', 10), ('InstWaitCnt', 3), "
             "('RewardCnt', 3)",
         }});
    // Leaderboards: the boards the operator lists, the players who report to
    // them (the token is kept only as its SHA-256), and each player's best on
    // each board. A best remembers when it was reached, so that players tied on
    // a score are listed in the order they got there.
    list.push_back(
        {2,
         {
             "CREATE TABLE boards (id TEXT PRIMARY KEY, title TEXT NOT NULL DEFAULT '', "
             "max_score " +
                 bigint + " NOT NULL)",
             "CREATE TABLE board_players (id TEXT PRIMARY KEY, token_hash TEXT NOT NULL, "
             "name TEXT NOT NULL, created_at " +
                 bigint + " NOT NULL)",
             "CREATE TABLE board_scores (board TEXT NOT NULL REFERENCES boards (id) "
             "ON DELETE CASCADE, player TEXT NOT NULL REFERENCES board_players (id) "
             "ON DELETE CASCADE, best " +
                 bigint + " NOT NULL, achieved_at " + bigint +
                 " NOT NULL, PRIMARY KEY (board, player))",
             "CREATE INDEX board_scores_rank ON board_scores (board, best DESC, achieved_at)",
         }});
    // House ads: the operator's fill setting per network and unit kind, the
    // creatives (kept as Base64 text so that both databases store them the
    // same way; they are small pictures and short videos), and the counts per
    // unit.
    list.push_back(
        {3,
         {
             "CREATE TABLE ad_fills (network TEXT NOT NULL, kind TEXT NOT NULL, "
             "mode TEXT NOT NULL, message TEXT NOT NULL DEFAULT '', delay_ms " +
                 bigint + " NOT NULL DEFAULT 0, PRIMARY KEY (network, kind))",
             "CREATE TABLE ad_creatives (id " + serial +
                 ", bundle TEXT NOT NULL, kind TEXT NOT NULL, mime TEXT NOT NULL, "
                 "width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0, "
                 "seconds INTEGER NOT NULL DEFAULT 0, bytes " +
                 bigint + " NOT NULL, data_b64 TEXT NOT NULL)",
             "CREATE INDEX ad_creatives_kind ON ad_creatives (kind, id)",
             "CREATE TABLE ad_counts (network TEXT NOT NULL, kind TEXT NOT NULL, "
             "unit TEXT NOT NULL, impressions " +
                 bigint + " NOT NULL DEFAULT 0, clicks " + bigint +
                 " NOT NULL DEFAULT 0, completions " + bigint +
                 " NOT NULL DEFAULT 0, PRIMARY KEY (network, kind, unit))",
         }});
    return list;
}

const std::vector<Migration>& Migrations(SqlDialect dialect) {
    static const std::vector<Migration> sqlite = Build(SqlDialect::Sqlite);
    static const std::vector<Migration> postgres = Build(SqlDialect::Postgres);
    return dialect == SqlDialect::Postgres ? postgres : sqlite;
}

int LatestSchemaVersion() {
    return Migrations(SqlDialect::Sqlite).back().version;
}

}  // namespace srv
