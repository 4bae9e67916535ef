#include "server/points/point_store.h"

namespace srv::points {

namespace {

PointApp ReadApp(const SqlRows& r, size_t i) {
    return {r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3), r.Int(i, 4)};
}

PointMission ReadMission(const SqlRows& r, size_t i) {
    return {r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3),
            r.Int(i, 4),  r.Int(i, 5),  r.Int(i, 6)};
}

PointPlayer ReadPlayer(const SqlRows& r, size_t i) {
    return {r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), r.Int(i, 3)};
}

constexpr const char* kDoubleSource = "double";

}  // namespace

bool PointStore::AddApp(const PointApp& app) {
    bool added = false;
    db_->Write([&](SqlSession& s) {
        added = s.Run(
                     "INSERT INTO point_apps (secret_hash, hint, name, store_id, created_at) "
                     "VALUES (?, ?, ?, ?, ?) ON CONFLICT (secret_hash) DO NOTHING",
                     {app.secretHash, app.hint, app.name, app.storeId, app.createdAt})
                    .changes == 1;
    });
    return added;
}

std::vector<PointApp> PointStore::Apps() {
    std::vector<PointApp> list;
    db_->Read([&](SqlSession& s) {
        const SqlRows r = s.Run(
            "SELECT secret_hash, hint, name, store_id, created_at FROM point_apps "
            "ORDER BY created_at, name");
        for (size_t i = 0; i < r.rows.size(); ++i) {
            list.push_back(ReadApp(r, i));
        }
    });
    return list;
}

std::optional<PointApp> PointStore::App(const std::string& secretHash) {
    std::optional<PointApp> app;
    db_->Read([&](SqlSession& s) {
        const SqlRows r = s.Run(
            "SELECT secret_hash, hint, name, store_id, created_at FROM point_apps "
            "WHERE secret_hash = ?",
            {secretHash});
        if (!r.Empty()) {
            app = ReadApp(r, 0);
        }
    });
    return app;
}

bool PointStore::DeleteApp(const std::string& secretHash) {
    bool deleted = false;
    db_->Write([&](SqlSession& s) {
        deleted = s.Run("DELETE FROM point_apps WHERE secret_hash = ?", {secretHash}).changes == 1;
    });
    return deleted;
}

bool PointStore::AddMission(const PointMission& m) {
    bool added = false;
    db_->Write([&](SqlSession& s) {
        added = s.Run(
                     "INSERT INTO point_missions (secret_hash, app_hash, hint, title, actions, "
                     "points, position) VALUES (?, ?, ?, ?, ?, ?, ?) "
                     "ON CONFLICT (secret_hash) DO NOTHING",
                     {m.secretHash, m.appHash, m.hint, m.title, m.actions, m.points, m.position})
                    .changes == 1;
    });
    return added;
}

std::vector<PointMission> PointStore::Missions(const std::string& appHash) {
    std::vector<PointMission> list;
    db_->Read([&](SqlSession& s) {
        const SqlRows r = s.Run(
            "SELECT secret_hash, app_hash, hint, title, actions, points, position "
            "FROM point_missions WHERE app_hash = ? ORDER BY position, hint",
            {appHash});
        for (size_t i = 0; i < r.rows.size(); ++i) {
            list.push_back(ReadMission(r, i));
        }
    });
    return list;
}

std::optional<PointMission> PointStore::Mission(const std::string& secretHash) {
    std::optional<PointMission> mission;
    db_->Read([&](SqlSession& s) {
        const SqlRows r = s.Run(
            "SELECT secret_hash, app_hash, hint, title, actions, points, position "
            "FROM point_missions WHERE secret_hash = ?",
            {secretHash});
        if (!r.Empty()) {
            mission = ReadMission(r, 0);
        }
    });
    return mission;
}

bool PointStore::DeleteMission(const std::string& secretHash) {
    bool deleted = false;
    db_->Write([&](SqlSession& s) {
        deleted =
            s.Run("DELETE FROM point_missions WHERE secret_hash = ?", {secretHash}).changes == 1;
    });
    return deleted;
}

bool PointStore::AddPlayer(const PointPlayer& p) {
    bool added = false;
    db_->Write([&](SqlSession& s) {
        added = s.Run(
                     "INSERT INTO point_players (id, login, password_hash, created_at) "
                     "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING",
                     {p.id, p.login, p.passwordHash, p.createdAt})
                    .changes == 1;
    });
    return added;
}

std::optional<PointPlayer> PointStore::Player(const std::string& id) {
    std::optional<PointPlayer> player;
    db_->Read([&](SqlSession& s) {
        const SqlRows r = s.Run(
            "SELECT id, login, password_hash, created_at FROM point_players WHERE id = ?", {id});
        if (!r.Empty()) {
            player = ReadPlayer(r, 0);
        }
    });
    return player;
}

std::optional<PointPlayer> PointStore::PlayerByLogin(const std::string& login) {
    std::optional<PointPlayer> player;
    db_->Read([&](SqlSession& s) {
        const SqlRows r =
            s.Run("SELECT id, login, password_hash, created_at FROM point_players WHERE login = ?",
                  {login});
        if (!r.Empty()) {
            player = ReadPlayer(r, 0);
        }
    });
    return player;
}

