// The point client against a loopback stand-in of the point service: the
// start in Japan only, the requests' fields in order with the referer and the
// token, what each answer changes, the day rule, and the hooks the ads fire.
#include <gtest/gtest.h>

#include "data/date_text.h"
#include "data/device_locale.h"
#include "data/stored_keys.h"
#include "platform/system/settings.h"
#include "play/GmMng.h"
#include "points/points_scene.h"

namespace points_test {
namespace {

std::string Body(const std::string& mode, const std::string& mission, const std::string& user,
                 const std::string& token, const std::string& count = "") {
    std::string body = "mode=" + mode + "&AppSecret=" + kAppSecret;
    if (!mission.empty()) {
        body += "&MissionSecret=" + mission;
    }
    if (!count.empty()) {
        body += "&Count=" + count;
    }
    return body + "&UserId=" + user + "&AppOS=Android&Token=" + token;
}

class PointClient : public PointsScene {};

TEST_F(PointClient, ASignedInPlayerIsCheckedAndCountedAtStart) {
    StoreSignIn("u1", "tok1");
    stand_->SetComplete("u1", kRunMission, true);
    stand_->SetCount("u1", kVideoMission, 0);
    stand_->SetPoints("u1", 12345);
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(Answered(3));

    EXPECT_TRUE(PlumoSDK::Logined);
    EXPECT_EQ(PlumoSDK::AppSecret, kAppSecret);
    ASSERT_EQ(PlumoSDK::MissionSecret, (std::vector<std::string>{kRunMission, kVideoMission}));
    EXPECT_TRUE(PlumoSDK::CompleteFlag[kRunMission]);
    EXPECT_FALSE(PlumoSDK::CompleteFlag[kVideoMission]);
    EXPECT_EQ(PlumoSDK::yetPoint, 12345);
    EXPECT_TRUE(sdk_->titleMng->PlumoBtn->ActiveSelf());

    const std::vector<PointRequest> requests = stand_->Requests();
    ASSERT_EQ(requests.size(), 3u);
    std::vector<std::string> bodies;
    for (const PointRequest& r : requests) {
        bodies.push_back(r.body);
        EXPECT_EQ(r.referer, stand_->Base());
    }
    // The checks run in parallel, so they may arrive in either order.
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), Body("Complete", kRunMission, "u1", "tok1")),
              bodies.end());
    EXPECT_NE(
        std::find(bodies.begin(), bodies.end(), Body("Complete", kVideoMission, "u1", "tok1")),
        bodies.end());
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), Body("Yet", "", "u1", "tok1")), bodies.end());
    // Nothing names the player in the store in the clear.
    const std::string store = engine::Settings::DumpJson();
    for (const char* word : {"UserID", "Token", "u1\"", "tok1"}) {
        EXPECT_EQ(store.find(word), std::string::npos) << word << " in " << store;
    }
}

TEST_F(PointClient, OutsideJapanNothingIsSent) {
    StoreSignIn("u1", "tok1");
    DataMng::Area = "US";
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(TitleRevealed());
    // The result's report and the ads' hooks reach nothing either.
    GmMng::resultPlugins.Call();
    CmnMng::plumoVideoReward.Call();
    host_->Step(30);
    EXPECT_TRUE(PlumoSDK::available);
    EXPECT_FALSE(PlumoSDK::Logined);
    EXPECT_TRUE(PlumoSDK::MissionSecret.empty());
    EXPECT_FALSE(sdk_->titleMng->PlumoBtn->ActiveSelf());
    EXPECT_FALSE(Shown(sdk_->InfomationObj.Get()));
    EXPECT_EQ(stand_->Count(), 0u);
}

TEST_F(PointClient, WithoutItsSecretsTheClientStaysOff) {
    StoreSignIn("u1", "tok1");
    engine::Config::Set("PlumoSecrets.MissionSecret2", "");
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(TitleRevealed());
    host_->Step(30);
    EXPECT_FALSE(sdk_->Initialized());
    EXPECT_FALSE(PlumoSDK::Logined);
    EXPECT_FALSE(sdk_->titleMng->PlumoBtn->ActiveSelf());
    EXPECT_FALSE(Shown(sdk_->InfomationObj.Get()));
    EXPECT_EQ(stand_->Count(), 0u);
}

