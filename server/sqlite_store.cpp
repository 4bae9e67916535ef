#include "server/sqlite_store.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "server/ad_rules.h"
#include "server/connection_pool.h"
#include "server/schema.h"
#include "server/sqlite_connection.h"
#include "server/sqlite_group_commit.h"
#include "server/sqlite_snapshots.h"

namespace srv {
namespace {

// One statement that adds one to a unit's count of an event, creating the
// unit's row on its first event. Events other than the three known count as
// an impression; the service refuses them before they get here.
const char* AdCountSql(const std::string& event) {
    if (event == "click") {
        return "INSERT INTO ad_counts (network, kind, unit, clicks) VALUES (?, ?, ?, 1) "
               "ON CONFLICT (network, kind, unit) DO UPDATE SET clicks = ad_counts.clicks + 1";
    }
    if (event == "complete") {
        return "INSERT INTO ad_counts (network, kind, unit, completions) VALUES (?, ?, ?, 1) "
               "ON CONFLICT (network, kind, unit) DO UPDATE SET "
               "completions = ad_counts.completions + 1";
    }
    return "INSERT INTO ad_counts (network, kind, unit, impressions) VALUES (?, ?, ?, 1) "
           "ON CONFLICT (network, kind, unit) DO UPDATE SET "
           "impressions = ad_counts.impressions + 1";
}

AppRecord ReadApp(const Query& q) {
    AppRecord app;
    app.bundle = q.Text(0);
    app.maintenance = q.Int(1) != 0;
    app.reviewVer = q.Text(2);
    app.path = q.Text(3);
    app.nameJp = q.Text(4);
    app.nameEn = q.Text(5);
    app.descriptionJp = q.Text(6);
    app.descriptionEn = q.Text(7);
    app.listed = q.Int(8) != 0;
    return app;
}

NoticeRecord ReadNotice(const Query& q) {
    NoticeRecord notice;
    notice.id = q.Int(0);
    notice.bundle = q.Text(1);
    notice.os = q.Text(2);
    notice.textJp = q.Text(3);
    notice.textEn = q.Text(4);
    notice.linkUrl = q.OptionalText(5);
    return notice;
}

constexpr const char* kAppColumns =
    "bundle, maintenance, review_ver, path, name_jp, name_en, description_jp, description_en, "
    "listed";

class SqliteStore : public Store {
  public:
    SqliteStore(const std::string& path, size_t connections)
        : pool_(connections,
                [this, path] {
                    auto connection = std::make_unique<SqliteConnection>(path);
                    sqlite3_wal_hook(connection->Handle(), &SqliteStore::Committed, this);
                    return connection;
                }),
          loads_(
              connections, [path] { return std::make_unique<SqliteConnection>(path); }, commits_,
              checkpointDue_) {
        auto connection = pool_.Acquire();
        MigrateSqlite(*connection, Migrations(SqlDialect::Sqlite), "schema_version");
    }

    SaveOutcome SaveTransfer(const std::string& id, const std::string& document, int64_t now,
                             int64_t expiredBefore) override {
        // Saves come in storms (a campaign's end, say); they share their waits
        // for the disk.
        SaveOutcome outcome = SaveOutcome::Taken;
        saves_.Write([&](SqliteConnection& c) {
            // One statement decides the race: the insert wins, or it replaces a
            // document whose time is up, or it changes nothing and the ID is taken.
            Query q(c,
                    "INSERT INTO transfers (id, document, created_at) VALUES (?, ?, ?) "
                    "ON CONFLICT (id) DO UPDATE SET document = excluded.document, "
                    "created_at = excluded.created_at WHERE transfers.created_at < ?");
            q.Bind(id).Bind(document).Bind(now).Bind(expiredBefore).Run();
            outcome = q.Changes() == 1 ? SaveOutcome::Stored : SaveOutcome::Taken;
        });
        return outcome;
    }

    std::optional<std::string> LoadTransfer(const std::string& id, int64_t expiredBefore) override {
        std::optional<std::string> document;
        loads_.Read([&](SqliteConnection& c) {
            Query q(c, "SELECT document FROM transfers WHERE id = ? AND created_at >= ?");
            q.Bind(id).Bind(expiredBefore);
            if (q.Step()) {
                document = q.Text(0);
            }
        });
        return document;
    }

