#include "server/pg_store.h"

#include <libpq-fe.h>

#include <functional>
#include <set>

#include "server/ad_rules.h"
#include "server/connection_pool.h"
#include "server/db_url.h"
#include "server/pg_connection.h"
#include "server/schema.h"

namespace srv {
namespace {

// One statement that adds one to a unit's count of an event, creating the
// unit's row on its first event. Events other than the three known count as
// an impression; the service refuses them before they get here.
const char* AdCountSql(const std::string& event) {
    if (event == "click") {
        return "INSERT INTO ad_counts (network, kind, unit, clicks) VALUES ($1, $2, $3, 1) "
               "ON CONFLICT (network, kind, unit) DO UPDATE SET clicks = ad_counts.clicks + 1";
    }
    if (event == "complete") {
        return "INSERT INTO ad_counts (network, kind, unit, completions) VALUES ($1, $2, $3, 1) "
               "ON CONFLICT (network, kind, unit) DO UPDATE SET "
               "completions = ad_counts.completions + 1";
    }
    return "INSERT INTO ad_counts (network, kind, unit, impressions) VALUES ($1, $2, $3, 1) "
           "ON CONFLICT (network, kind, unit) DO UPDATE SET "
           "impressions = ad_counts.impressions + 1";
}

AppRecord ReadApp(const PgResult& r, int row) {
    AppRecord app;
    app.bundle = r.Text(row, 0);
    app.maintenance = r.Bool(row, 1);
    app.reviewVer = r.Text(row, 2);
    app.path = r.Text(row, 3);
    app.nameJp = r.Text(row, 4);
    app.nameEn = r.Text(row, 5);
    app.descriptionJp = r.Text(row, 6);
    app.descriptionEn = r.Text(row, 7);
    app.listed = r.Bool(row, 8);
    return app;
}

std::vector<NoticeRecord> ReadNotices(const PgResult& r) {
    std::vector<NoticeRecord> list;
    for (int i = 0; i < r.Rows(); ++i) {
        NoticeRecord n;
        n.id = r.Int(i, 0);
        n.bundle = r.Text(i, 1);
        n.os = r.Text(i, 2);
        n.textJp = r.Text(i, 3);
        n.textEn = r.Text(i, 4);
        n.linkUrl = r.OptionalText(i, 5);
        list.push_back(std::move(n));
    }
    return list;
}

class PostgresStore : public Store {
  public:
    PostgresStore(const std::string& url, size_t connections)
        : pool_(connections, [url] { return std::make_unique<PgConnection>(url); }) {
        auto lease = pool_.Acquire();
        MigratePostgres(*lease, Migrations(SqlDialect::Postgres), "schema_version", 7301208);
    }

    SaveOutcome SaveTransfer(const std::string& id, const std::string& document, int64_t now,
                             int64_t expiredBefore) override {
        // Not retried on a dropped connection: the insert may have committed, and a
        // second try would answer "overlap" to its own save.
        return With(false, [&](PgConnection& c) {
            auto r = c.Run("save_transfer",
                           "INSERT INTO transfers (id, document, created_at) VALUES ($1, $2, $3) "
                           "ON CONFLICT (id) DO UPDATE SET document = excluded.document, "
                           "created_at = excluded.created_at WHERE transfers.created_at < $4",
                           {id, document, Str(now), Str(expiredBefore)});
            return r.Affected() == 1 ? SaveOutcome::Stored : SaveOutcome::Taken;
        });
    }

    std::optional<std::string> LoadTransfer(const std::string& id, int64_t expiredBefore) override {
        return With(true, [&](PgConnection& c) -> std::optional<std::string> {
            auto r = c.Run("load_transfer",
                           "SELECT document FROM transfers WHERE id = $1 AND created_at >= $2",
                           {id, Str(expiredBefore)});
            if (r.Rows() == 0) {
                return std::nullopt;
            }
            return r.Text(0, 0);
        });
    }

    std::vector<TransferInfo> ListTransfers(int limit) override {
        return With(true, [&](PgConnection& c) {
            auto r = c.Run("list_transfers",
                           "SELECT id, created_at, octet_length(document) FROM transfers "
                           "ORDER BY created_at DESC, id LIMIT $1",
                           {Str(limit)});
            std::vector<TransferInfo> list;
            for (int i = 0; i < r.Rows(); ++i) {
                list.push_back({r.Text(i, 0), r.Int(i, 1), r.Int(i, 2)});
            }
            return list;
        });
    }

    int64_t CountTransfers() override {
        return With(true, [&](PgConnection& c) {
            return c.Run("count_transfers", "SELECT COUNT(*) FROM transfers").Int(0, 0);
        });
    }

