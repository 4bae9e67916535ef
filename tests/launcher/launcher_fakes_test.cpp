// The launcher against a small fake of its server that answers one request
// badly (cut off, of the wrong types, huge, an "Error" text, or not at all
// within the time-out): each ends in the network alert or in the handling of
// that request's own rules, never in a crash or a half-set state.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "frontend/UiMng.h"
#include "launcher/launcher_scene.h"
#include "platform/system/log.h"
#include "support/loopback_http.h"

namespace {

constexpr const char* kProperty =
    R"([{"Bundle":"All","Maintenance":"False"},{"Bundle":"tarnhill","Maintenance":"False",)"
    R"("ReviewVer":"0.0.0","AndroidID":"org.tarnhill.fake","AndroidVer":"1.2.0",)"
    R"("AndroidFullAd":"True","AndroidFullAdVideo":"False"}])";

// An answer: a body, or a stall longer than any time-out.
struct Answer {
    std::string body;
    bool stall = false;
};

class FakeLauncher {
  public:
    // Answers `mode` ("Country", "CommonInfo", "Property", "Nortification")
    // with `answer`, every other request as a healthy server would.
    FakeLauncher(const std::string& mode, Answer answer) {
        answers_[mode] = std::move(answer);
        http_.Server().Get(
            "/appli/ipcheck_v2.php",
            [this](const httplib::Request&, httplib::Response& r) { Reply("Country", r); });
        http_.Server().Post("/appli/AppProperty/mysql_GetData.php",
                            [this](const httplib::Request& q, httplib::Response& r) {
                                Reply(q.get_param_value("Mode"), r);
                            });
        http_.Start();
    }
    ~FakeLauncher() {
        stopping_ = true;
        http_.Stop();
    }
    std::string Url() const { return http_.Base(); }

  private:
    void Reply(const std::string& mode, httplib::Response& response) {
        static const std::map<std::string, std::string> normal = {{"Country", "US"},
                                                                  {"CommonInfo", "[]"},
                                                                  {"Property", kProperty},
                                                                  {"Nortification", "null"}};
        auto it = answers_.find(mode);
        if (it != answers_.end() && it->second.stall) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
            while (!stopping_ && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return;
        }
        auto fallback = normal.find(mode);
        const std::string body = it != answers_.end()       ? it->second.body
                                 : fallback != normal.end() ? fallback->second
                                                            : "Error: unknown mode";
        response.set_content(body, "text/plain");
    }

