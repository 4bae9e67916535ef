// The settings store on a real SQLite file in a scratch folder.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/log.h"
#include "platform/system/settings.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder. Settings is used through static calls and so outlives a test,
// which is why the destructor closes it before the folder and the files in it are removed.
class SettingsTest : public ::testing::Test {
  protected:
    SettingsTest() {
        // Process id and test name together keep tests that run at the same time in different
        // processes out of each other's folder.
        dir_ = fs::temp_directory_path() /
               ("tarnhill-settings-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run that ended early may have left under the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / "settings.db";
    }
    ~SettingsTest() override {
        Settings::Close();
        fs::remove_all(dir_);
    }
    int CountAside() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            // The comparison adds 1 for each file name that contains the marker and 0 for the
            // others.
            n += entry.path().filename().string().find(".corrupt-") != std::string::npos;
        }
        return n;
    }
    fs::path dir_;
    fs::path path_;
};

TEST_F(SettingsTest, TypedValuesSurviveReopen) {
    ASSERT_TRUE(Settings::Open(path_));
    Settings::SetString("setLanguage", "Japanese");
    // A stored empty string must stay distinct from a missing key: below, HasKey is true and the
    // default "x" is not used.
    Settings::SetString("empty", "");
    Settings::SetString("utf8", "\xE3\x81\x82\xE3\x81\x84");
    Settings::SetInt("recStoneCnt", 12345);
    Settings::SetInt("negative", -7);
    Settings::SetFloat("volume", 0.1f);
    Settings::SetInt("changes", 1);
    // The second write replaces both value and type, so a later GetInt on this key falls back to
    // its default.
    Settings::SetString("changes", "now a string");

    // The first pass reads within the writing session. Its last two lines close and reopen the
    // store, so the second pass can only see what reached the file.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "same session" : "after reopen");
        EXPECT_EQ(Settings::GetString("setLanguage"), "Japanese");
        EXPECT_TRUE(Settings::HasKey("empty"));
        EXPECT_EQ(Settings::GetString("empty", "x"), "");
        EXPECT_EQ(Settings::GetString("utf8"), "\xE3\x81\x82\xE3\x81\x84");
        EXPECT_EQ(Settings::GetInt("recStoneCnt"), 12345);
        EXPECT_EQ(Settings::GetInt("negative"), -7);
        // Compared exactly: the float must come back with the same bits, not just close.
        EXPECT_EQ(Settings::GetFloat("volume"), 0.1f);
        EXPECT_EQ(Settings::GetString("changes"), "now a string");
        // A key read under another type, or a missing key, gives the default.
        EXPECT_EQ(Settings::GetInt("changes", 5), 5);
        EXPECT_EQ(Settings::GetFloat("recStoneCnt", 2.5f), 2.5f);
        EXPECT_EQ(Settings::GetString("missing", "dflt"), "dflt");
        EXPECT_FALSE(Settings::HasKey("missing"));
        Settings::Close();
        ASSERT_TRUE(Settings::Open(path_));
    }
}

TEST_F(SettingsTest, DeleteKeyAndDeleteAllPersist) {
    ASSERT_TRUE(Settings::Open(path_));
    Settings::SetInt("a", 1);
    Settings::SetInt("b", 2);
    Settings::DeleteKey("a");
    Settings::DeleteKey("never-there");
    EXPECT_FALSE(Settings::HasKey("a"));
    // Closing and opening again shows that the deletion is in the file and not only in the
    // session's view.
    Settings::Close();
    ASSERT_TRUE(Settings::Open(path_));
    EXPECT_FALSE(Settings::HasKey("a"));
    EXPECT_EQ(Settings::GetInt("b"), 2);
    Settings::DeleteAll();
    Settings::Close();
    ASSERT_TRUE(Settings::Open(path_));
    EXPECT_FALSE(Settings::HasKey("b"));
    EXPECT_EQ(Settings::DumpJson(), "{}");
}

TEST_F(SettingsTest, DumpJsonGivesEveryEntryWithItsType) {
    ASSERT_TRUE(Settings::Open(path_));
    Settings::SetString("setCharaBody", "3");
    Settings::SetInt("recStageStep", 42);
    Settings::SetFloat("ratio", 0.1f);
    Settings::SetFloat("whole", 2.0f);
    const nlohmann::json dump = nlohmann::json::parse(Settings::DumpJson());
    EXPECT_EQ(dump.size(), 4u);
    EXPECT_TRUE(dump["setCharaBody"].is_string());
    EXPECT_EQ(dump["setCharaBody"], "3");
    EXPECT_TRUE(dump["recStageStep"].is_number_integer());
    EXPECT_EQ(dump["recStageStep"], 42);
    EXPECT_TRUE(dump["ratio"].is_number_float());
    // The float 0.1f widened to double is about 0.1000000015, which would not equal 0.1. The dump
    // therefore has to write the short decimal form of the float.
    EXPECT_EQ(dump["ratio"].get<double>(), 0.1);
    // A whole number must keep a float notation such as 2.0 in the text, or the parser would read
    // it as an integer.
    EXPECT_TRUE(dump["whole"].is_number_float());
    // Checks the raw text, including the space after the colon. The comma requires another entry
    // to follow this one.
    EXPECT_NE(Settings::DumpJson().find("\"ratio\": 0.1,"), std::string::npos);
}