    bool DeleteTransfer(const std::string& id) override {
        return With(true, [&](PgConnection& c) {
            return c.Run("delete_transfer", "DELETE FROM transfers WHERE id = $1", {id})
                       .Affected() > 0;
        });
    }

    int64_t PurgeTransfers(int64_t expiredBefore) override {
        return With(true, [&](PgConnection& c) {
            return c
                .Run("purge_transfers", "DELETE FROM transfers WHERE created_at < $1",
                     {Str(expiredBefore)})
                .Affected();
        });
    }

    std::vector<AppRecord> Apps() override {
        return With(true, [&](PgConnection& c) {
            auto r = c.Run("apps",
                           "SELECT bundle, maintenance, review_ver, path, name_jp, name_en, "
                           "description_jp, description_en, listed FROM apps "
                           "ORDER BY bundle <> 'All', bundle");
            std::vector<AppRecord> list;
            for (int i = 0; i < r.Rows(); ++i) {
                list.push_back(ReadApp(r, i));
            }
            return list;
        });
    }

    std::optional<AppRecord> App(const std::string& bundle) override {
        return With(true, [&](PgConnection& c) -> std::optional<AppRecord> {
            auto r = c.Run("app",
                           "SELECT bundle, maintenance, review_ver, path, name_jp, name_en, "
                           "description_jp, description_en, listed FROM apps WHERE bundle = $1",
                           {bundle});
            if (r.Rows() == 0) {
                return std::nullopt;
            }
            return ReadApp(r, 0);
        });
    }

    void PutApp(const AppRecord& a) override {
        With(true, [&](PgConnection& c) {
            c.Run("put_app",
                  "INSERT INTO apps (bundle, maintenance, review_ver, path, name_jp, name_en, "
                  "description_jp, description_en, listed) "
                  "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
                  "ON CONFLICT (bundle) DO UPDATE SET maintenance = excluded.maintenance, "
                  "review_ver = excluded.review_ver, path = excluded.path, "
                  "name_jp = excluded.name_jp, name_en = excluded.name_en, "
                  "description_jp = excluded.description_jp, "
                  "description_en = excluded.description_en, listed = excluded.listed",
                  {a.bundle, Flag(a.maintenance), a.reviewVer, a.path, a.nameJp, a.nameEn,
                   a.descriptionJp, a.descriptionEn, Flag(a.listed)});
            return 0;
        });
    }

    bool DeleteApp(const std::string& bundle) override {
        return With(true, [&](PgConnection& c) {
            return c.Run("delete_app", "DELETE FROM apps WHERE bundle = $1", {bundle}).Affected() >
                   0;
        });
    }

    std::vector<PlatformRecord> Platforms(const std::string& bundle) override {
        return With(true, [&](PgConnection& c) {
            auto r = c.Run("platforms",
                           "SELECT bundle, os, store_id, version, full_ad, full_ad_video "
                           "FROM app_platforms WHERE bundle = $1 ORDER BY os",
                           {bundle});
            std::vector<PlatformRecord> list;
            for (int i = 0; i < r.Rows(); ++i) {
                list.push_back({r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3),
                                r.Bool(i, 4), r.Bool(i, 5)});
            }
            return list;
        });
    }

    void PutPlatform(const PlatformRecord& p) override {
        With(true, [&](PgConnection& c) {
            c.Run("put_platform",
                  "INSERT INTO app_platforms (bundle, os, store_id, version, full_ad, "
                  "full_ad_video) VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (bundle, os) "
                  "DO UPDATE SET store_id = excluded.store_id, version = excluded.version, "
                  "full_ad = excluded.full_ad, full_ad_video = excluded.full_ad_video",
                  {p.bundle, p.os, p.storeId, p.version, Flag(p.fullAd), Flag(p.fullAdVideo)});
            return 0;
        });
    }

    bool DeletePlatform(const std::string& bundle, const std::string& os) override {
        return With(true, [&](PgConnection& c) {
            return c.Run("delete_platform",
                         "DELETE FROM app_platforms WHERE bundle = $1 AND os = $2", {bundle, os})
                       .Affected() > 0;
        });
    }

    std::vector<NoticeRecord> NoticesFor(const std::string& bundle,
                                         const std::string& os) override {
        return With(true, [&](PgConnection& c) {
            return ReadNotices(
                c.Run("notices_for",
                      "SELECT id, bundle, os, text_jp, text_en, link_url FROM notices "
                      "WHERE (bundle = $1 OR bundle = 'All') AND (os = '' OR os = $2) ORDER BY id",
                      {bundle, os}));
        });
    }

