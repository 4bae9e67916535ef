// The portal on the recording web view: opening once, the slide, the view's
// set-up, the lock of the bars while pages load, pages outside the service,
// every message of the pages, the video result, and the invitation panel.
#include <gtest/gtest.h>

#include "data/DataMng.h"
#include "platform/engine/touch_area.h"
#include "platform/system/screen.h"
#include "points/PlumoButton.h"
#include "points/points_build.h"
#include "points/points_scene.h"

namespace points_test {
namespace {

class Portal : public PointsScene {
  protected:
    // Started in Japan with the title shown.
    void StartAtTitle() {
        ASSERT_NO_FATAL_FAILURE(StartGame());
        ASSERT_TRUE(TitleRevealed());
    }
    // Opens the portal and waits for its slide to end.
    engine::RecordingWebView* Open() {
        sdk_->Show();
        host_->Step(static_cast<int>(PlumoSDK::kSlideSeconds * 60) + 2);
        return views_->Newest();
    }
    bool CoverOn() const { return DataMng::cmnCover.Get() && DataMng::cmnCover->Enabled(); }
    static bool Interactable(const engine::Handle<PlumoButton>& b) {
        return b.Get() != nullptr && b->Interactable();
    }
    bool MenusInteractable() const {
        for (const auto& b : sdk_->BotMenus) {
            if (!b->Interactable())
                return false;
        }
        return !sdk_->BotMenus.empty();
    }
};

TEST_F(Portal, OpensOnceOnItsEntryPageAndSlidesUp) {
    StoreSignIn("u1", "tok1");
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    ASSERT_TRUE(Answered(3));
    sdk_->adid = "ad-1";
    const float height = sdk_->LayerHeight();
    ASSERT_NEAR(sdk_->WebviewContent->LocalPosition().y, -height, 0.5f);

    sdk_->Show();
    sdk_->Show();  // a second press while it opens
    EXPECT_EQ(views_->Created(), 1);
    EXPECT_EQ(ads_.bannerHide, 1);
    engine::RecordingWebView* view = views_->Newest();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Loads().size(), 1u);
    EXPECT_EQ(view->Loads()[0], stand_->Base() + "login_check.php?AppSecret=" + kAppSecret +
                                    "&AdId=ad-1&AppBundle=com.tarnhill.game&RewardVideo=False"
                                    "&Token=tok1&AppOS=Android");
    EXPECT_TRUE(view->Visible());
    EXPECT_TRUE(view->Spinner());
    EXPECT_TRUE(view->BackKeyIgnored());
    EXPECT_EQ(view->Marker(), "TarnhillPortal");
    EXPECT_NE(std::find(view->Schemes().begin(), view->Schemes().end(), "appid"),
              view->Schemes().end());
    EXPECT_FALSE(Interactable(sdk_->BackButton));

    // Half-way the body is half-way up, and the view's frame follows it.
    host_->Step(12);
    const float mid = sdk_->WebviewContent->LocalPosition().y;
    EXPECT_GT(mid, -height * 0.9f);
    EXPECT_LT(mid, -height * 0.1f);
    const int frameMid = view->Frame().y;
    host_->Step(16);
    EXPECT_NEAR(sdk_->WebviewContent->LocalPosition().y, 0.0f, 0.5f);
    EXPECT_LT(view->Frame().y, frameMid);
    // Between the bars: the frame starts under the top bar's screen height.
    const float pxPerRef = static_cast<float>(engine::Screen::Width()) / 640.0f;
    EXPECT_NEAR(view->Frame().y, 96.0f * pxPerRef, 2.0f);
    EXPECT_NEAR(view->Frame().height, (height - 192.0f) * pxPerRef, 3.0f);

