// Everything the point service keeps: apps, their daily missions, players with
// their passwords and sign-in tokens, each day's progress, and the points
// earned and collected. The same statements run on SQLite and PostgreSQL; no
// state lives in the process, so several instances can share one database.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/points/sql_session.h"

namespace srv::points {

struct PointApp {
    std::string secretHash;  // SHA-256 of the app secret
    std::string hint;        // its first characters, for listings
    std::string name;
    std::string storeId;  // the app's id at the store, for the portal's links
    int64_t createdAt = 0;
};

struct PointMission {
    std::string secretHash;
    std::string appHash;
    std::string hint;
    std::string title;
    int64_t actions = 1;  // actions in a day that complete it
    int64_t points = 0;   // points it gives when complete
    int64_t position = 0;
};

struct PointPlayer {
    std::string id;
    std::string login;
    std::string passwordHash;
    int64_t createdAt = 0;
};

struct MissionDay {
    int64_t count = 0;
    bool complete = false;
};

struct ActionOutcome {
    bool completedNow = false;  // this report completed the mission
    int64_t count = 0;          // the day's count after the report
};

struct PointTotals {
    int64_t earned = 0;
    int64_t collected = 0;
    int64_t uncollected = 0;
};

// What a game request needs to know before it is answered, read together.
struct GameLookup {
    std::optional<std::string> player;  // the live token's player
    bool appKnown = false;
    std::optional<PointMission> mission;
};

class PointStore {
  public:
    explicit PointStore(std::unique_ptr<SqlDatabase> db) : db_(std::move(db)) {}

    // False when the secret (or login) is taken.
    bool AddApp(const PointApp& app);
    std::vector<PointApp> Apps();
    std::optional<PointApp> App(const std::string& secretHash);
    bool DeleteApp(const std::string& secretHash);

    bool AddMission(const PointMission& mission);
    // The app's missions in their order.
    std::vector<PointMission> Missions(const std::string& appHash);
    std::optional<PointMission> Mission(const std::string& secretHash);
    bool DeleteMission(const std::string& secretHash);

    bool AddPlayer(const PointPlayer& player);
    std::optional<PointPlayer> Player(const std::string& id);
    std::optional<PointPlayer> PlayerByLogin(const std::string& login);
    std::vector<PointPlayer> Players(int limit);
    bool SetPassword(const std::string& id, const std::string& passwordHash);

    void AddToken(const std::string& tokenHash, const std::string& player, int64_t now);
    // The player a live (not revoked) token belongs to.
    std::optional<std::string> TokenPlayer(const std::string& tokenHash);
    bool RevokeToken(const std::string& tokenHash, int64_t now);
    // Revokes every live token of the player; how many.
    int64_t RevokePlayerTokens(const std::string& player, int64_t now);
    int64_t LiveTokens(const std::string& player);

    // A one-time sign-in code, good until `expiresAt`.
    void AddGrant(const std::string& codeHash, const std::string& player,
                  const std::string& appHash, int64_t expiresAt);
    // Uses the code up: the player it was for, when it was live.
    std::optional<std::string> RedeemGrant(const std::string& codeHash, const std::string& appHash,
                                           int64_t now);

    // The token's player, whether the app exists and the mission (when
    // `missionHash` is not empty), on one connection: a game request's reads
    // cost one trip to the pool.
    GameLookup LookUpGame(const std::string& tokenHash, const std::string& appHash,
                          const std::string& missionHash);

    MissionDay Day(const std::string& player, const std::string& missionHash,
                   const std::string& day);
    // Adds `actions` to the day's count in one transaction; the report that
    // reaches the mission's action count completes it and books its points.
    // Reports after that leave everything as it is.
    ActionOutcome Act(const std::string& player, const PointMission& mission,
                      const std::string& day, int64_t actions, int64_t now);
    // The doubling bonus of a watched video: as many points again as the app's
    // missions gave the player that day, once a day. The points given (0 when
    // there was nothing to double or the bonus was already given).
    int64_t DoubleDay(const std::string& player, const std::string& appHash, const std::string& day,
                      int64_t now);
    // Points given by the app's missions that day (without bonuses).
    int64_t EarnedOnDay(const std::string& player, const std::string& appHash,
                        const std::string& day);
    bool Doubled(const std::string& player, const std::string& appHash, const std::string& day);

    int64_t Uncollected(const std::string& player);
    PointTotals Totals(const std::string& player);
    // Marks every uncollected point collected; how many points that was.
    int64_t Collect(const std::string& player, int64_t now);

    void Ping();

  private:
    std::unique_ptr<SqlDatabase> db_;
};

}  // namespace srv::points
