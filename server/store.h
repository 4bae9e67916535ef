#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace srv {

// Raised by a storage back end when the database cannot do what was asked
// (connection lost, disk full, schema too new). Handlers turn it into a 500.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TransferInfo {
    std::string id;
    int64_t createdAt = 0;  // Unix seconds
    int64_t bytes = 0;
};

enum class SaveOutcome { Stored, Taken };

// One app of the maker, or the row "All" that holds what applies to every app.
struct AppRecord {
    std::string bundle;
    bool maintenance = false;
    std::string reviewVer = "0.0.0";
    std::string path;  // the app's folder for its web pages
    std::string nameJp, nameEn;
    std::string descriptionJp, descriptionEn;
    bool listed = true;  // shown on the app list page
};

// What an app publishes on one platform; "Android" gives the members AndroidID,
// AndroidVer, AndroidFullAd and AndroidFullAdVideo.
struct PlatformRecord {
    std::string bundle;
    std::string os;
    std::string storeId;
    std::string version;
    bool fullAd = false;
    bool fullAdVideo = false;
};

struct NoticeRecord {
    int64_t id = 0;
    std::string bundle;  // an app, or "All"
    std::string os;      // empty: every platform
    std::string textJp, textEn;
    std::optional<std::string> linkUrl;
};

struct CommonInfoRecord {
    int64_t id = 0;
    std::string kind;  // "iPadModel" or "iPhoneSize"
    std::string data;
};

// A leaderboard the operator has listed; reports to any other board are refused.
struct BoardRecord {
    std::string id;
    std::string title;
    int64_t maxScore = 0;  // reports above this are refused
};

// Someone who reports scores. The token is never stored, only its hash.
struct PlayerRecord {
    std::string id;
    std::string tokenHash;  // lowercase hex SHA-256 of the token
    std::string name;
    int64_t createdAt = 0;
};

struct ScoreOutcome {
    int64_t best = 0;       // the player's best on the board after the report
    bool improved = false;  // the report raised it (or was the first)
};

struct BoardEntry {
    int64_t rank = 0;  // 1 + the number of players with a higher best
    std::string name;
    int64_t score = 0;
};

struct BoardStanding {
    int64_t rank = 0;
    int64_t best = 0;
};

// How the house-ad service answers one network's requests for one kind of
// unit: with an ad ("fill"), or always with a failure and its message
// ("fail"); either after waiting `delayMs`.
struct AdFillRecord {
    std::string network;  // "full", "basic" or "video"
    std::string kind;     // "banner", "rectangle", "interstitial" or "video"
    std::string mode = "fill";
    std::string message;
    int64_t delayMs = 0;
};

// One picture or video of an app of the maker, shown as a house ad. The data
// itself is read apart (AdCreativeData), so that listing stays cheap.
struct AdCreativeRecord {
    int64_t id = 0;
    std::string bundle;  // the advertised app
    std::string kind;    // "banner", "rectangle", "interstitial" or "video"
    std::string mime;    // "image/png", "image/jpeg" or "video/ogg"
    int width = 0;       // pixels; 0 when unknown
    int height = 0;
    int seconds = 0;  // a video's length
    int64_t bytes = 0;
};

// Per ad unit: what was shown, clicked and watched to the end. Units are
// counted, never players.
struct AdCountRecord {
    std::string network;
    std::string kind;
    std::string unit;
    int64_t impressions = 0;
    int64_t clicks = 0;
    int64_t completions = 0;
};

// Every piece of data the server keeps, behind one interface so that the same
// handlers run on SQLite (one file) and on PostgreSQL (many instances).
// Implementations are safe to call from many request threads at once.
class Store {
  public:
    virtual ~Store() = default;