    std::vector<TransferInfo> ListTransfers(int limit) override {
        auto c = pool_.Acquire();
        Query q(*c,
                "SELECT id, created_at, length(CAST(document AS BLOB)) FROM transfers "
                "ORDER BY created_at DESC, id LIMIT ?");
        q.Bind(static_cast<int64_t>(limit));
        std::vector<TransferInfo> list;
        while (q.Step()) {
            list.push_back({q.Text(0), q.Int(1), q.Int(2)});
        }
        return list;
    }

    int64_t CountTransfers() override {
        auto c = pool_.Acquire();
        Query q(*c, "SELECT COUNT(*) FROM transfers");
        return q.Step() ? q.Int(0) : 0;
    }

    bool DeleteTransfer(const std::string& id) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c, "DELETE FROM transfers WHERE id = ?");
        q.Bind(id).Run();
        return q.Changes() > 0;
    }

    int64_t PurgeTransfers(int64_t expiredBefore) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c, "DELETE FROM transfers WHERE created_at < ?");
        q.Bind(expiredBefore).Run();
        return q.Changes();
    }

    std::vector<AppRecord> Apps() override {
        auto c = pool_.Acquire();
        static const std::string sql =
            std::string("SELECT ") + kAppColumns + " FROM apps ORDER BY bundle <> 'All', bundle";
        Query q(*c, sql.c_str());
        std::vector<AppRecord> list;
        while (q.Step()) {
            list.push_back(ReadApp(q));
        }
        return list;
    }

    std::optional<AppRecord> App(const std::string& bundle) override {
        auto c = pool_.Acquire();
        static const std::string sql =
            std::string("SELECT ") + kAppColumns + " FROM apps WHERE bundle = ?";
        Query q(*c, sql.c_str());
        q.Bind(bundle);
        if (!q.Step()) {
            return std::nullopt;
        }
        return ReadApp(q);
    }

    void PutApp(const AppRecord& app) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c,
                "INSERT INTO apps (bundle, maintenance, review_ver, path, name_jp, name_en, "
                "description_jp, description_en, listed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                "ON CONFLICT (bundle) DO UPDATE SET maintenance = excluded.maintenance, "
                "review_ver = excluded.review_ver, path = excluded.path, "
                "name_jp = excluded.name_jp, name_en = excluded.name_en, "
                "description_jp = excluded.description_jp, "
                "description_en = excluded.description_en, listed = excluded.listed");
        q.Bind(app.bundle)
            .Bind(int64_t{app.maintenance})
            .Bind(app.reviewVer)
            .Bind(app.path)
            .Bind(app.nameJp)
            .Bind(app.nameEn)
            .Bind(app.descriptionJp)
            .Bind(app.descriptionEn)
            .Bind(int64_t{app.listed})
            .Run();
    }

    bool DeleteApp(const std::string& bundle) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c, "DELETE FROM apps WHERE bundle = ?");
        q.Bind(bundle).Run();
        return q.Changes() > 0;
    }

    std::vector<PlatformRecord> Platforms(const std::string& bundle) override {
        auto c = pool_.Acquire();
        Query q(*c,
                "SELECT bundle, os, store_id, version, full_ad, full_ad_video FROM app_platforms "
                "WHERE bundle = ? ORDER BY os");
        q.Bind(bundle);
        std::vector<PlatformRecord> list;
        while (q.Step()) {
            list.push_back(
                {q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Int(4) != 0, q.Int(5) != 0});
        }
        return list;
    }

    void PutPlatform(const PlatformRecord& p) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c,
                "INSERT INTO app_platforms (bundle, os, store_id, version, full_ad, "
                "full_ad_video) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (bundle, os) DO UPDATE "
                "SET store_id = excluded.store_id, version = excluded.version, "
                "full_ad = excluded.full_ad, full_ad_video = excluded.full_ad_video");
        q.Bind(p.bundle)
            .Bind(p.os)
            .Bind(p.storeId)
            .Bind(p.version)
            .Bind(int64_t{p.fullAd})
            .Bind(int64_t{p.fullAdVideo})
            .Run();
    }

    bool DeletePlatform(const std::string& bundle, const std::string& os) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c, "DELETE FROM app_platforms WHERE bundle = ? AND os = ?");
        q.Bind(bundle).Bind(os).Run();
        return q.Changes() > 0;
    }

    std::vector<NoticeRecord> NoticesFor(const std::string& bundle,
                                         const std::string& os) override {
        auto c = pool_.Acquire();
        Query q(*c,
                "SELECT id, bundle, os, text_jp, text_en, link_url FROM notices "
                "WHERE (bundle = ? OR bundle = 'All') AND (os = '' OR os = ?) ORDER BY id");
        q.Bind(bundle).Bind(os);
        std::vector<NoticeRecord> list;
        while (q.Step()) {
            list.push_back(ReadNotice(q));
        }
        return list;
    }

    std::vector<NoticeRecord> AllNotices() override {
        auto c = pool_.Acquire();
        Query q(*c, "SELECT id, bundle, os, text_jp, text_en, link_url FROM notices ORDER BY id");
        std::vector<NoticeRecord> list;
        while (q.Step()) {
            list.push_back(ReadNotice(q));
        }
        return list;
    }

    int64_t AddNotice(const NoticeRecord& n) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c,
                "INSERT INTO notices (bundle, os, text_jp, text_en, link_url) "
                "VALUES (?, ?, ?, ?, ?)");
        q.Bind(n.bundle).Bind(n.os).Bind(n.textJp).Bind(n.textEn).BindOptional(n.linkUrl).Run();
        return q.LastId();
    }

    bool DeleteNotice(int64_t id) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c, "DELETE FROM notices WHERE id = ?");
        q.Bind(id).Run();
        return q.Changes() > 0;
    }

    std::vector<CommonInfoRecord> CommonInfo() override {
        auto c = pool_.Acquire();
        Query q(*c, "SELECT id, kind, data FROM common_info ORDER BY id");
        std::vector<CommonInfoRecord> list;
        while (q.Step()) {
            list.push_back({q.Int(0), q.Text(1), q.Text(2)});
        }
        return list;
    }

    int64_t AddCommonInfo(const std::string& kind, const std::string& data) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        {
            Query q(*c,
                    "INSERT INTO common_info (kind, data) VALUES (?, ?) ON CONFLICT DO NOTHING");
            q.Bind(kind).Bind(data).Run();
        }
        Query q(*c, "SELECT id FROM common_info WHERE kind = ? AND data = ?");
        q.Bind(kind).Bind(data);
        return q.Step() ? q.Int(0) : 0;
    }

    bool DeleteCommonInfo(int64_t id) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c, "DELETE FROM common_info WHERE id = ?");
        q.Bind(id).Run();
        return q.Changes() > 0;
    }

    std::map<std::string, int64_t> Tuning() override {
        auto c = pool_.Acquire();
        Query q(*c, "SELECT name, value FROM tuning");
        std::map<std::string, int64_t> values;
        while (q.Step()) {
            values[q.Text(0)] = q.Int(1);
        }
        return values;
    }

    void SetTuning(const std::string& name, int64_t value) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c,
                "INSERT INTO tuning (name, value) VALUES (?, ?) "
                "ON CONFLICT (name) DO UPDATE SET value = excluded.value");
        q.Bind(name).Bind(value).Run();
    }

    std::vector<BoardRecord> Boards() override {
        auto c = pool_.Acquire();
        Query q(*c, "SELECT id, title, max_score FROM boards ORDER BY id");
        std::vector<BoardRecord> list;
        while (q.Step()) {
            list.push_back({q.Text(0), q.Text(1), q.Int(2)});
        }
        return list;
    }

    std::optional<BoardRecord> Board(const std::string& id) override {
        auto c = pool_.Acquire();
        Query q(*c, "SELECT id, title, max_score FROM boards WHERE id = ?");
        q.Bind(id);
        if (!q.Step()) {
            return std::nullopt;
        }
        return BoardRecord{q.Text(0), q.Text(1), q.Int(2)};
    }

    void PutBoard(const BoardRecord& board) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c,
                "INSERT INTO boards (id, title, max_score) VALUES (?, ?, ?) "
                "ON CONFLICT (id) DO UPDATE SET title = excluded.title, "
                "max_score = excluded.max_score");
        q.Bind(board.id).Bind(board.title).Bind(board.maxScore).Run();
    }

    bool DeleteBoard(const std::string& id) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c, "DELETE FROM boards WHERE id = ?");
        q.Bind(id).Run();
        return q.Changes() > 0;
    }

    bool AddPlayer(const PlayerRecord& p) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c,
                "INSERT INTO board_players (id, token_hash, name, created_at) "
                "VALUES (?, ?, ?, ?) ON CONFLICT (id) DO NOTHING");
        q.Bind(p.id).Bind(p.tokenHash).Bind(p.name).Bind(p.createdAt).Run();
        return q.Changes() == 1;
    }

    std::optional<PlayerRecord> Player(const std::string& id) override {
        auto c = pool_.Acquire();
        Query q(*c, "SELECT id, token_hash, name, created_at FROM board_players WHERE id = ?");
        q.Bind(id);
        if (!q.Step()) {
            return std::nullopt;
        }
        return PlayerRecord{q.Text(0), q.Text(1), q.Text(2), q.Int(3)};
    }

    bool RenamePlayer(const std::string& id, const std::string& name) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c, "UPDATE board_players SET name = ? WHERE id = ?");
        q.Bind(name).Bind(id).Run();
        return q.Changes() > 0;
    }

    ScoreOutcome ReportScore(const std::string& board, const std::string& player, int64_t score,
                             int64_t now) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        ScoreOutcome outcome;
        {
            Query q(*c,
                    "INSERT INTO board_scores (board, player, best, achieved_at) "
                    "VALUES (?, ?, ?, ?) ON CONFLICT (board, player) DO UPDATE SET "
                    "best = excluded.best, achieved_at = excluded.achieved_at "
                    "WHERE board_scores.best < excluded.best");
            q.Bind(board).Bind(player).Bind(score).Bind(now).Run();
            outcome.improved = q.Changes() == 1;
        }
        Query q(*c, "SELECT best FROM board_scores WHERE board = ? AND player = ?");
        q.Bind(board).Bind(player);
        outcome.best = q.Step() ? q.Int(0) : score;
        return outcome;
    }

    std::vector<BoardEntry> TopScores(const std::string& board, int limit) override {
        auto c = pool_.Acquire();
        Query q(*c,
                "SELECT RANK() OVER (ORDER BY s.best DESC), p.name, s.best FROM board_scores s "
                "JOIN board_players p ON p.id = s.player WHERE s.board = ? "
                "ORDER BY s.best DESC, s.achieved_at, s.player LIMIT ?");
        q.Bind(board).Bind(static_cast<int64_t>(limit));
        std::vector<BoardEntry> list;
        while (q.Step()) {
            list.push_back({q.Int(0), q.Text(1), q.Int(2)});
        }
        return list;
    }

    std::optional<BoardStanding> Standing(const std::string& board,
                                          const std::string& player) override {
        auto c = pool_.Acquire();
        Query q(*c,
                "SELECT s.best, 1 + (SELECT COUNT(*) FROM board_scores o "
                "WHERE o.board = s.board AND o.best > s.best) "
                "FROM board_scores s WHERE s.board = ? AND s.player = ?");
        q.Bind(board).Bind(player);
        if (!q.Step()) {
            return std::nullopt;
        }
        return BoardStanding{q.Int(1), q.Int(0)};
    }

    int64_t CountScores(const std::string& board) override {
        auto c = pool_.Acquire();
        Query q(*c, "SELECT COUNT(*) FROM board_scores WHERE board = ?");
        q.Bind(board);
        return q.Step() ? q.Int(0) : 0;
    }

    std::vector<AdFillRecord> AdFills() override {
        auto c = pool_.Acquire();
        Query q(*c,
                "SELECT network, kind, mode, message, delay_ms FROM ad_fills "
                "ORDER BY network, kind");
        std::vector<AdFillRecord> list;
        while (q.Step()) {
            list.push_back({q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Int(4)});
        }
        return list;
    }

    void PutAdFill(const AdFillRecord& f) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c,
                "INSERT INTO ad_fills (network, kind, mode, message, delay_ms) "
                "VALUES (?, ?, ?, ?, ?) ON CONFLICT (network, kind) DO UPDATE SET "
                "mode = excluded.mode, message = excluded.message, delay_ms = excluded.delay_ms");
        q.Bind(f.network).Bind(f.kind).Bind(f.mode).Bind(f.message).Bind(f.delayMs).Run();
    }

    bool DeleteAdFill(const std::string& network, const std::string& kind) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c, "DELETE FROM ad_fills WHERE network = ? AND kind = ?");
        q.Bind(network).Bind(kind).Run();
        return q.Changes() > 0;
    }

    std::vector<AdCreativeRecord> AdCreatives(const std::string& kind) override {
        auto c = pool_.Acquire();
        Query q(*c,
                "SELECT id, bundle, kind, mime, width, height, seconds, bytes FROM ad_creatives "
                "WHERE ? = '' OR kind = ? ORDER BY id");
        q.Bind(kind).Bind(kind);
        std::vector<AdCreativeRecord> list;
        while (q.Step()) {
            list.push_back({q.Int(0), q.Text(1), q.Text(2), q.Text(3), static_cast<int>(q.Int(4)),
                            static_cast<int>(q.Int(5)), static_cast<int>(q.Int(6)), q.Int(7)});
        }
        return list;
    }

    int64_t AddAdCreative(const AdCreativeRecord& a, const std::string& data) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c,
                "INSERT INTO ad_creatives (bundle, kind, mime, width, height, seconds, bytes, "
                "data_b64) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        q.Bind(a.bundle)
            .Bind(a.kind)
            .Bind(a.mime)
            .Bind(int64_t{a.width})
            .Bind(int64_t{a.height})
            .Bind(int64_t{a.seconds})
            .Bind(static_cast<int64_t>(data.size()))
            .Bind(Base64Encode(data))
            .Run();
        return q.LastId();
    }

    std::optional<std::string> AdCreativeData(int64_t id) override {
        auto c = pool_.Acquire();
        Query q(*c, "SELECT data_b64 FROM ad_creatives WHERE id = ?");
        q.Bind(id);
        if (!q.Step()) {
            return std::nullopt;
        }
        auto data = Base64Decode(q.Text(0));
        if (!data) {
            throw StoreError("ad creative " + std::to_string(id) + " is damaged");
        }
        return data;
    }

    bool DeleteAdCreative(int64_t id) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c, "DELETE FROM ad_creatives WHERE id = ?");
        q.Bind(id).Run();
        return q.Changes() > 0;
    }

    void CountAdEvent(const std::string& network, const std::string& kind, const std::string& unit,
                      const std::string& event) override {
        auto c = pool_.Acquire();
        auto writing = Writing();
        Query q(*c, AdCountSql(event));
        q.Bind(network).Bind(kind).Bind(unit).Run();
    }

    std::vector<AdCountRecord> AdCounts() override {
        auto c = pool_.Acquire();
        Query q(*c,
                "SELECT network, kind, unit, impressions, clicks, completions FROM ad_counts "
                "ORDER BY network, kind, unit");
        std::vector<AdCountRecord> list;
        while (q.Step()) {
            list.push_back({q.Text(0), q.Text(1), q.Text(2), q.Int(3), q.Int(4), q.Int(5)});
        }
        return list;
    }

    void Ping() override {
        auto c = pool_.Acquire();
        Query q(*c, "SELECT 1");
        q.Run();
    }

  private:
    // How long the log may grow before it is copied into the database, as in
    // SQLite's own automatic checkpoint.
    static constexpr int kCheckpointPages = 1000;

    // Every commit of the store's connections: it is counted, so that loads
    // take a fresh snapshot, and the log is checkpointed once it is long (this
    // hook takes the place of SQLite's automatic checkpoint). The loads'
    // unused snapshots end first; while a checkpoint could not copy the whole
    // log, loads hold none.
    static int Committed(void* self, sqlite3* db, const char* name, int pages) {
        auto* store = static_cast<SqliteStore*>(self);
        store->commits_.fetch_add(1, std::memory_order_acq_rel);
        bool due = false;
        if (pages >= kCheckpointPages) {
            store->checkpointDue_.store(true, std::memory_order_release);
            store->loads_.EndIdle();
            int logged = 0;
            int copied = 0;
            const int rc =
                sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
            due = rc != SQLITE_OK || copied < logged;
        }
        store->checkpointDue_.store(due, std::memory_order_release);
        return SQLITE_OK;
    }

    // SQLite lets one writer in at a time and makes the others sleep and retry,
    // which under a burst of saves costs hundreds of milliseconds. Writers of this
    // process queue here instead and go in as soon as the previous one commits; the
    // busy timeout still covers other processes on the same file.
    std::unique_lock<std::mutex> Writing() { return std::unique_lock<std::mutex>(writeMutex_); }

    std::atomic<uint64_t> commits_{0};
    std::atomic<bool> checkpointDue_{false};
    ConnectionPool<SqliteConnection> pool_;
    SqliteSnapshots loads_;
    std::mutex writeMutex_;
    SqliteGroupCommit saves_{[this](const SqliteGroupCommit::Work& work) {
                                 auto lease = pool_.Acquire();
                                 work(*lease);
                             },
                             &writeMutex_};
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, size_t connections) {
    return std::make_unique<SqliteStore>(path, connections == 0 ? 1 : connections);
}

}  // namespace srv