TEST_F(PointClient, AnswersChangeOnlyWhatTheyMayChange) {
    StoreSignIn("u1", "tok1");
    stand_->SetPoints("u1", 70);
    stand_->SetCount("u1", kVideoMission, 2);
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(Answered(3));
    ASSERT_EQ(PlumoSDK::yetPoint, 70);
    ASSERT_EQ(PlumoSDK::ActionCount[kVideoMission], 2);

    struct Case {
        const char* mode;
        const char* answer;
        int points;      // yetPoint after it
        int videoCount;  // ActionCount of the video mission after it
        bool videoFlag;  // CompleteFlag of the video mission after it
    };
    const Case cases[] = {
        {"Yet", "", 0, 2, false},
        {"Yet", "345", 345, 2, false},
        {"Yet", "Error: database down", 345, 2, false},
        {"Yet", "12pt", 345, 2, false},
        {"Complete", "4", 345, 4, false},
        {"Complete", "Error: no such mission", 345, 4, false},
        {"Complete", "", 345, 4, false},
        {"Complete", "four", 345, 4, false},
        {"Complete", "true", 345, 4, true},
        // A broken number sets the flag false and keeps the count.
        {"Complete", "x", 345, 4, false},
    };
    for (const Case& c : cases) {
        const std::size_t before = stand_->Answered();
        stand_->ForceNext(c.mode, c.answer);
        if (std::string(c.mode) == "Yet") {
            sdk_->getYetPoint();
        } else {
            sdk_->getCompleteCheck(kVideoMission);
        }
        ASSERT_TRUE(Answered(before + 1)) << c.mode << " " << c.answer;
        EXPECT_EQ(PlumoSDK::yetPoint, c.points) << c.mode << " '" << c.answer << "'";
        EXPECT_EQ(PlumoSDK::ActionCount[kVideoMission], c.videoCount)
            << c.mode << " '" << c.answer << "'";
        EXPECT_EQ(PlumoSDK::CompleteFlag[kVideoMission], c.videoFlag)
            << c.mode << " '" << c.answer << "'";
    }
}

TEST_F(PointClient, ACompletedVideoMissionIsAnnouncedAndThePointsAskedAgain) {
    StoreSignIn("u1", "tok1");
    stand_->target[kVideoMission] = 2;
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(Answered(3));

    // A watched "PlumoVideo" video reports the video mission with count 1.
    CmnMng::plumoVideoReward.Call();
    ASSERT_TRUE(Answered(4));
    EXPECT_EQ(stand_->Requests("Action").back().body,
              Body("Action", kVideoMission, "u1", "tok1", "1"));
    EXPECT_EQ(PlumoSDK::ActionCount[kVideoMission], 1);
    EXPECT_FALSE(PlumoSDK::CompleteFlag[kVideoMission]);

    int refreshes = 0;
    const auto id = CmnMng::pointPanelRefresh.Add([&] { ++refreshes; });
    const std::size_t yets = stand_->Requests("Yet").size();
    CmnMng::plumoVideoReward.Call();
    ASSERT_TRUE(Answered(6));
    CmnMng::pointPanelRefresh.Remove(id);
    EXPECT_TRUE(PlumoSDK::CompleteFlag[kVideoMission]);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(stand_->Requests("Yet").size(), yets + 1);
    EXPECT_EQ(PlumoSDK::yetPoint, 10);

    // A completed mission is not reported again.
    const std::size_t sent = stand_->Count();
    CmnMng::plumoVideoReward.Call();
    host_->Step(10);
    EXPECT_EQ(stand_->Count(), sent);
}

TEST_F(PointClient, TheResultReportsTheRunOnlyForASignedInPlayer) {
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(TitleRevealed());
    const std::string before = engine::Settings::GetString(std::string(Key::recRewardPlayTime));
    GmMng::resultPlugins.Call();
    host_->Step(10);
    EXPECT_EQ(stand_->Count(), 0u);
    EXPECT_EQ(engine::Settings::GetString(std::string(Key::recRewardPlayTime)), before);

    sdk_->SignIn("tok9", "u9");
    ASSERT_TRUE(Answered(3));
    GmMng::resultPlugins.Call();
    ASSERT_TRUE(Answered(5));  // the action and, as it completes, the points
    EXPECT_EQ(stand_->Requests("Action").at(0).body,
              Body("Action", kRunMission, "u9", "tok9", "0"));
    EXPECT_TRUE(PlumoSDK::CompleteFlag[kRunMission]);
    const auto stored = DateText::Parse(
        engine::Settings::GetString(std::string(Key::recRewardPlayTime)), DeviceLocale());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, std::chrono::year{2026} / std::chrono::May / std::chrono::day{10});
}