std::vector<PointPlayer> PointStore::Players(int limit) {
    std::vector<PointPlayer> list;
    db_->Read([&](SqlSession& s) {
        const SqlRows r = s.Run(
            "SELECT id, login, password_hash, created_at FROM point_players "
            "ORDER BY created_at, login LIMIT ?",
            {limit});
        for (size_t i = 0; i < r.rows.size(); ++i) {
            list.push_back(ReadPlayer(r, i));
        }
    });
    return list;
}

bool PointStore::SetPassword(const std::string& id, const std::string& passwordHash) {
    bool changed = false;
    db_->Write([&](SqlSession& s) {
        changed =
            s.Run("UPDATE point_players SET password_hash = ? WHERE id = ?", {passwordHash, id})
                .changes == 1;
    });
    return changed;
}

void PointStore::AddToken(const std::string& tokenHash, const std::string& player, int64_t now) {
    db_->Write([&](SqlSession& s) {
        s.Run("INSERT INTO point_tokens (token_hash, player, created_at) VALUES (?, ?, ?)",
              {tokenHash, player, now});
    });
}

std::optional<std::string> PointStore::TokenPlayer(const std::string& tokenHash) {
    std::optional<std::string> player;
    db_->Read([&](SqlSession& s) {
        const SqlRows r =
            s.Run("SELECT player FROM point_tokens WHERE token_hash = ? AND revoked_at IS NULL",
                  {tokenHash});
        if (!r.Empty()) {
            player = r.Text(0, 0);
        }
    });
    return player;
}

bool PointStore::RevokeToken(const std::string& tokenHash, int64_t now) {
    bool revoked = false;
    db_->Write([&](SqlSession& s) {
        revoked = s.Run(
                       "UPDATE point_tokens SET revoked_at = ? "
                       "WHERE token_hash = ? AND revoked_at IS NULL",
                       {now, tokenHash})
                      .changes == 1;
    });
    return revoked;
}

int64_t PointStore::RevokePlayerTokens(const std::string& player, int64_t now) {
    int64_t revoked = 0;
    db_->Write([&](SqlSession& s) {
        revoked = s.Run(
                       "UPDATE point_tokens SET revoked_at = ? "
                       "WHERE player = ? AND revoked_at IS NULL",
                       {now, player})
                      .changes;
    });
    return revoked;
}

int64_t PointStore::LiveTokens(const std::string& player) {
    int64_t count = 0;
    db_->Read([&](SqlSession& s) {
        count = s.Run("SELECT COUNT(*) FROM point_tokens WHERE player = ? AND revoked_at IS NULL",
                      {player})
                    .Int(0, 0);
    });
    return count;
}

void PointStore::AddGrant(const std::string& codeHash, const std::string& player,
                          const std::string& appHash, int64_t expiresAt) {
    db_->Write([&](SqlSession& s) {
        // Codes nobody redeemed are of no use once their time is up.
        s.Run("DELETE FROM point_grants WHERE expires_at < ?", {expiresAt - 3600});
        s.Run(
            "INSERT INTO point_grants (code_hash, player, app_hash, expires_at) "
            "VALUES (?, ?, ?, ?)",
            {codeHash, player, appHash, expiresAt});
    });
}

std::optional<std::string> PointStore::RedeemGrant(const std::string& codeHash,
                                                   const std::string& appHash, int64_t now) {
    std::optional<std::string> player;
    db_->Write([&](SqlSession& s) {
        // One statement uses the code up, so two pages racing with the same code
        // cannot both sign in.
        const SqlRows r = s.Run(
            "DELETE FROM point_grants WHERE code_hash = ? RETURNING player, app_hash, expires_at",
            {codeHash});
        if (!r.Empty() && r.Text(0, 1) == appHash && r.Int(0, 2) >= now) {
            player = r.Text(0, 0);
        }
    });
    return player;
}

GameLookup PointStore::LookUpGame(const std::string& tokenHash, const std::string& appHash,
                                  const std::string& missionHash) {
    GameLookup found;
    db_->Read([&](SqlSession& s) {
        const SqlRows token =
            s.Run("SELECT player FROM point_tokens WHERE token_hash = ? AND revoked_at IS NULL",
                  {tokenHash});
        if (token.Empty()) {
            return;
        }
        found.player = token.Text(0, 0);
        found.appKnown =
            !s.Run("SELECT 1 FROM point_apps WHERE secret_hash = ?", {appHash}).Empty();
        if (!found.appKnown || missionHash.empty()) {
            return;
        }
        const SqlRows r = s.Run(
            "SELECT secret_hash, app_hash, hint, title, actions, points, position "
            "FROM point_missions WHERE secret_hash = ?",
            {missionHash});
        if (!r.Empty()) {
            found.mission = ReadMission(r, 0);
        }
    });
    return found;
}