TEST_F(SettingsTest, WriteSurvivesKillOfTheWritingProcess) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The store is not open yet at this point. The child opens its own connection and the parent
    // opens one only after the child is gone, so no SQLite connection crosses the fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        Settings::Open(path_);
        Settings::SetInt("recStoneCnt", 777);
        Settings::SetString("setStageOpen", "1,2,3");
        Settings::SetFloat("f", 1.25f);
        // Sent only after the three writes have returned, so the kill cannot arrive before them.
        const char byte = 'k';
        (void)!write(ready[1], &byte, 1);
        for (;;) {
            pause();  // no Save(), no Close(): only the kill ends this process
        }
    }
    // The parent must drop its copy of the write end: if the child died early, the read below
    // would otherwise block for ever instead of returning 0.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that it no longer holds the database when the
    // parent opens it.
    waitpid(child, &status, 0);
    // Confirms that a signal ended the child; a normal exit could have run cleanup code and would
    // prove nothing about the writes.
    ASSERT_TRUE(WIFSIGNALED(status));

    ASSERT_TRUE(Settings::Open(path_));
    EXPECT_EQ(Settings::GetInt("recStoneCnt"), 777);
    EXPECT_EQ(Settings::GetString("setStageOpen"), "1,2,3");
    EXPECT_EQ(Settings::GetFloat("f"), 1.25f);
}

TEST_F(SettingsTest, SaveFoldsTheLogIntoTheFile) {
    ASSERT_TRUE(Settings::Open(path_));
    Settings::SetInt("k", 9);
    Settings::Save();
    // After a full checkpoint the main file alone holds the entry.
    const fs::path copy = dir_ / "copy.db";
    // Copies the main file alone while the store is still open. An entry that was only in the log
    // beside it would be missing from the copy.
    fs::copy_file(path_, copy);
    Settings::Close();
    ASSERT_TRUE(Settings::Open(copy));
    EXPECT_EQ(Settings::GetInt("k"), 9);
}

TEST_F(SettingsTest, CorruptFileIsMovedAsideAndAFreshStoreBegins) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*damage)(const fs::path&);
    };
    const Case cases[] = {
        {"not a database",
         [](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(4096, 'x'); }},
        {"damaged pages",
         [](const fs::path& p) {
             // A real store whose pages after the header are overwritten.
             Settings::Open(p);
             // The values alone take 300 * 100 = 30,000 bytes, so the range overwritten below,
             // 4096 to 12,288, lies inside the file.
             for (int i = 0; i < 300; ++i) {
                 Settings::SetString("key" + std::to_string(i), std::string(100, 'v'));
             }
             // Moves the entries into the main file before it is damaged, so the damage hits the
             // stored data itself.
             Settings::Save();
             Settings::Close();
             // Opening for both reading and writing keeps the existing content; opening for output
             // alone would empty the file.
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             // Leaves the first 4096 bytes alone, so the file still begins like a SQLite database
             // and the damage lies further in.
             f.seekp(4096);
             const std::string junk(8192, '\x5a');
             f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         }},
        {"a database that is not a store",
         [](const fs::path& p) {
             // Sound as SQLite, but its table is someone else's: left in place,
             // no session could ever keep a setting.
             sqlite3* db = nullptr;
             sqlite3_open(p.string().c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE entries (name TEXT, data BLOB)", nullptr, nullptr,
                          nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so the count of one file moved aside belongs to
        // this case alone.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.damage(path_);
        LogCapture log;
        // Recovery counts as success: Open returns true with an empty store in place of the
        // damaged file.
        EXPECT_TRUE(Settings::Open(path_));
        EXPECT_TRUE(log.Contains("moved aside")) << c.name;
        EXPECT_EQ(CountAside(), 1);
        // The damaged-pages case did write key1, so finding it here would mean that old data was
        // carried over.
        EXPECT_FALSE(Settings::HasKey("key1"));
        Settings::SetInt("fresh", 1);
        Settings::Close();
        // A second open shows that the new store is a working file and not just a fallback in
        // memory.
        ASSERT_TRUE(Settings::Open(path_));
        EXPECT_EQ(Settings::GetInt("fresh"), 1);
        Settings::Close();
    }
}

TEST_F(SettingsTest, UnusableFolderFallsBackToMemoryWithoutCrashing) {
    // A path whose parent is a file: nothing can be created there.
    std::ofstream(dir_ / "blocker") << "x";
    LogCapture log;
    // False tells the caller that nothing will be kept, yet the setters and getters below go on
    // working for the session.
    EXPECT_FALSE(Settings::Open(dir_ / "blocker" / "settings.db"));
    EXPECT_TRUE(log.Contains("in memory"));
    Settings::SetInt("still", 3);
    EXPECT_EQ(Settings::GetInt("still"), 3);
}

}  // namespace
}  // namespace engine