    std::map<std::string, Answer> answers_;
    std::atomic<bool> stopping_{false};
    tarnhill_test::LoopbackHttp http_;
};

class LauncherFakes : public tarnhill_test::LauncherScene {};

TEST_F(LauncherFakes, BadAnswersEndInTheNetworkAlertWithNothingHalfSet) {
    const std::string deep(200000, '[');
    struct Case {
        const char* what;
        const char* mode;
        Answer answer;
    };
    const Case cases[] = {
        {"common information cut off", "CommonInfo", {R"([{"Kind":"iPadModel","Da)"}},
        {"common information of the wrong types", "CommonInfo", {R"([{"Kind":1,"Data":2}])"}},
        {"common information with a bad size",
         "CommonInfo",
         {R"([{"Kind":"iPhoneSize","Data":"wide,tall"}])"}},
        {"common information failing", "CommonInfo", {"Error: database"}},
        {"common information timing out", "CommonInfo", {"", true}},
        {"properties cut off", "Property", {std::string(kProperty).substr(0, 60)}},
        {"properties of the wrong types",
         "Property",
         {R"([{"Bundle":"All","Maintenance":false}])"}},
        {"properties nested 200,000 deep", "Property", {deep}},
        {"properties failing", "Property", {"Error"}},
        {"properties timing out", "Property", {"", true}},
        {"a notice cut off", "Nortification", {R"([{"DiscriptJP":"あ","Discr)"}},
        {"a notice of the wrong types", "Nortification", {R"([{"DiscriptJP":1,"DiscriptEN":2}])"}},
        {"a notice failing", "Nortification", {"Error: no table"}},
        {"an empty notice answer", "Nortification", {""}},
        {"a notice timing out", "Nortification", {"", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLauncher fake(c.mode, c.answer);
        engine::LogCapture log;
        ASSERT_NO_FATAL_FAILURE(StartGame(fake.Url()));
        marlo_->timeOut = 1;
        ASSERT_TRUE(ChainEnds(1, 30));
        EXPECT_EQ(AlertShown(), "network");
        EXPECT_TRUE(OverlayUp());
        EXPECT_TRUE(marlo_->boxCollider->Enabled());
        EXPECT_TRUE(UiMng::mng->LayoutDone());
        EXPECT_FALSE(Marlo::adSettingDone);
        EXPECT_FALSE(log.Contains("Start-up: the second phase begins"));
        if (!c.answer.stall) {
            EXPECT_TRUE(log.Contains("Failed: ")) << c.what;
        }
        hub_.reset();
        host_.reset();
    }
}

// Rows before a bad one stay in force; the bad one makes the chain a failure.
TEST_F(LauncherFakes, PropertyRowsBeforeABadRowStay) {
    FakeLauncher fake("Property",
                      {std::string(kProperty).substr(0, std::string(kProperty).size() - 1) +
                       R"(,{"Bundle":"All","Maintenance":"Maybe"}])"});
    ASSERT_NO_FATAL_FAILURE(StartGame(fake.Url()));
    ASSERT_TRUE(ChainEnds(1, 30));
    EXPECT_EQ(Marlo::AppID, "org.tarnhill.fake");
    EXPECT_TRUE(Marlo::FullAdFlag);
    EXPECT_TRUE(marlo_->NonNetworkFlag);
    EXPECT_EQ(AlertShown(), "network");
}

// The property rows' order decides the maintenance flag: the maker-wide row
// overwrites what came before it, an app row only sets it while it is off.
TEST_F(LauncherFakes, TheOrderOfThePropertyRowsDecidesMaintenance) {
    const std::string app =
        R"({"Bundle":"tarnhill","Maintenance":"%","ReviewVer":"0.0.0","AndroidID":"x",)"
        R"("AndroidVer":"1.2.0","AndroidFullAd":"False","AndroidFullAdVideo":"False"})";
    auto appRow = [&](const char* word) {
        std::string row = app;
        return row.replace(row.find('%'), 1, word);
    };
    struct Case {
        std::string body;
        bool maintenance;
    };
    const Case cases[] = {
        {"[" + appRow("True") + R"(,{"Bundle":"All","Maintenance":"False"}])", false},
        {R"([{"Bundle":"All","Maintenance":"True"},)" + appRow("False") + "]", true},
        {R"([{"Bundle":"All","Maintenance":"false"},)" + appRow("TRUE") + "]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        FakeLauncher fake("Property", {c.body});
        Marlo::MaintenanceFlag = false;
        ASSERT_NO_FATAL_FAILURE(StartGame(fake.Url()));
        ASSERT_TRUE(ChainEnds(1, 30));
        EXPECT_EQ(Marlo::MaintenanceFlag, c.maintenance);
        EXPECT_EQ(AlertShown(), c.maintenance ? "maintenance" : "");
        hub_.reset();
        host_.reset();
    }
}

// The country check has no failure of its own: a body that is no code, or no
// answer within its 5 s, falls back to the time zone, and the game goes on.
TEST_F(LauncherFakes, TheCountryCheckFallsBackToTheTimeZone) {
    struct Case {
        const char* what;
        Answer answer;
        const char* offset;
        const char* area;
    };
    const Case cases[] = {
        {"a three-letter body in UTC+9", {"JPN"}, "+09:00", "JP"},
        {"an empty body elsewhere", {""}, "-05:00", ""},
        {"a code", {"FR"}, "+09:00", "FR"},
        {"no answer in UTC+9", {"", true}, "+09:00", "JP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataMng::Area.clear();
        engine::Device::ApplyOverride("utc-offset", c.offset);
        FakeLauncher fake("Country", c.answer);
        ASSERT_NO_FATAL_FAILURE(StartGame(fake.Url()));
        ASSERT_TRUE(ChainEnds(1, 30));
        EXPECT_EQ(DataMng::Area, c.area);
        EXPECT_FALSE(marlo_->NonNetworkFlag);
        EXPECT_EQ(AlertShown(), "");
        EXPECT_TRUE(Marlo::adSettingDone);
        hub_.reset();
        host_.reset();
    }
}

// A local date a day ahead of UTC's on UTC+9 (local hour minus UTC hour -15).
TEST_F(LauncherFakes, UtcPlusNineAcrossMidnightIsJapan) {
    engine::Device::ApplyOverride("now", "2026-05-01T20:30:00Z");
    engine::Device::ApplyOverride("utc-offset", "+09:00");
    FakeLauncher fake("Country", {"unknown"});
    ASSERT_NO_FATAL_FAILURE(StartGame(fake.Url()));
    ASSERT_TRUE(ChainEnds(1, 30));
    EXPECT_EQ(DataMng::Area, "JP");
}

// A megabyte of notice text: the box holds as many lines as the alert can
// show, and the buttons still come.
TEST_F(LauncherFakes, AMegabyteNoticeIsCutToTheBoxAndKeepsItsButtons) {
    const std::string text(1 << 20, 'a');
    FakeLauncher fake("Nortification", {R"([{"DiscriptJP":")" + text + R"(","DiscriptEN":")" +
                                        text + R"(","LinkURL":null}])"});
    ASSERT_NO_FATAL_FAILURE(StartGame(fake.Url()));
    ASSERT_TRUE(ChainEnds(1, 30));
    EXPECT_EQ(AlertShown(), "news");
    ASSERT_TRUE(StepUntil([&] { return Shown(marlo_->NewsCloseObj); }, 10));
    EXPECT_FALSE(Shown(marlo_->NewsCheckObj));
    EXPECT_LT(marlo_->NewsDiscript->text.size(), 2000u);
    EXPECT_TRUE(Marlo::adSettingDone);
}

}  // namespace
