// The point client's scene tests: the game as `tarnhill` builds it (without
// the launcher, whose checks the tests stand in for by setting the area) on
// the headless host, against a loopback stand-in of the point service, with a
// recording web view (or the real engine) and a recording system browser.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/hub.h"
#include "data/DataMng.h"
#include "frontend/LoadMng.h"
#include "frontend/StartMng.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/services/external_apps.h"
#include "platform/services/recording_web_view.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "play/autopilot.h"
#include "points/PlumoData.h"
#include "points/PlumoMng.h"
#include "points/PlumoSDK.h"
#include "points/point_stand_in.h"
#include "services/CmnMng.h"
#include "support/headless_scene.h"

namespace points_test {

inline constexpr const char* kAppSecret = "AppSecret0123456";
inline constexpr const char* kRunMission = "RunMission0123456789abcdefABCDEF";
inline constexpr const char* kVideoMission = "VideoMission0123456789abcdefABCD";

class RecordingBrowser : public engine::SystemBrowser {
  public:
    explicit RecordingBrowser(std::vector<std::string>* opened) : opened_(opened) {}
    bool Open(const std::string& url) override {
        opened_->push_back(url);
        return true;
    }

  private:
    std::vector<std::string>* opened_;
};

// Counts what the common manager asked of the ads.
struct AdCalls {
    int bannerHide = 0;
    int bannerShow = 0;
    int interstitial = 0;
    int videoPlay = 0;
};

inline void ResetPointClient() {
    PlumoSDK::mng.Reset();
    PlumoSDK::AppSecret.clear();
    PlumoSDK::MissionSecret.clear();
    PlumoSDK::Logined = false;
    PlumoSDK::yetPoint = 0;
    PlumoSDK::CompleteFlag.clear();
    PlumoSDK::ActionCount.clear();
    PlumoSDK::rewardVideoFlag = false;
    PlumoSDK::CallbackScript = nullptr;
    PlumoSDK::available = false;
    CmnMng::PlumoMissionSecrets.clear();
}

class PointsScene : public tarnhill_test::HeadlessScene {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDataFolder("points"));
        ResetPointClient();
        stand_ = std::make_unique<PointStandIn>();
        engine::Device::ApplyOverride("language", "Japanese");
        engine::Device::ApplyOverride("utc-offset", "+09:00");
        engine::Device::ApplyOverride("now", "2026-05-10T12:00:00+09:00");
        engine::Device::ApplyOverride("app-id", "com.tarnhill.game");
        engine::Config::Set("plurl", stand_->Base());
        engine::Config::Set("SignInHost", "signin.test");
        engine::Config::Set("UserAgentMarker", "TarnhillPortal");
        engine::Config::Set("StorePageURL", "https://store.test/app?id=");
        engine::Config::Set("IosStorePageURL", "https://store.test/ios/id");
        engine::Config::Set("PlumoSecrets.AppSecret", kAppSecret);
        engine::Config::Set("PlumoSecrets.MissionSecret1", kRunMission);
        engine::Config::Set("PlumoSecrets.MissionSecret2", kVideoMission);
        engine::Config::Set("StorePassword", "TestStorePassword042");
        engine::Config::Set("StoreSalt", "TestStoreSaltValue17");
        PlumoData::Enc::Setup();
        engine::SystemBrowser::SetActive(std::make_unique<RecordingBrowser>(&opened_));
        if (useRecordingView_) {
            auto factory = std::make_unique<engine::RecordingWebViewFactory>();
            views_ = factory.get();
            engine::WebViewFactory::SetActive(std::move(factory));
        }
        hooks_.push_back({0, CmnMng::bannerHide.Add([this] { ++ads_.bannerHide; })});
        hooks_.push_back({1, CmnMng::bannerShow.Add([this] { ++ads_.bannerShow; })});
        hooks_.push_back({2, CmnMng::interstitialShow.Add([this] { ++ads_.interstitial; })});
        hooks_.push_back({3, CmnMng::rewardVideoPlay.Add([this] { ++ads_.videoPlay; })});
        DataMng::Area = "JP";
    }

    void TearDown() override {
        hub_.reset();
        host_.reset();
        for (const auto& [list, id] : hooks_) {
            switch (list) {
                case 0:
                    CmnMng::bannerHide.Remove(id);
                    break;
                case 1:
                    CmnMng::bannerShow.Remove(id);
                    break;
                case 2:
                    CmnMng::interstitialShow.Remove(id);
                    break;
                default:
                    CmnMng::rewardVideoPlay.Remove(id);
                    break;
            }
        }
        stand_.reset();
        if (useRecordingView_) {
            engine::WebViewFactory::SetActive(nullptr);
        }
        engine::SystemBrowser::SetActive(nullptr);
        engine::Config::Clear();
        DataMng::Area.clear();
        CmnMng::processFlag = false;
        ResetPointClient();
        CloseDataFolder();
    }

    // A player who signed in at an earlier launch.
    static void StoreSignIn(const std::string& user, const std::string& token) {
        PlumoData::SaveString(PlumoSDK::kUserIdKey, user);
        PlumoData::SaveString(PlumoSDK::kTokenKey, token);
    }

    // Builds the game; the hand-over runs in the first frame.
    void StartGame(bool headlessHost = true) {
        if (headlessHost) {
            host_ = std::make_unique<engine::HeadlessHost>();
        }
        tarnhill_app::HubOptions options;
        // The launcher's checks run against the maker's server when a test
        // started one; otherwise the test stands in for them with the area.
        options.launcher = launcher_;
        options.autoplayLane = PlayAutopilot::kNoLane;
        hub_ = std::make_unique<tarnhill_app::Hub>(options);
        hub_->Build();
        sdk_ = hub_->Points();
        ASSERT_NE(sdk_, nullptr);
    }

    bool TitleRevealed(double seconds = 20) {
        return tarnhill_test::RunUntil(
            *host_,
            [&] {
                return !hub_->Switch()->Covering() && hub_->Title().Root()->ActiveInHierarchy();
            },
            seconds);
    }
    // Steps until the stand-in has answered `answers` requests in all and
    // the game has had a few frames to take them in.
    bool Answered(std::size_t answers, double seconds = 20) {
        const bool done = tarnhill_test::RunUntil(
            *host_, [&] { return stand_->Answered() >= answers; }, seconds);
        // The answers are taken in when the client pumps in the next frames.
        return done && tarnhill_test::RunUntil(
                           *host_,
                           [&] {
                               return engine::HttpClient::Instance() != nullptr &&
                                      engine::HttpClient::Instance()->ActiveCount() == 0;
                           },
                           seconds);
    }
    bool Until(const std::function<bool()>& done, double seconds = 20) {
        return tarnhill_test::RunUntil(*host_, done, seconds);
    }
    void Press(const std::string& name) {
        engine::Object* button = engine::Object::FindInScene(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->ActiveInHierarchy()) << name;
        host_->TapAtWorld(button->Position().XY());
    }
    static bool Shown(const engine::Object* object) {
        return object != nullptr && object->ActiveInHierarchy();
    }

    // Opens the mission panel with the title's point button.
    void OpenPanel() {
        ASSERT_NO_FATAL_FAILURE(Press("PlumoBtn"));
        host_->Step(2);
        panel_ = PlumoMng::mng.Get();
        ASSERT_NE(panel_, nullptr);
        ASSERT_TRUE(Shown(panel_->Owner()));
    }
    // What the panel shows: its visible lines and whether the video button is up.
    std::string Look() const {
        std::string look;
        auto line = [&](const char* name, engine::Label* label) {
            if (label != nullptr && label->Owner()->ActiveInHierarchy()) {
                look += std::string(name) + "=" + label->text + "|";
            }
        };
        line("discript", panel_->DiscriptText.Get());
        line("count", panel_->CountText.Get());
        line("ungained", panel_->UngainedText.Get());
        if (Shown(panel_->ClearText.Get()))
            look += "clear|";
        if (Shown(panel_->VideoButton.Get()))
            look += "video|";
        return look;
    }

    bool useRecordingView_ = true;
    bool launcher_ = false;
    PlumoMng* panel_ = nullptr;
    std::unique_ptr<PointStandIn> stand_;
    std::unique_ptr<tarnhill_app::Hub> hub_;
    PlumoSDK* sdk_ = nullptr;
    engine::RecordingWebViewFactory* views_ = nullptr;
    std::vector<std::string> opened_;
    AdCalls ads_;
    std::vector<std::pair<int, std::uint64_t>> hooks_;
};

}  // namespace points_test
