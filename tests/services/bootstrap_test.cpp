// The common manager's start-up, the leaderboards and the desktop's platform
// layers, on the headless host with a throwaway data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "data/stored_keys.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/services/analytics.h"
#include "platform/services/clipboard.h"
#include "platform/services/game_services.h"
#include "platform/services/share_sheet.h"
#include "platform/system/application.h"
#include "platform/system/back_key.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"
#include "services/RankingMng.h"

namespace {

using engine::Settings;

std::string K(std::string_view key) {
    return std::string(key);
}

class BootstrapFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnhill_services_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine::Files::SetDataDir(dir_);
        ASSERT_TRUE(Settings::Open(dir_ / "settings.db"));
        engine::Device::ResetOverrides();
        engine::Application::ResetQuit();
        engine::Config::Set("Leaderboard.TotalSteps", "board.steps");
        engine::Config::Set("Leaderboard.TotalTurns", "board.turns");
        engine::Config::Set("AnalyticsProfileId", "UA-test");
        auto services = std::make_unique<engine::LocalGameServices>(dir_ / "leaderboards.json");
        services_ = services.get();
        engine::GameServices::SetActive(std::move(services));
        engine::Analytics::SetActive(
            std::make_unique<engine::LocalAnalytics>(dir_ / "analytics.jsonl", ""));
    }

    void TearDown() override {
        host_.reset();
        engine::GameServices::SetActive(nullptr);
        engine::Analytics::SetActive(nullptr);
        Settings::Close();
        engine::Device::ResetOverrides();
        engine::Application::ResetQuit();
        std::filesystem::remove_all(dir_);
    }

    // Builds the managers' object and runs the first frame (Start).
    void Boot() {
        host_ = std::make_unique<engine::HeadlessHost>();
        engine::Object* managers = engine::Object::Create("Managers");
        managers->AddComponent<CmnMng>();
        host_->Step(2);
    }

    std::filesystem::path dir_;
    std::unique_ptr<engine::HeadlessHost> host_;
    engine::LocalGameServices* services_ = nullptr;
};

TEST_F(BootstrapFixture, FirstLaunchOnAJapaneseDevice) {
    ASSERT_TRUE(engine::Device::ApplyOverride("language", "Japanese"));
    engine::LogCapture log;
    Boot();

    EXPECT_EQ(Settings::GetString(K(Key::setLanguage)), "Japanese");
    EXPECT_EQ(CmnMng::Lang, "Japanese");
    EXPECT_EQ(Settings::GetString(K(Key::setMusicFlag)), "True");
    EXPECT_EQ(Settings::GetString(K(Key::setSoundFlag)), "True");
    EXPECT_TRUE(CmnMng::MusicFlag);
    EXPECT_TRUE(CmnMng::SoundFlag);
    EXPECT_EQ(CmnMng::UUID.size(), 10u);
    EXPECT_EQ(Settings::GetString(K(Key::setUUIDmock)), CmnMng::UUID);

    // The ID was flushed: a second connection to the file sees it.
    Settings::Close();
    ASSERT_TRUE(Settings::Open(dir_ / "settings.db"));
    EXPECT_EQ(Settings::GetString(K(Key::setUUIDmock)), CmnMng::UUID);

    EXPECT_TRUE(log.Contains("Start GameCenter Auth"));
    EXPECT_TRUE(log.Contains("result: Success"));
    EXPECT_TRUE(log.Contains("login: True"));
    EXPECT_TRUE(log.Contains("Authenticated, checking achievements"));
    EXPECT_TRUE(services_->Config().enableSavedGames);
    EXPECT_TRUE(services_->Config().requestIdToken);
    EXPECT_FALSE(services_->Config().forceRefreshServerAuthCode);
}

TEST_F(BootstrapFixture, SecondStartKeepsIdAndChoicesButResetsTheSwitches) {
    Settings::SetString(K(Key::setUUIDmock), "abcdefghij");
    Settings::SetString(K(Key::setRecFlag), "True");
    Settings::SetString(K(Key::setFaceFlag), "True");
    Settings::SetString(K(Key::setMusicFlag), "False");
    Settings::SetString(K(Key::setLanguage), "English");
    ASSERT_TRUE(engine::Device::ApplyOverride("language", "Japanese"));
    Boot();

    EXPECT_EQ(CmnMng::UUID, "abcdefghij");
    EXPECT_EQ(Settings::GetString(K(Key::setRecFlag)), "False");
    EXPECT_EQ(Settings::GetString(K(Key::setFaceFlag)), "False");
    EXPECT_FALSE(CmnMng::RecFlag);
    EXPECT_FALSE(CmnMng::FaceFlag);
    EXPECT_FALSE(CmnMng::MusicFlag);
    EXPECT_EQ(CmnMng::Lang, "English");
}

TEST_F(BootstrapFixture, EnglishDeviceAndStartUpAnalytics) {
    ASSERT_TRUE(engine::Device::ApplyOverride("language", "French"));
    ASSERT_TRUE(engine::Device::ApplyOverride("platform", "android"));
    ASSERT_TRUE(engine::Device::ApplyOverride("app-version", "2.3.1"));
    Boot();
    EXPECT_EQ(CmnMng::Lang, "English");

    std::ifstream in(dir_ / "analytics.jsonl");
    std::string line;
    std::vector<nlohmann::json> hits;
    while (std::getline(in, line)) hits.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0]["type"], "session_start");
    EXPECT_EQ(hits[1]["type"], "screen_view");
    EXPECT_EQ(hits[1]["name"], "Tarnhill_And_2.3.1 | StartUp");
    EXPECT_EQ(hits[1]["app"], "Tarnhill_And_2.3.1");
    EXPECT_EQ(hits[1]["profile"], "UA-test");
    EXPECT_EQ(hits[2]["type"], "session_stop");
}

