// Data folders, deletion and atomic writes; the random generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "platform/system/log.h"
#include "platform/system/random.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Exercises the file helpers on real folders under the system's temporary directory, the search
// for the asset folder, and the random generator. Files and Random keep process-wide state, so the
// data folder is set before any path is asked for, and the generator is seeded before its draws
// are compared. Several tests also steer the code through environment variables.
TEST(FilesTest, FoldersLiveUnderTheDataDirAndDeletionToleratesAbsence) {
    const fs::path dir = fs::temp_directory_path() / ("tarnhill-files-" + std::to_string(getpid()));
    // Starts from nothing, so the directory checks below prove that the Files calls created both
    // folders.
    fs::remove_all(dir);
    Files::SetDataDir(dir);
    EXPECT_EQ(Files::DataDir(), dir);
    EXPECT_EQ(Files::PersistentDataPath(), dir / "persistent");
    EXPECT_EQ(Files::TemporaryCachePath(), dir / "temp");
    EXPECT_TRUE(fs::is_directory(dir / "persistent"));
    EXPECT_TRUE(fs::is_directory(dir / "temp"));

    const fs::path shot = Files::PersistentDataPath() / "screenshotR.png";
    ASSERT_TRUE(Files::WriteFileAtomic(shot, "png"));
    std::string read;
    ASSERT_TRUE(Files::ReadFile(shot, read));
    EXPECT_EQ(read, "png");
    // The temporary file beside the target must be gone once the write has succeeded.
    EXPECT_FALSE(fs::exists(shot.string() + ".tmp"));

    // Capturing starts just before the deletions, so the empty log speaks for them alone: deleting
    // an absent file succeeds silently.
    LogCapture log;
    EXPECT_TRUE(Files::DeleteFile(shot));
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_TRUE(Files::DeleteFile(shot));  // already gone: not an error
    EXPECT_TRUE(log.Lines().empty());
    fs::remove_all(dir);
}

TEST(FilesTest, DefaultDataDirFollowsTheUsersDataFolder) {
    setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(Files::DefaultDataDir(), fs::path("/tmp/xdg-data/tarnhill"));
    // With XDG_DATA_HOME unset, the path falls back to .local/share under HOME.
    unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string saved = home != nullptr ? home : "";
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(Files::DefaultDataDir(), fs::path("/home/player/.local/share/tarnhill"));
    setenv("HOME", saved.c_str(), 1);
}

// A build tree and an installed copy side by side, each with its program and
// the assets it should find; TARNHILL_ASSETS_DIR is cleared for the duration.
class LocateAssetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* env = std::getenv("TARNHILL_ASSETS_DIR")) {
            // The value is copied before unsetenv, which may invalidate the pointer.
            saved_ = env;
        }
        unsetenv("TARNHILL_ASSETS_DIR");
        fs::remove_all(root_);
    }
    void TearDown() override {
        if (saved_) {
            setenv("TARNHILL_ASSETS_DIR", saved_->c_str(), 1);
        }
        fs::remove_all(root_);
    }
    // Makes `dir` look like an asset folder (or only like a folder of that name).
    void MakeAssets(const fs::path& dir, bool withConfig = true) {
        // The config folder is made in both cases, so default.json alone tells a real asset folder
        // from a lookalike.
        fs::create_directories(dir / "config");
        if (withConfig) {
            std::ofstream(dir / "config" / "default.json") << "{}";
        }
    }
    const fs::path root_ =
        fs::temp_directory_path() / ("tarnhill-locate-" + std::to_string(getpid()));
    // Empty means the variable was not set, which differs from being set to an empty string.
    std::optional<std::string> saved_;
};

TEST_F(LocateAssetsTest, FindsTheBuildTreeThenTheInstalledShareFolder) {
    MakeAssets(root_ / "build" / "assets");
    MakeAssets(root_ / "prefix" / "share" / "tarnhill");
    // An "assets" folder that is not ours, two levels above an installed program.
    MakeAssets(root_ / "opt" / "assets", false);
    // The search must pass over opt/assets, which lacks default.json, and settle on this folder.
    MakeAssets(root_ / "opt" / "game" / "share" / "tarnhill");
    struct Case {
        fs::path program;
        fs::path expected;
    };
    // The program files are not created; only their paths matter. From build/src/app, two levels
    // up leads to build/assets; from prefix/bin, one level up leads to prefix/share/tarnhill. An
    // empty path means nothing was found.
    const Case cases[] = {
        {root_ / "build" / "src" / "app" / "tarnhill", root_ / "build" / "assets"},
        {root_ / "build" / "tools" / "charts" / "tarnhill-charts", root_ / "build" / "assets"},
        {root_ / "prefix" / "bin" / "tarnhill", root_ / "prefix" / "share" / "tarnhill"},
        {root_ / "opt" / "game" / "bin" / "tarnhill",
         root_ / "opt" / "game" / "share" / "tarnhill"},
        {root_ / "elsewhere" / "bin" / "tarnhill", fs::path()},
        {fs::path("bin") / "tarnhill", fs::path()},  // no real location: no guess
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Files::LocateAssets(c.program), c.expected) << c.program;
    }
}

TEST_F(LocateAssetsTest, TheEnvironmentVariableWins) {
    MakeAssets(root_ / "build" / "assets");
    setenv("TARNHILL_ASSETS_DIR", (root_ / "mine").c_str(), 1);
    // The folder "mine" is not created, so the variable's value is returned without checking that
    // it exists, even though a valid build tree is present.
    EXPECT_EQ(Files::LocateAssets(root_ / "build" / "src" / "app" / "tarnhill"), root_ / "mine");
    // An empty variable counts as unset.
    setenv("TARNHILL_ASSETS_DIR", "", 1);
    EXPECT_EQ(Files::LocateAssets(root_ / "build" / "src" / "app" / "tarnhill"),
              root_ / "build" / "assets");
}

TEST(RandomTest, RangeIsHalfOpenUniformAndReplaysFromASeed) {
    // The fixed seed gives the same draws on each run, so the tolerance below cannot fail by
    // chance now and then.
    Random::Seed(1234);
    std::map<int, int> counts;
    std::vector<int> first;
    for (int i = 0; i < 60000; ++i) {
        // The upper bound is excluded, leaving the six values -2 to 3, with 60000 / 6 = 10000
        // draws expected for each.
        const int v = Random::Range(-2, 4);
        ASSERT_GE(v, -2);
        ASSERT_LT(v, 4);
        ++counts[v];
        if (i < 20) {
            first.push_back(v);
        }
    }
    // A value that was not drawn has no entry in the map, so the loop below would miss it; the
    // size check catches that.
    EXPECT_EQ(counts.size(), 6u);
    for (const auto& [value, n] : counts) {
        // The standard deviation is about 91, the square root of 60000 * 1/6 * 5/6, so 500 allows
        // more than five of them.
        EXPECT_NEAR(n, 10000, 500) << value;
    }
    Random::Seed(1234);
    for (int v : first) {
        EXPECT_EQ(Random::Range(-2, 4), v);
    }
    // An empty or reversed range returns the lower bound.
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(5, 1), 5);
    // The width of this range, 4294967295, does not fit in an int, so computing it as one would
    // overflow.
    const int wide =
        Random::Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    EXPECT_LT(wide, std::numeric_limits<int>::max());
    const float f = Random::Value();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
}

}  // namespace
}  // namespace engine