    // Closing slides down, destroys the view and reports the close.
    Press(points::kCloseButton);
    host_->Step(30);
    EXPECT_FALSE(sdk_->showFlag);
    EXPECT_EQ(views_->Destroyed(), 1);
    EXPECT_EQ(ads_.interstitial, 1);
    EXPECT_EQ(ads_.bannerShow >= 1, true);
    // A new view for every opening.
    Open();
    EXPECT_EQ(views_->Created(), 2);
}

TEST_F(Portal, PagesLockTheBarsWhileTheyLoad) {
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    engine::RecordingWebView* view = Open();
    ASSERT_NE(view, nullptr);
    const std::string service = stand_->Base();
    struct Case {
        std::string url;
        bool closeLockedWhileLoading;
        bool menusAfter;
    };
    const Case cases[] = {
        {service + "login_check.php?AppSecret=x", true, true},
        {service + "login_complete.php", true, true},
        {service + "mission.php?AppSecret=x", false, true},
        {"https://signin.test/ap/signin?return=1", true, false},
        {"https://signin.test/ap/register", false, false},
    };
    for (const Case& c : cases) {
        view->StartPage(c.url);
        EXPECT_EQ(!Interactable(sdk_->CloseButton), c.closeLockedWhileLoading) << c.url;
        EXPECT_FALSE(MenusInteractable()) << c.url;
        view->FinishPage(c.url);
        EXPECT_TRUE(Interactable(sdk_->CloseButton)) << c.url;
        EXPECT_EQ(MenusInteractable(), c.menusAfter) << c.url;
    }
    EXPECT_TRUE(opened_.empty());

    // Without internet the sign-in page does not lock the close button.
    ASSERT_TRUE(engine::Device::ApplyOverride("internet", "none"));
    view->StartPage(service + "login_check.php");
    EXPECT_TRUE(Interactable(sdk_->CloseButton));
    ASSERT_TRUE(engine::Device::ApplyOverride("internet", "lan"));

    // An outside address goes to the system browser; the portal steps back.
    const int backs = view->BackCount();
    view->StartPage("https://elsewhere.test/news");
    EXPECT_EQ(opened_, std::vector<std::string>{"https://elsewhere.test/news"});
    EXPECT_EQ(view->BackCount(), backs + 1);

    // The bottom menu loads its pages.
    view->FinishPage(service + "mission.php");
    Press("PlumoMenu_point");
    EXPECT_EQ(view->Loads().back(), service + "point.php?AppSecret=" + kAppSecret);
}

TEST_F(Portal, MessagesOfThePages) {
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    engine::RecordingWebView* view = Open();
    ASSERT_NE(view, nullptr);

    // A sign-in without one of its arguments is ignored.
    EXPECT_TRUE(view->FollowLink("tarnhill://userdata?token=t1"));
    EXPECT_FALSE(PlumoSDK::Logined);
    EXPECT_EQ(stand_->Count(), 0u);

    EXPECT_TRUE(view->FollowLink("tarnhill://userdata?token=t%2B1&userid=u7"));
    EXPECT_TRUE(PlumoSDK::Logined);
    EXPECT_EQ(PlumoData::LoadString("Token", ""), "t+1");
    EXPECT_EQ(PlumoData::LoadString("UserID", ""), "u7");
    ASSERT_TRUE(Answered(3));
    EXPECT_EQ(stand_->Requests("Complete").size(), 2u);
    EXPECT_EQ(stand_->Requests("Yet").at(0).Field("Token"), "t+1");

    EXPECT_TRUE(view->FollowLink("appid://123456789"));
    EXPECT_EQ(opened_.back(), "https://store.test/app?id=123456789");

    EXPECT_TRUE(view->FollowLink("tarnhill://videoPlay"));
    EXPECT_EQ(CmnMng::RewardType, "PlumoDouble");
    EXPECT_EQ(ads_.videoPlay, 1);
    // When it has been watched, the portal shows the video result.
    CmnMng::plumoDoubleReward.Call(true);
    EXPECT_EQ(view->Loads().back(),
              stand_->Base() + "mission_get.php?AppSecret=" + kAppSecret + "&VideoResult=True");

    // A caution signs out and the portal stays.
    EXPECT_TRUE(view->FollowLink("tarnhill://caution"));
    EXPECT_FALSE(PlumoSDK::Logined);
    EXPECT_EQ(PlumoData::LoadString("UserID", "x"), "");
    EXPECT_EQ(PlumoData::LoadString("Token", "x"), "");
    host_->Step(30);
    EXPECT_TRUE(sdk_->showFlag);
    EXPECT_EQ(views_->Destroyed(), 0);

    // A sign-out closes it.
    EXPECT_TRUE(view->FollowLink("tarnhill://userdata?token=t2&userid=u7"));
    EXPECT_TRUE(view->FollowLink("tarnhill://logout"));
    EXPECT_FALSE(PlumoSDK::Logined);
    host_->Step(30);
    EXPECT_FALSE(sdk_->showFlag);
    EXPECT_EQ(views_->Destroyed(), 1);
    EXPECT_EQ(ads_.interstitial, 1);
}

TEST_F(Portal, TheInvitationShowsOnceAndCanBeTurnedOff) {
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    ASSERT_TRUE(Until([&] { return Shown(sdk_->InfomationObj.Get()); }));
    EXPECT_TRUE(CoverOn());
    Press(points::kInfoToggle);
    EXPECT_EQ(PlumoData::LoadString("Info", ""), "True");
    Press(points::kInfoToggle);
    EXPECT_EQ(PlumoData::LoadString("Info", ""), "False");
    Press(points::kInfoToggle);
    Press(points::kInfoCloseButton);
    EXPECT_FALSE(Shown(sdk_->InfomationObj.Get()));
    EXPECT_FALSE(CoverOn());
    EXPECT_EQ(PlumoData::LoadString("Info", ""), "True");

    // The next launch offers none.
    hub_.reset();
    host_.reset();
    ResetPointClient();
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    host_->Step(30);
    EXPECT_FALSE(Shown(sdk_->InfomationObj.Get()));
}

TEST_F(Portal, TheInvitationsSignInOpensThePortal) {
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    ASSERT_TRUE(Until([&] { return Shown(sdk_->InfomationObj.Get()); }));
    Press(points::kInfoLoginButton);
    EXPECT_FALSE(Shown(sdk_->InfomationObj.Get()));
    EXPECT_TRUE(sdk_->showFlag);
    EXPECT_EQ(views_->Created(), 1);
    // A signed-in player is not invited.
    StoreSignIn("u1", "t1");
    hub_.reset();
    host_.reset();
    ResetPointClient();
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    host_->Step(30);
    EXPECT_FALSE(Shown(sdk_->InfomationObj.Get()));
}

}  // namespace
}  // namespace points_test
