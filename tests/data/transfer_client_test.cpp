// DataMng's save and load against a stand-in for the maker's transfer script:
// the form fields as they go out, the results and log lines for each answer,
// and a load that writes only a valid document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/DataMng.h"
#include "data/transfer_document.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/system/config.h"
#include "platform/system/http.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "support/transfer_stand_in.h"

namespace {

using engine::Settings;
using tarnhill_test::TransferStandIn;

struct Ended {
    bool success = false;
    std::string text;
};

class Receiver : public engine::Component, public TransferReceiver {
  public:
    void SaveEndCtr(bool success, const std::string& error) override {
        saves.push_back({success, error});
    }
    void LoadEndCtr(bool success, const std::string& reason) override {
        loads.push_back({success, reason});
    }
    std::vector<Ended> saves;
    std::vector<Ended> loads;
};

class TransferClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnhill_transfer_client_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(Settings::Open(dir_ / "settings.db"));
        engine::Config::Set("LauncherURL", server_.Base());
        data_ = engine::Object::Create("Managers")->AddComponent<DataMng>();
        receiver_ = engine::Object::Create("Transfer")->AddComponent<Receiver>();
        host_.Step();
        // The property check of the first load goes to the stand-in too.
        WaitIdle();
    }
    void TearDown() override {
        engine::Config::Clear();
        Settings::Close();
        std::filesystem::remove_all(dir_);
    }

    // Runs frames until no request is in flight; the seconds it took.
    double WaitIdle(double limit = 15.0) {
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        do {
            host_.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (host_.Http()->ActiveCount() > 0 && elapsed() < limit);
        host_.Step();
        return elapsed();
    }

    std::filesystem::path dir_;
    TransferStandIn server_;
    engine::HeadlessHost host_{{.audio = false}};
    DataMng* data_ = nullptr;
    Receiver* receiver_ = nullptr;
};

TEST_F(TransferClientTest, ASavePostsTheThreeFieldsInOrderAndReadsTheAnswer) {
    Settings::SetInt("recStoneCnt", 42);
    const std::string document = TransferDocument::Build();
    struct Case {
        const char* what;
        int status;
        std::string body;
        Ended ended;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"stored", 200, "success", {true, ""}, "Success: success"},
        {"taken", 200, "overlap", {false, "overlap"}, "Success: overlap"},
        {"an HTTP error",
         500,
         "Error: server failure",
         {false, "HTTP/1.1 500 Internal Server Error"},
         "Failed: HTTP/1.1 500"},
    };
    for (const Case& c : cases) {
        server_.Answer(c.status, c.body);
        engine::LogCapture log;
        receiver_->saves.clear();
        data_->SaveStart("Abc123", receiver_->Owner());
        WaitIdle();
        ASSERT_EQ(receiver_->saves.size(), 1u) << c.what;
        EXPECT_EQ(receiver_->saves[0].success, c.ended.success) << c.what;
        EXPECT_EQ(receiver_->saves[0].text, c.ended.text) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
    }
    const std::vector<std::string> bodies = server_.Bodies();
    ASSERT_FALSE(bodies.empty());
    EXPECT_EQ(bodies.back(),
              engine::HttpClient::EncodeForm(
                  {{"orderType", "save2"}, {"fileName", "Abc123"}, {"data", document}}));
}

TEST_F(TransferClientTest, ASaveWithoutAServerFailsWithTheTransportsText) {
    server_.Answer(200, "success");
    engine::Config::Set("LauncherURL", "http://127.0.0.1:1/");
    engine::LogCapture log;
    data_->SaveStart("Abc123", receiver_->Owner());
    WaitIdle();
    ASSERT_EQ(receiver_->saves.size(), 1u);
    EXPECT_FALSE(receiver_->saves[0].success);
    EXPECT_FALSE(receiver_->saves[0].text.empty());
    EXPECT_TRUE(log.Contains("Failed: " + receiver_->saves[0].text));
}

