// The SQLite store's loads read through snapshots kept open between loads:
// what they must still see, and what they must not hold back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/sqlite_store.h"
#include "server/support/process.h"

namespace {

constexpr int64_t kNow = 1'800'000'000;
constexpr int64_t kKeptSince = kNow - 3600;

std::string Document(int n) {
    return "{\"recTotalStep\": " + std::to_string(n) + ", \"note\": \"" + std::string(2000, 'x') +
           "\"}";
}

class SqliteStoreTest : public ::testing::Test {
  protected:
    std::string Path() const { return dir_ / "store.db"; }
    testsupport::TempDir dir_{"tarnhill-sqlite-store-" + std::to_string(::getpid())};
};

TEST_F(SqliteStoreTest, EveryWriteOfTheServerShowsInTheVeryNextLoad) {
    auto store = srv::OpenSqliteStore(Path(), 4);
    // The first load leaves a snapshot open; each write must end its use.
    EXPECT_FALSE(store->LoadTransfer("abc123", kKeptSince));
    ASSERT_EQ(store->SaveTransfer("abc123", Document(1), kNow, kKeptSince),
              srv::SaveOutcome::Stored);
    EXPECT_EQ(store->LoadTransfer("abc123", kKeptSince), Document(1));
    ASSERT_EQ(store->SaveTransfer("abc124", Document(2), kNow - 7200, kKeptSince),
              srv::SaveOutcome::Stored);
    EXPECT_EQ(store->LoadTransfer("abc124", kKeptSince - 7200), Document(2));
    EXPECT_EQ(store->PurgeTransfers(kKeptSince), 1);
    EXPECT_FALSE(store->LoadTransfer("abc124", kKeptSince - 7200));
    EXPECT_TRUE(store->DeleteTransfer("abc123"));
    EXPECT_FALSE(store->LoadTransfer("abc123", kKeptSince));
}

TEST_F(SqliteStoreTest, WritesOfAnotherProcessShowSoonAfter) {
    auto server = srv::OpenSqliteStore(Path(), 4);
    auto other = srv::OpenSqliteStore(Path(), 1);  // the operator's tool on the same file
    EXPECT_FALSE(server->LoadTransfer("abc123", kKeptSince));
    ASSERT_EQ(other->SaveTransfer("abc123", Document(1), kNow, kKeptSince),
              srv::SaveOutcome::Stored);
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return server->LoadTransfer("abc123", kKeptSince).has_value(); }, 5));
    ASSERT_TRUE(other->DeleteTransfer("abc123"));
    EXPECT_TRUE(
        testsupport::WaitUntil([&] { return !server->LoadTransfer("abc123", kKeptSince); }, 5));
}

TEST_F(SqliteStoreTest, AnIdleServerHoldsNoSnapshotBack) {
    auto server = srv::OpenSqliteStore(Path(), 4);
    ASSERT_EQ(server->SaveTransfer("abc123", Document(1), kNow, kKeptSince),
              srv::SaveOutcome::Stored);
    ASSERT_TRUE(server->LoadTransfer("abc123", kKeptSince));

    // The load's snapshot reads the log; a truncating checkpoint waits for
    // every such reader to finish, so it succeeds once the snapshot is let go.
    sqlite3* tool = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &tool), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(tool, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto truncated = [&] {
        int logged = -1;
        int copied = -1;
        const int rc =
            sqlite3_wal_checkpoint_v2(tool, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
        return rc == SQLITE_OK && logged == 0;
    };
    EXPECT_TRUE(testsupport::WaitUntil(truncated, 5));
    sqlite3_close(tool);
}

TEST_F(SqliteStoreTest, TheLogStaysShortWhileLoadsAndSavesRunTogether) {
    auto store = srv::OpenSqliteStore(Path(), 8);
    std::atomic<bool> saving{true};
    std::atomic<int> saved{0};
    std::vector<std::thread> loaders;
    for (int t = 0; t < 2; ++t) {
        loaders.emplace_back([&, t] {
            while (saving) {
                store->LoadTransfer("id" + std::to_string(1000 + (saved + t) % 4000), kKeptSince);
            }
        });
    }
    // A save storm from several clients at once, as group commit sees it.
    std::vector<std::thread> savers;
    for (int t = 0; t < 8; ++t) {
        savers.emplace_back([&, t] {
            for (int n = t; n < 4000; n += 8) {
                store->SaveTransfer("id" + std::to_string(1000 + n), Document(n), kNow, kKeptSince);
                ++saved;
            }
        });
    }
    for (auto& s : savers) {
        s.join();
    }
    saving = false;
    for (auto& l : loaders) {
        l.join();
    }
    EXPECT_EQ(saved, 4000);
    // 4,000 documents take some 10,000 pages of log; checkpoints that loads
    // hold back would let the log grow to all of them. Copied in time, it
    // wraps around after about a thousand.
    const auto logBytes = std::filesystem::file_size(Path() + "-wal");
    EXPECT_LT(logBytes, 4000u * 4096u) << "the log grew to " << logBytes / 4096 << " pages";
    EXPECT_EQ(store->LoadTransfer("id4999", kKeptSince), Document(3999));
}

}  // namespace