    std::vector<NoticeRecord> AllNotices() override {
        return With(true, [&](PgConnection& c) {
            return ReadNotices(c.Run(
                "all_notices",
                "SELECT id, bundle, os, text_jp, text_en, link_url FROM notices ORDER BY id"));
        });
    }

    int64_t AddNotice(const NoticeRecord& n) override {
        return With(false, [&](PgConnection& c) {
            return c
                .Run("add_notice",
                     "INSERT INTO notices (bundle, os, text_jp, text_en, link_url) "
                     "VALUES ($1, $2, $3, $4, $5) RETURNING id",
                     {n.bundle, n.os, n.textJp, n.textEn, n.linkUrl})
                .Int(0, 0);
        });
    }

    bool DeleteNotice(int64_t id) override {
        return With(true, [&](PgConnection& c) {
            return c.Run("delete_notice", "DELETE FROM notices WHERE id = $1", {Str(id)})
                       .Affected() > 0;
        });
    }

    std::vector<CommonInfoRecord> CommonInfo() override {
        return With(true, [&](PgConnection& c) {
            auto r = c.Run("common_info", "SELECT id, kind, data FROM common_info ORDER BY id");
            std::vector<CommonInfoRecord> list;
            for (int i = 0; i < r.Rows(); ++i) {
                list.push_back({r.Int(i, 0), r.Text(i, 1), r.Text(i, 2)});
            }
            return list;
        });
    }