    // Stores the document unless a live document holds the ID. A document older than
    // expiredBefore (Unix seconds) no longer holds its ID and is replaced.
    virtual SaveOutcome SaveTransfer(const std::string& id, const std::string& document,
                                     int64_t now, int64_t expiredBefore) = 0;
    virtual std::optional<std::string> LoadTransfer(const std::string& id,
                                                    int64_t expiredBefore) = 0;
    virtual std::vector<TransferInfo> ListTransfers(int limit) = 0;
    virtual int64_t CountTransfers() = 0;
    virtual bool DeleteTransfer(const std::string& id) = 0;
    virtual int64_t PurgeTransfers(int64_t expiredBefore) = 0;

    virtual std::vector<AppRecord> Apps() = 0;
    virtual std::optional<AppRecord> App(const std::string& bundle) = 0;
    virtual void PutApp(const AppRecord& app) = 0;
    virtual bool DeleteApp(const std::string& bundle) = 0;
    virtual std::vector<PlatformRecord> Platforms(const std::string& bundle) = 0;
    virtual void PutPlatform(const PlatformRecord& platform) = 0;
    virtual bool DeletePlatform(const std::string& bundle, const std::string& os) = 0;

    // Notices for this app and for "All", for this platform and for every platform,
    // oldest first.
    virtual std::vector<NoticeRecord> NoticesFor(const std::string& bundle,
                                                 const std::string& os) = 0;
    virtual std::vector<NoticeRecord> AllNotices() = 0;
    virtual int64_t AddNotice(const NoticeRecord& notice) = 0;
    virtual bool DeleteNotice(int64_t id) = 0;

    virtual std::vector<CommonInfoRecord> CommonInfo() = 0;
    virtual int64_t AddCommonInfo(const std::string& kind, const std::string& data) = 0;
    virtual bool DeleteCommonInfo(int64_t id) = 0;

    virtual std::map<std::string, int64_t> Tuning() = 0;
    virtual void SetTuning(const std::string& name, int64_t value) = 0;

    virtual std::vector<BoardRecord> Boards() = 0;
    virtual std::optional<BoardRecord> Board(const std::string& id) = 0;
    virtual void PutBoard(const BoardRecord& board) = 0;
    // Removes the board with every score on it.
    virtual bool DeleteBoard(const std::string& id) = 0;

    // False when the ID is taken.
    virtual bool AddPlayer(const PlayerRecord& player) = 0;
    virtual std::optional<PlayerRecord> Player(const std::string& id) = 0;
    virtual bool RenamePlayer(const std::string& id, const std::string& name) = 0;

    // Keeps the higher of the stored best and `score` in one statement, so two
    // reports racing each other cannot lower a best.
    virtual ScoreOutcome ReportScore(const std::string& board, const std::string& player,
                                     int64_t score, int64_t now) = 0;
    // The best scores, highest first; equal scores in the order they were reached.
    virtual std::vector<BoardEntry> TopScores(const std::string& board, int limit) = 0;
    virtual std::optional<BoardStanding> Standing(const std::string& board,
                                                  const std::string& player) = 0;
    virtual int64_t CountScores(const std::string& board) = 0;

    // House ads. A network and kind without a row fills.
    virtual std::vector<AdFillRecord> AdFills() = 0;
    virtual void PutAdFill(const AdFillRecord& fill) = 0;
    virtual bool DeleteAdFill(const std::string& network, const std::string& kind) = 0;
    // Creatives of a kind ("" for every kind), oldest first.
    virtual std::vector<AdCreativeRecord> AdCreatives(const std::string& kind) = 0;
    virtual int64_t AddAdCreative(const AdCreativeRecord& creative, const std::string& data) = 0;
    virtual std::optional<std::string> AdCreativeData(int64_t id) = 0;
    virtual bool DeleteAdCreative(int64_t id) = 0;
    // Adds one to the unit's count of `event` ("impression", "click" or
    // "complete") in one statement.
    virtual void CountAdEvent(const std::string& network, const std::string& kind,
                              const std::string& unit, const std::string& event) = 0;
    virtual std::vector<AdCountRecord> AdCounts() = 0;

    // A cheap round trip, for health checks.
    virtual void Ping() = 0;
};

}  // namespace srv