TEST_F(BootstrapFixture, AnalyticsNameFollowsThePlatform) {
    const struct {
        const char* platform;
        const char* name;
    } cases[] = {{"android", "Tarnhill_And_1.0"},
                 {"iphone", "Tarnhill_iOS_1.0"},
                 {"desktop", "Tarnhill_PC_1.0"}};
    ASSERT_TRUE(engine::Device::ApplyOverride("app-version", "1.0"));
    for (const auto& c : cases) {
        ASSERT_TRUE(engine::Device::ApplyOverride("platform", c.platform));
        EXPECT_EQ(CmnMng::AnalyticsAppName(), c.name) << c.platform;
    }
}

TEST_F(BootstrapFixture, BackKeyQuitsOnAndroidOnly) {
    ASSERT_TRUE(engine::Device::ApplyOverride("platform", "iphone"));
    Boot();
    engine::BackKey::Press();
    host_->Step(2);
    EXPECT_FALSE(engine::Application::QuitRequested());

    ASSERT_TRUE(engine::Device::ApplyOverride("platform", "android"));
    engine::BackKey::Press();
    host_->Step(2);
    EXPECT_TRUE(engine::Application::QuitRequested());
}

TEST_F(BootstrapFixture, QuitRemovesTheScreenshotsFromTheTemporaryFolder) {
    Boot();
    const auto temp = engine::Files::TemporaryCachePath();
    std::filesystem::create_directories(temp);
    std::ofstream(temp / "screenshotR.png") << "x";
    std::ofstream(temp / "screenshotS.png") << "x";
    std::ofstream(temp / "keep.png") << "x";
    // screenshotP.png is absent: removing it must not be an error.
    host_->Quit();
    EXPECT_FALSE(std::filesystem::exists(temp / "screenshotR.png"));
    EXPECT_FALSE(std::filesystem::exists(temp / "screenshotS.png"));
    EXPECT_TRUE(std::filesystem::exists(temp / "keep.png"));
}

TEST_F(BootstrapFixture, ReportScoreSendsBothTotalsAndLogsEachAnswer) {
    Boot();
    engine::LogCapture log;
    RankingMng::ReportScore(120, 15);
    EXPECT_TRUE(log.Contains("スコア 120 を次の Leaderboard に報告します。board.steps"));
    EXPECT_TRUE(log.Contains("スコア 15 を次の Leaderboard に報告します。board.turns"));
    // The answers come in a later frame, as a service's would.
    EXPECT_EQ(log.Count("スコア報告は成功しました"), 0);
    host_->Step(1);
    EXPECT_EQ(log.Count("スコア報告は成功しました"), 2);

    const auto boards = services_->Boards();
    EXPECT_EQ(boards.at("board.steps").last, 120);
    EXPECT_EQ(boards.at("board.turns").last, 15);

    // Kept in the data folder across a restart of the service.
    engine::LocalGameServices reopened(dir_ / "leaderboards.json");
    EXPECT_EQ(reopened.Boards().at("board.steps").best, 120);
}

TEST_F(BootstrapFixture, WithoutNetworkOnlyFailureLinesAreLogged) {
    ASSERT_TRUE(engine::Device::ApplyOverride("internet", "none"));
    engine::LogCapture log;
    Boot();
    RankingMng::ReportScore(7, 1);
    host_->Step(1);
    EXPECT_TRUE(log.Contains("result: NetworkError"));
    EXPECT_TRUE(log.Contains("login: False"));
    EXPECT_TRUE(log.Contains("Failed to authenticate"));
    EXPECT_EQ(log.Count("スコア報告は失敗しました"), 2);
    EXPECT_EQ(log.Count("スコア報告は成功しました"), 0);
    EXPECT_TRUE(services_->Boards().empty());
}

TEST_F(BootstrapFixture, ShareGoesToClipboardAndOutbox) {
    const auto image = dir_ / "screenshotR.png";
    std::ofstream(image) << "png";
    engine::Clipboard::SetActive(std::make_unique<engine::MemoryClipboard>());
    engine::DesktopShareSheet sheet(dir_ / "outbox");
    engine::LogCapture log;
    ASSERT_TRUE(sheet.Share("I climbed 120 steps", "http://example.test/app", image));

    EXPECT_EQ(engine::Clipboard::Active().GetText(), "I climbed 120 steps http://example.test/app");
    std::string text;
    ASSERT_TRUE(engine::Files::ReadFile(sheet.LastShare() / "share.json", text));
    const auto share = nlohmann::json::parse(text);
    EXPECT_EQ(share["text"], "I climbed 120 steps");
    EXPECT_EQ(share["link"], "http://example.test/app");
    EXPECT_EQ(share["image"], "screenshotR.png");
    EXPECT_TRUE(std::filesystem::exists(sheet.LastShare() / "screenshotR.png"));
    EXPECT_TRUE(log.Contains("Share: text copied to the clipboard; saved to"));
}

}  // namespace