    int64_t AddCommonInfo(const std::string& kind, const std::string& data) override {
        return With(true, [&](PgConnection& c) {
            c.Run("add_common_info",
                  "INSERT INTO common_info (kind, data) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                  {kind, data});
            return c
                .Run("find_common_info", "SELECT id FROM common_info WHERE kind = $1 AND data = $2",
                     {kind, data})
                .Int(0, 0);
        });
    }

    bool DeleteCommonInfo(int64_t id) override {
        return With(true, [&](PgConnection& c) {
            return c.Run("delete_common_info", "DELETE FROM common_info WHERE id = $1", {Str(id)})
                       .Affected() > 0;
        });
    }

    std::map<std::string, int64_t> Tuning() override {
        return With(true, [&](PgConnection& c) {
            auto r = c.Run("tuning", "SELECT name, value FROM tuning");
            std::map<std::string, int64_t> values;
            for (int i = 0; i < r.Rows(); ++i) {
                values[r.Text(i, 0)] = r.Int(i, 1);
            }
            return values;
        });
    }

    void SetTuning(const std::string& name, int64_t value) override {
        With(true, [&](PgConnection& c) {
            c.Run("set_tuning",
                  "INSERT INTO tuning (name, value) VALUES ($1, $2) "
                  "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                  {name, Str(value)});
            return 0;
        });
    }

    std::vector<BoardRecord> Boards() override {
        return With(true, [&](PgConnection& c) {
            auto r = c.Run("boards", "SELECT id, title, max_score FROM boards ORDER BY id");
            std::vector<BoardRecord> list;
            for (int i = 0; i < r.Rows(); ++i) {
                list.push_back({r.Text(i, 0), r.Text(i, 1), r.Int(i, 2)});
            }
            return list;
        });
    }

    std::optional<BoardRecord> Board(const std::string& id) override {
        return With(true, [&](PgConnection& c) -> std::optional<BoardRecord> {
            auto r = c.Run("board", "SELECT id, title, max_score FROM boards WHERE id = $1", {id});
            if (r.Rows() == 0) {
                return std::nullopt;
            }
            return BoardRecord{r.Text(0, 0), r.Text(0, 1), r.Int(0, 2)};
        });
    }

    void PutBoard(const BoardRecord& b) override {
        With(true, [&](PgConnection& c) {
            c.Run("put_board",
                  "INSERT INTO boards (id, title, max_score) VALUES ($1, $2, $3) "
                  "ON CONFLICT (id) DO UPDATE SET title = excluded.title, "
                  "max_score = excluded.max_score",
                  {b.id, b.title, Str(b.maxScore)});
            return 0;
        });
    }

    bool DeleteBoard(const std::string& id) override {
        return With(true, [&](PgConnection& c) {
            return c.Run("delete_board", "DELETE FROM boards WHERE id = $1", {id}).Affected() > 0;
        });
    }

    bool AddPlayer(const PlayerRecord& p) override {
        // Not retried: a second try after a commit would find its own row.
        return With(false, [&](PgConnection& c) {
            return c.Run("add_player",
                         "INSERT INTO board_players (id, token_hash, name, created_at) "
                         "VALUES ($1, $2, $3, $4) ON CONFLICT (id) DO NOTHING",
                         {p.id, p.tokenHash, p.name, Str(p.createdAt)})
                       .Affected() == 1;
        });
    }

    std::optional<PlayerRecord> Player(const std::string& id) override {
        return With(true, [&](PgConnection& c) -> std::optional<PlayerRecord> {
            auto r = c.Run("player",
                           "SELECT id, token_hash, name, created_at FROM board_players "
                           "WHERE id = $1",
                           {id});
            if (r.Rows() == 0) {
                return std::nullopt;
            }
            return PlayerRecord{r.Text(0, 0), r.Text(0, 1), r.Text(0, 2), r.Int(0, 3)};
        });
    }

    bool RenamePlayer(const std::string& id, const std::string& name) override {
        return With(true, [&](PgConnection& c) {
            return c.Run("rename_player", "UPDATE board_players SET name = $1 WHERE id = $2",
                         {name, id})
                       .Affected() > 0;
        });
    }

    ScoreOutcome ReportScore(const std::string& board, const std::string& player, int64_t score,
                             int64_t now) override {
        // Safe to repeat: a second try keeps the higher best all the same.
        return With(true, [&](PgConnection& c) {
            // The row comes back only when the report raised the best (or was the
            // first); otherwise the stored best is read.
            auto r = c.Run("report_score",
                           "INSERT INTO board_scores (board, player, best, achieved_at) "
                           "VALUES ($1, $2, $3, $4) ON CONFLICT (board, player) DO UPDATE SET "
                           "best = excluded.best, achieved_at = excluded.achieved_at "
                           "WHERE board_scores.best < excluded.best RETURNING best",
                           {board, player, Str(score), Str(now)});
            if (r.Rows() == 1) {
                return ScoreOutcome{r.Int(0, 0), true};
            }
            auto kept = c.Run("player_best",
                              "SELECT best FROM board_scores WHERE board = $1 AND player = $2",
                              {board, player});
            return ScoreOutcome{kept.Rows() ? kept.Int(0, 0) : score, false};
        });
    }

    std::vector<BoardEntry> TopScores(const std::string& board, int limit) override {
        return With(true, [&](PgConnection& c) {
            auto r = c.Run("top_scores",
                           "SELECT RANK() OVER (ORDER BY s.best DESC), p.name, s.best "
                           "FROM board_scores s JOIN board_players p ON p.id = s.player "
                           "WHERE s.board = $1 ORDER BY s.best DESC, s.achieved_at, s.player "
                           "LIMIT $2",
                           {board, Str(limit)});
            std::vector<BoardEntry> list;
            for (int i = 0; i < r.Rows(); ++i) {
                list.push_back({r.Int(i, 0), r.Text(i, 1), r.Int(i, 2)});
            }
            return list;
        });
    }

    std::optional<BoardStanding> Standing(const std::string& board,
                                          const std::string& player) override {
        return With(true, [&](PgConnection& c) -> std::optional<BoardStanding> {
            auto r = c.Run("standing",
                           "SELECT s.best, 1 + (SELECT COUNT(*) FROM board_scores o "
                           "WHERE o.board = s.board AND o.best > s.best) "
                           "FROM board_scores s WHERE s.board = $1 AND s.player = $2",
                           {board, player});
            if (r.Rows() == 0) {
                return std::nullopt;
            }
            return BoardStanding{r.Int(0, 1), r.Int(0, 0)};
        });
    }

    int64_t CountScores(const std::string& board) override {
        return With(true, [&](PgConnection& c) {
            return c
                .Run("count_scores", "SELECT COUNT(*) FROM board_scores WHERE board = $1", {board})
                .Int(0, 0);
        });
    }

    std::vector<AdFillRecord> AdFills() override {
        return With(true, [&](PgConnection& c) {
            auto r = c.Run("ad_fills",
                           "SELECT network, kind, mode, message, delay_ms FROM ad_fills "
                           "ORDER BY network, kind");
            std::vector<AdFillRecord> list;
            for (int i = 0; i < r.Rows(); ++i) {
                list.push_back(
                    {r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3), r.Int(i, 4)});
            }
            return list;
        });
    }

    void PutAdFill(const AdFillRecord& f) override {
        With(true, [&](PgConnection& c) {
            c.Run("put_ad_fill",
                  "INSERT INTO ad_fills (network, kind, mode, message, delay_ms) "
                  "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (network, kind) DO UPDATE SET "
                  "mode = excluded.mode, message = excluded.message, "
                  "delay_ms = excluded.delay_ms",
                  {f.network, f.kind, f.mode, f.message, Str(f.delayMs)});
            return 0;
        });
    }

    bool DeleteAdFill(const std::string& network, const std::string& kind) override {
        return With(true, [&](PgConnection& c) {
            return c.Run("delete_ad_fill", "DELETE FROM ad_fills WHERE network = $1 AND kind = $2",
                         {network, kind})
                       .Affected() > 0;
        });
    }

    std::vector<AdCreativeRecord> AdCreatives(const std::string& kind) override {
        return With(true, [&](PgConnection& c) {
            auto r = c.Run("ad_creatives",
                           "SELECT id, bundle, kind, mime, width, height, seconds, bytes "
                           "FROM ad_creatives WHERE $1 = '' OR kind = $1 ORDER BY id",
                           {kind});
            std::vector<AdCreativeRecord> list;
            for (int i = 0; i < r.Rows(); ++i) {
                list.push_back({r.Int(i, 0), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3),
                                static_cast<int>(r.Int(i, 4)), static_cast<int>(r.Int(i, 5)),
                                static_cast<int>(r.Int(i, 6)), r.Int(i, 7)});
            }
            return list;
        });
    }

