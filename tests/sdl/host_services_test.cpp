// Both hosts bring the same platform services, made in one place: whatever
// the game reaches on one host it reaches on the other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/scene.h"
#include "platform/headless/headless_host.h"
#include "platform/sdl/sdl_host.h"
#include "platform/services/analytics.h"
#include "platform/services/clipboard.h"
#include "platform/services/external_apps.h"
#include "platform/services/game_services.h"
#include "platform/services/share_sheet.h"
#include "platform/system/files.h"
#include "platform/system/http.h"
#include "sdl/xvfb_display.h"

// SDL leaves libdbus's connection buffers allocated at exit, and libdbus is
// built without frame pointers, so LeakSanitizer can neither free nor match
// them: this program checks no leaks (the headless tests elsewhere do).
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace {

namespace fs = std::filesystem;

class HostServices : public ::testing::TestWithParam<std::string> {
  protected:
    static void SetUpTestSuite() { tarnhill_test::SuiteDisplay::Start(); }
    static void TearDownTestSuite() { tarnhill_test::SuiteDisplay::Stop(); }
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tarnhill_host_services_" + GetParam() + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        engine::Files::SetDataDir(dir_);
        if (GetParam() == "desktop") {
            ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running()) << "Xvfb could not be started";
            host_ = std::make_unique<engine::SdlHost>();
        } else {
            host_ = std::make_unique<engine::HeadlessHost>();
        }
    }
    void TearDown() override {
        host_.reset();
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::unique_ptr<engine::Host> host_;
};

TEST_P(HostServices, EveryServiceIsThereWhileTheHostIsOpenAndGoesWithIt) {
    ASSERT_TRUE(host_->Open(engine::HostOptions{}));
    EXPECT_EQ(host_->Kind(), GetParam());
    EXPECT_NE(engine::HttpClient::Instance(), nullptr);
    EXPECT_TRUE(engine::GameServices::HasActive());
    EXPECT_TRUE(engine::Analytics::HasActive());
    EXPECT_TRUE(engine::ShareSheet::HasActive());
    EXPECT_TRUE(engine::Clipboard::HasActive());
    EXPECT_TRUE(engine::SystemBrowser::HasActive());
    EXPECT_TRUE(engine::MailComposer::HasActive());

    // The clipboard is the host's own and works.
    EXPECT_TRUE(engine::Clipboard::Active().SetText("climb 12 steps"));
    EXPECT_EQ(engine::Clipboard::Active().GetText(), "climb 12 steps");

    // The frame loop runs and pumps the services.
    EXPECT_EQ(host_->Run(3), 3);

    host_.reset();
    EXPECT_EQ(engine::HttpClient::Instance(), nullptr);
    EXPECT_FALSE(engine::GameServices::HasActive());
    EXPECT_FALSE(engine::Clipboard::HasActive());
    EXPECT_FALSE(engine::SystemBrowser::HasActive());
}

TEST_P(HostServices, QuitEndsTheRun) {
    ASSERT_TRUE(host_->Open(engine::HostOptions{}));
    EXPECT_TRUE(host_->RunFrame());
    host_->Quit();
    EXPECT_TRUE(host_->QuitRequested());
    EXPECT_FALSE(host_->RunFrame());
    EXPECT_EQ(host_->Run(5), 0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostServices, ::testing::Values("headless", "desktop"),
                         [](const auto& param) { return param.param; });

// What the browser and the mail composer were asked to open is recorded; only
// web addresses go to the browser, and a mail's texts are encoded into its
// address so that nothing in them can become another header or argument.
TEST(ExternalApps, RecordsWhatItOpensAndRefusesWhatItMustNot) {
    const fs::path log =
        fs::temp_directory_path() / ("tarnhill_opened_" + std::to_string(::getpid()) + ".jsonl");
    fs::remove(log);
    engine::DesktopSystemBrowser browser(log, false);
    engine::DesktopMailComposer mail(log, false);
    EXPECT_TRUE(browser.Open("https://example.test/help?lang=en"));
    for (const char* bad :
         {"file:///etc/passwd", "javascript:alert(1)", "--help", "https://example.test/\nsecond"}) {
        EXPECT_FALSE(browser.Open(bad)) << bad;
    }
    EXPECT_TRUE(mail.Compose("support@example.test", "Tarnhill & me", "Line 1\nLine 2"));
    EXPECT_FALSE(mail.Compose("support@example.test\nBcc: x@y", "s", "b"));
    EXPECT_FALSE(mail.Compose("not an address", "s", "b"));

    std::ifstream in(log);
    std::string line;
    std::vector<nlohmann::json> opened;
    while (std::getline(in, line)) {
        opened.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0]["kind"], "browser");
    EXPECT_EQ(opened[0]["url"], "https://example.test/help?lang=en");
    EXPECT_EQ(opened[1]["kind"], "mail");
    EXPECT_EQ(opened[1]["url"],
              "mailto:support@example.test?subject=Tarnhill%20%26%20me&body=Line%201%0ALine%202");
    fs::remove(log);
}

}  // namespace
