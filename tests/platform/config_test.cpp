// Configuration layering: shipped defaults, the user's file, the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/system/config.h"
#include "platform/system/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Writes small JSON files into a temporary folder, passes their paths to Config::Load, and reads
// back the merged values and the name of the layer each came from. The settings are reached
// through static calls, so they are state shared by the whole process rather than held by the
// fixture. Every test therefore loads before it reads, and the fixture clears the settings and
// removes the folder afterwards. Failed loads are checked by their return value, by the log and by
// which values remain readable.
class ConfigTest : public ::testing::Test {
  protected:
    ConfigTest() {
        // The process id keeps test programs running at the same time out of each other's folder.
        // Tests within one process share the name, which is why the destructor has to remove the
        // folder.
        dir_ = fs::temp_directory_path() / ("tarnhill-config-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    ~ConfigTest() override {
        // Without this the values loaded by one test would still be readable in the next.
        Config::Clear();
        fs::remove_all(dir_);
    }
    fs::path Write(const char* name, const std::string& text) {
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the path reaches Config::Load. Writing the same name again replaces the earlier content.
        std::ofstream(dir_ / name) << text;
        return dir_ / name;
    }
    fs::path dir_;
};

TEST_F(ConfigTest, LaterSourcesWin) {
    // Each key ends up at a different layer: the environment replaces LauncherURL and the secret,
    // the user's file replaces plurl, and Count and Flag keep their defaults.
    const fs::path defaults = Write("default.json", R"({
        "LauncherURL": "http://127.0.0.1:8080/",
        "plurl": "http://127.0.0.1:8081/",
        "PlumoSecrets": {"AppSecret": ""},
        "Count": 3, "Flag": true
    })");
    const fs::path user = Write("config.json", R"({"plurl": "https://points.example/"})");
    // A variable's name is the prefix followed by the key in capitals, with the dot of a nested
    // key turned into an underscore: PlumoSecrets.AppSecret is read from
    // TARNHILL_PLUMOSECRETS_APPSECRET.
    setenv("TARNHILL_PLUMOSECRETS_APPSECRET", "s3cret", 1);
    setenv("TARNHILL_LAUNCHERURL", "http://10.0.0.2:8080/", 1);
    ASSERT_TRUE(Config::Load(defaults, user));
    // The variables are gone before the first read, so the checks below hold only if Load took
    // their values over rather than looking them up later.
    unsetenv("TARNHILL_PLUMOSECRETS_APPSECRET");
    unsetenv("TARNHILL_LAUNCHERURL");

    EXPECT_EQ(Config::GetString("LauncherURL"), "http://10.0.0.2:8080/");
    EXPECT_EQ(Config::SourceOf("LauncherURL"), "environment");
    EXPECT_EQ(Config::GetString("plurl"), "https://points.example/");
    EXPECT_EQ(Config::SourceOf("plurl"), "user");
    EXPECT_EQ(Config::GetString("PlumoSecrets.AppSecret"), "s3cret");
    EXPECT_EQ(Config::GetInt("Count"), 3);
    EXPECT_TRUE(Config::GetBool("Flag"));
    EXPECT_EQ(Config::GetString("Absent", "fallback"), "fallback");

    // The description may say that a secret is set and which layer set it, but must not contain
    // its value.
    const std::string description = Config::Describe();
    EXPECT_EQ(description.find("s3cret"), std::string::npos);
    EXPECT_NE(description.find("PlumoSecrets.AppSecret = <set> (environment)"), std::string::npos);
}

TEST_F(ConfigTest, BadFilesAreReportedAndTheRestStays) {
    LogCapture log;
    const fs::path defaults = Write("default.json", R"({"LauncherURL": "http://127.0.0.1:8080/"})");
    // A false result does not mean that nothing was loaded: the defaults are still applied, as the
    // next check shows.
    EXPECT_FALSE(Config::Load(defaults, Write("config.json", "{ not json")));
    EXPECT_EQ(Config::GetString("LauncherURL"), "http://127.0.0.1:8080/");
    EXPECT_TRUE(log.Contains("not a JSON object"));
    EXPECT_TRUE(Config::Load(defaults, dir_ / "absent.json"));  // the user file is optional
    // Unlike the user's file, the defaults are required, so their absence makes Load fail.
    EXPECT_FALSE(Config::Load(dir_ / "missing-default.json", {}));
}

// Reading the values walks the document recursively; a user file nested thousands
// deep used to overflow the stack at start-up. It is refused and named, and the
// defaults stay in force.
TEST_F(ConfigTest, DeeplyNestedFileIsRefusedAndNamed) {
    const fs::path defaults = Write("default.json", R"({"LauncherURL": "http://127.0.0.1:8080/"})");
    // Objects and arrays are tried separately, since a depth limit could cover one and miss the
    // other.
    for (const std::string open : {"{\"a\":", "["}) {
        std::string nested = "{\"Deep\": ";
        for (int i = 0; i < 100000; ++i) nested += open;
        nested += "1";
        // One closing character per opener keeps the text well-formed JSON, 100001 levels deep
        // counting the outer object, so it can only be refused for its depth.
        nested += std::string(100000, open == "[" ? ']' : '}');
        nested += "}";
        // A new capture for each pass keeps the message from the object pass from satisfying the
        // check in the array pass.
        LogCapture log;
        EXPECT_FALSE(Config::Load(defaults, Write("config.json", nested)));
        EXPECT_TRUE(
            log.Contains((dir_ / "config.json").string() + " nests objects or arrays deeper than"))
            << open;
        EXPECT_EQ(Config::GetString("LauncherURL"), "http://127.0.0.1:8080/");
        // Deep sits at the top level of the refused file, so its absence shows that not even the
        // shallow part was merged.
        EXPECT_FALSE(Config::Has("Deep"));
    }
}

TEST_F(ConfigTest, ShippedDefaultsHoldEveryValueTheGameReads) {
    const char* source = std::getenv("TARNHILL_SOURCE_DIR");
    // Stops here when the variable is unset, because building a path from a null pointer is
    // undefined.
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(Config::Load(fs::path(source) / "assets" / "config" / "default.json", {}));
    // A dot steps into a nested object, so FullAd.Android.AppId is three levels down. The key is
    // printed on failure to show which one is absent.
    for (const char* key : {"LauncherURL",
                            "MakerSiteURL",
                            "StorePageURL",
                            "SocialPageURL",
                            "plurl",
                            "PlumoSecrets.AppSecret",
                            "PlumoSecrets.MissionSecret1",
                            "PlumoSecrets.MissionSecret2",
                            "SignInHost",
                            "UserAgentMarker",
                            "StorePassword",
                            "StoreSalt",
                            "SupportMailAddress",
                            "PartnerPageURL",
                            "ShortLink",
                            "AnalyticsProfileId",
                            "Leaderboard.TotalSteps",
                            "Leaderboard.TotalTurns",
                            "FullAd.Android.AppId",
                            "BasicAd.IPhone.BannerLocationId",
                            "VideoAd.Android.PlacementId"}) {
        EXPECT_TRUE(Config::Has(key)) << key;
    }
    EXPECT_EQ(Config::GetString("LauncherURL"), "http://127.0.0.1:8080/");
    // The point-client store key and salt are 20 letters and digits.
    for (const char* key : {"StorePassword", "StoreSalt"}) {
        const std::string v = Config::GetString(key);
        EXPECT_EQ(v.size(), 20u) << key;
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](char c) { return std::isalnum(c); }));
    }
}

}  // namespace
}  // namespace engine