MissionDay PointStore::Day(const std::string& player, const std::string& missionHash,
                           const std::string& day) {
    MissionDay result;
    db_->Read([&](SqlSession& s) {
        const SqlRows r = s.Run(
            "SELECT count, completed FROM point_progress "
            "WHERE player = ? AND mission_hash = ? AND day = ?",
            {player, missionHash, day});
        if (!r.Empty()) {
            result.count = r.Int(0, 0);
            result.complete = r.Int(0, 1) != 0;
        }
    });
    return result;
}

ActionOutcome PointStore::Act(const std::string& player, const PointMission& mission,
                              const std::string& day, int64_t actions, int64_t now) {
    ActionOutcome outcome;
    db_->Write([&](SqlSession& s) {
        // A completed day keeps its count: reports after completion change
        // nothing.
        const SqlRows r = s.Run(
            "INSERT INTO point_progress (player, mission_hash, day, count, completed) "
            "VALUES (?, ?, ?, ?, 0) ON CONFLICT (player, mission_hash, day) DO UPDATE SET "
            "count = CASE WHEN point_progress.completed = 0 "
            "THEN point_progress.count + excluded.count ELSE point_progress.count END "
            "RETURNING count, completed",
            {player, mission.secretHash, day, actions});
        outcome.count = r.Int(0, 0);
        if (r.Int(0, 1) != 0 || outcome.count < mission.actions) {
            return;
        }
        // Only the update that flips the flag books the points, so two reports
        // completing the mission at once give them once.
        const int64_t flipped = s.Run(
                                     "UPDATE point_progress SET completed = 1 WHERE player = ? "
                                     "AND mission_hash = ? AND day = ? AND completed = 0",
                                     {player, mission.secretHash, day})
                                    .changes;
        if (flipped != 1) {
            return;
        }
        s.Run(
            "INSERT INTO point_earnings (player, app_hash, source, day, points, earned_at) "
            "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
            {player, mission.appHash, mission.secretHash, day, mission.points, now});
        outcome.completedNow = true;
    });
    return outcome;
}

int64_t PointStore::EarnedOnDay(const std::string& player, const std::string& appHash,
                                const std::string& day) {
    int64_t sum = 0;
    db_->Read([&](SqlSession& s) {
        sum = s.Run(
                   "SELECT COALESCE(SUM(points), 0) FROM point_earnings "
                   "WHERE player = ? AND app_hash = ? AND day = ? AND source <> ?",
                   {player, appHash, day, kDoubleSource})
                  .Int(0, 0);
    });
    return sum;
}

bool PointStore::Doubled(const std::string& player, const std::string& appHash,
                         const std::string& day) {
    bool doubled = false;
    db_->Read([&](SqlSession& s) {
        doubled = !s.Run(
                        "SELECT 1 FROM point_earnings "
                        "WHERE player = ? AND app_hash = ? AND day = ? AND source = ?",
                        {player, appHash, day, kDoubleSource})
                       .Empty();
    });
    return doubled;
}

int64_t PointStore::DoubleDay(const std::string& player, const std::string& appHash,
                              const std::string& day, int64_t now) {
    int64_t given = 0;
    db_->Write([&](SqlSession& s) {
        const int64_t earned = s.Run(
                                    "SELECT COALESCE(SUM(points), 0) FROM point_earnings "
                                    "WHERE player = ? AND app_hash = ? AND day = ? "
                                    "AND source <> ?",
                                    {player, appHash, day, kDoubleSource})
                                   .Int(0, 0);
        if (earned <= 0) {
            return;
        }
        if (s.Run("INSERT INTO point_earnings (player, app_hash, source, day, points, earned_at) "
                  "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
                  {player, appHash, kDoubleSource, day, earned, now})
                .changes == 1) {
            given = earned;
        }
    });
    return given;
}

int64_t PointStore::Uncollected(const std::string& player) {
    int64_t sum = 0;
    db_->Read([&](SqlSession& s) {
        sum = s.Run(
                   "SELECT COALESCE(SUM(points), 0) FROM point_earnings "
                   "WHERE player = ? AND collected_at IS NULL",
                   {player})
                  .Int(0, 0);
    });
    return sum;
}

PointTotals PointStore::Totals(const std::string& player) {
    PointTotals totals;
    db_->Read([&](SqlSession& s) {
        const SqlRows r = s.Run(
            "SELECT COALESCE(SUM(points), 0), "
            "COALESCE(SUM(CASE WHEN collected_at IS NULL THEN 0 ELSE points END), 0) "
            "FROM point_earnings WHERE player = ?",
            {player});
        totals.earned = r.Int(0, 0);
        totals.collected = r.Int(0, 1);
        totals.uncollected = totals.earned - totals.collected;
    });
    return totals;
}

int64_t PointStore::Collect(const std::string& player, int64_t now) {
    int64_t collected = 0;
    db_->Write([&](SqlSession& s) {
        const SqlRows r = s.Run(
            "UPDATE point_earnings SET collected_at = ? "
            "WHERE player = ? AND collected_at IS NULL RETURNING points",
            {now, player});
        for (size_t i = 0; i < r.rows.size(); ++i) {
            collected += r.Int(i, 0);
        }
    });
    return collected;
}

void PointStore::Ping() {
    db_->Read([](SqlSession& s) { s.Run("SELECT 1"); });
}

}  // namespace srv::points