TEST_F(PointClient, ANewDayRefreshesFirstAndReportsFromTheNextRun) {
    StoreSignIn("u1", "tok1");
    stand_->SetComplete("u1", kRunMission, true);
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(Answered(3));
    ASSERT_TRUE(PlumoSDK::CompleteFlag[kRunMission]);

    // Past midnight the service starts the day afresh.
    ASSERT_TRUE(engine::Device::ApplyOverride("now", "2026-05-11T00:00:05+09:00"));
    stand_->SetComplete("u1", kRunMission, false);
    stand_->SetCount("u1", kRunMission, 0);
    sdk_->postActionData(kRunMission, 0);
    ASSERT_TRUE(Answered(5));
    EXPECT_EQ(stand_->Requests("Action").size(), 0u) << "still complete when it was reported";
    EXPECT_EQ(stand_->Requests("Complete").size(), 4u);
    EXPECT_FALSE(PlumoSDK::CompleteFlag[kRunMission]);

    sdk_->postActionData(kRunMission, 0);
    ASSERT_TRUE(Answered(7));
    EXPECT_EQ(stand_->Requests("Action").size(), 1u);
    EXPECT_EQ(stand_->Requests("Complete").size(), 4u);
    EXPECT_TRUE(PlumoSDK::CompleteFlag[kRunMission]);

    // The same day of the next month is not noticed: only the day is compared.
    ASSERT_TRUE(engine::Device::ApplyOverride("now", "2026-06-11T09:00:00+09:00"));
    sdk_->postActionData(kVideoMission, 1);
    ASSERT_TRUE(Answered(9));
    EXPECT_EQ(stand_->Requests("Complete").size(), 4u);
}

TEST_F(PointClient, NobodySignedInReportsNothing) {
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(TitleRevealed());
    EXPECT_FALSE(PlumoSDK::Logined);
    sdk_->postActionData(kRunMission, 0);
    host_->Step(10);
    EXPECT_EQ(stand_->Count(), 0u);
    // The invitation's "Info" entry is written on the first start.
    EXPECT_EQ(PlumoData::LoadString(PlumoSDK::kInfoKey, ""), "False");
}

TEST_F(PointClient, TheAdsHooksReachTheClient) {
    StoreSignIn("u1", "tok1");
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(Answered(3));
    bool signedIn = false;
    CmnMng::pointSignedIn.Call(signedIn);
    EXPECT_TRUE(signedIn);

    CmnMng::rewardVideoReady.Call(true);
    EXPECT_TRUE(PlumoSDK::rewardVideoFlag);
    EXPECT_NE(sdk_->PortalEntryUrl().find("&RewardVideo=True&"), std::string::npos);
    CmnMng::rewardVideoReady.Call(false);
    EXPECT_NE(sdk_->PortalEntryUrl().find("&RewardVideo=False&"), std::string::npos);

    sdk_->SignOut();
    signedIn = false;
    CmnMng::pointSignedIn.Call(signedIn);
    EXPECT_FALSE(signedIn);
}

TEST_F(PointClient, AServiceThatIsDownChangesNothing) {
    StoreSignIn("u1", "tok1");
    stand_->SetPoints("u1", 5);
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(Answered(3));
    ASSERT_EQ(PlumoSDK::yetPoint, 5);
    stand_.reset();  // the port refuses from now on
    sdk_->getYetPoint();
    sdk_->postActionData(kRunMission, 0);
    ASSERT_TRUE(Until([] { return engine::HttpClient::Instance()->ActiveCount() == 0; }));
    EXPECT_EQ(PlumoSDK::yetPoint, 5);
    EXPECT_FALSE(PlumoSDK::CompleteFlag[kRunMission]);
    EXPECT_EQ(PlumoSDK::ActionCount[kRunMission], 0);
}

}  // namespace
}  // namespace points_test