TEST_F(TransferClientTest, ALoadWritesOnlyACompleteDocumentAndRebuildsTheUnlocks) {
    // The document of another device: stage 5 open, 12 stones; this device
    // has more stones and stage 5 locked.
    Settings::SetInt("recStoneCnt", 12);
    Settings::SetString("setStageOpen",
                        "True,True,False,False,False,True,False,False,False,False,False");
    const std::string document = TransferDocument::Build();
    Settings::SetInt("recStoneCnt", 500);
    Settings::SetString("setStageOpen",
                        "True,True,False,False,False,False,False,False,False,False,False");
    data_->DataLoad();
    WaitIdle();
    ASSERT_FALSE(DataMng::stageOpen[5]);

    struct Case {
        const char* what;
        int status;
        std::string body;
        TransferStandIn::Mode mode;
        bool success;
        const char* reason;  // contained in the reason
    };
    const std::vector<Case> cases = {
        {"no document", 200, "nothing", TransferStandIn::Mode::Answer, false, "nothing"},
        {"a wrong ID", 404, "Error: no document", TransferStandIn::Mode::Answer, false,
         "Not Found"},
        {"cut in the middle", 200, document, TransferStandIn::Mode::Cut, false, ""},
        {"wrong-typed", 200, "{\"recTotalStep\": \"many\"}", TransferStandIn::Mode::Answer, false,
         "invalid document: "},
        {"the document", 200, document, TransferStandIn::Mode::Answer, true, "success"},
    };
    for (const Case& c : cases) {
        server_.Answer(c.status, c.body, {}, c.mode);
        const std::string stored = Settings::DumpJson();
        receiver_->loads.clear();
        engine::LogCapture log;
        data_->LoadStart("Abc123", receiver_->Owner());
        WaitIdle();
        ASSERT_EQ(receiver_->loads.size(), 1u) << c.what;
        EXPECT_EQ(receiver_->loads[0].success, c.success) << c.what;
        EXPECT_NE(receiver_->loads[0].text.find(c.reason), std::string::npos)
            << c.what << ": " << receiver_->loads[0].text;
        if (!c.success) {
            EXPECT_EQ(Settings::DumpJson(), stored) << c.what;
            if (std::string(c.reason) != "nothing") {
                EXPECT_TRUE(log.Contains("Error: ")) << c.what;
            }
        }
    }
    EXPECT_EQ(Settings::GetInt("recStoneCnt"), 12);
    EXPECT_TRUE(DataMng::stageOpen[5]);
    EXPECT_EQ(server_.Bodies().back(),
              engine::HttpClient::EncodeForm({{"orderType", "load"}, {"fileName", "Abc123"}}));
}

TEST_F(TransferClientTest, ALoadWithoutAServerFailsAndChangesNothing) {
    engine::Config::Set("LauncherURL", "http://127.0.0.1:1/");
    Settings::SetInt("recStoneCnt", 77);
    const std::string stored = Settings::DumpJson();
    engine::LogCapture log;
    data_->LoadStart("Abc123", receiver_->Owner());
    WaitIdle();
    ASSERT_EQ(receiver_->loads.size(), 1u);
    EXPECT_FALSE(receiver_->loads[0].success);
    EXPECT_FALSE(receiver_->loads[0].text.empty());
    EXPECT_TRUE(log.Contains("Error: ")) << receiver_->loads[0].text;
    EXPECT_EQ(Settings::DumpJson(), stored);
}

TEST_F(TransferClientTest, ALoadGivesUpAfterFiveSeconds) {
    server_.Answer(200, "nothing", std::chrono::milliseconds(8000));
    const std::string stored = Settings::DumpJson();
    data_->LoadStart("Abc123", receiver_->Owner());
    const double seconds = WaitIdle();
    ASSERT_EQ(receiver_->loads.size(), 1u);
    EXPECT_FALSE(receiver_->loads[0].success);
    EXPECT_NE(receiver_->loads[0].text.find("timed out"), std::string::npos)
        << receiver_->loads[0].text;
    EXPECT_GE(seconds, 4.5);
    EXPECT_LT(seconds, 7.5);
    EXPECT_EQ(Settings::DumpJson(), stored);
}

}  // namespace