    int64_t AddAdCreative(const AdCreativeRecord& a, const std::string& data) override {
        return With(false, [&](PgConnection& c) {
            return c
                .Run("add_ad_creative",
                     "INSERT INTO ad_creatives (bundle, kind, mime, width, height, seconds, "
                     "bytes, data_b64) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
                     {a.bundle, a.kind, a.mime, Str(a.width), Str(a.height), Str(a.seconds),
                      Str(static_cast<int64_t>(data.size())), Base64Encode(data)})
                .Int(0, 0);
        });
    }

    std::optional<std::string> AdCreativeData(int64_t id) override {
        return With(true, [&](PgConnection& c) -> std::optional<std::string> {
            auto r = c.Run("ad_creative_data", "SELECT data_b64 FROM ad_creatives WHERE id = $1",
                           {Str(id)});
            if (r.Rows() == 0) {
                return std::nullopt;
            }
            auto data = Base64Decode(r.Text(0, 0));
            if (!data) {
                throw StoreError("ad creative " + std::to_string(id) + " is damaged");
            }
            return data;
        });
    }

    bool DeleteAdCreative(int64_t id) override {
        return With(true, [&](PgConnection& c) {
            return c.Run("delete_ad_creative", "DELETE FROM ad_creatives WHERE id = $1", {Str(id)})
                       .Affected() > 0;
        });
    }

    void CountAdEvent(const std::string& network, const std::string& kind, const std::string& unit,
                      const std::string& event) override {
        // Not retried: a second try after a commit would count twice.
        With(false, [&](PgConnection& c) {
            c.Run(event == "click"      ? "count_ad_click"
                  : event == "complete" ? "count_ad_complete"
                                        : "count_ad_impression",
                  AdCountSql(event), {network, kind, unit});
            return 0;
        });
    }

    std::vector<AdCountRecord> AdCounts() override {
        return With(true, [&](PgConnection& c) {
            auto r = c.Run("ad_counts",
                           "SELECT network, kind, unit, impressions, clicks, completions "
                           "FROM ad_counts ORDER BY network, kind, unit");
            std::vector<AdCountRecord> list;
            for (int i = 0; i < r.Rows(); ++i) {
                list.push_back({r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), r.Int(i, 3), r.Int(i, 4),
                                r.Int(i, 5)});
            }
            return list;
        });
    }

    void Ping() override {
        With(true, [&](PgConnection& c) {
            c.Run("ping", "SELECT 1");
            return 0;
        });
    }

  private:
    // Runs one operation on a pooled connection. A connection that broke (the
    // database restarted, a proxy dropped it) is thrown away; operations that are
    // safe to repeat get one more try on a fresh connection.
    template <typename Fn>
    auto With(bool retryable, Fn&& fn) -> decltype(fn(std::declval<PgConnection&>())) {
        for (int attempt = 0;; ++attempt) {
            auto lease = pool_.Acquire();
            try {
                return fn(*lease);
            } catch (const StoreError&) {
                if (!lease->Broken()) {
                    throw;
                }
                lease.Discard();
                if (!retryable || attempt > 0) {
                    throw;
                }
            }
        }
    }

    ConnectionPool<PgConnection> pool_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& url, size_t connections) {
    return std::make_unique<PostgresStore>(url, connections == 0 ? 1 : connections);
}

}  // namespace srv
