// The point service's answers through its router, over SQLite and PostgreSQL:
// sign-in through the pages, the game's three modes, the day rule, the token
// rule, and the portal's points, doubling video and sign-out.
#include <gtest/gtest.h>

#include "point_fixture.h"
#include "server/points/credentials.h"

using namespace pointtest;

namespace {

class PointServiceTest : public testing::TestWithParam<Backend> {
  protected:
    PointFixture f{GetParam()};
};

bool IsError(const Reply& reply) {
    return reply.body.find("Error") != std::string::npos;
}

std::string Portal(const std::string& page, const std::string& extra = "") {
    return "/" + page + "?AppSecret=" + std::string(kAppSecret) + extra;
}

TEST_P(PointServiceTest, SignInThroughThePagesHandsTheGameATokenThatOpensThePortal) {
    // Nobody signed in yet: the entry page invites to the sign-in host's page.
    const Reply entry = f.Get(Portal(
        "login_check.php", "&AdId=&AppBundle=jp.example&RewardVideo=False&Token=&AppOS=Android"));
    ASSERT_EQ(entry.status, 200);
    EXPECT_NE(
        entry.body.find("http://localhost:8091/ap/signin?AppSecret=" + std::string(kAppSecret)),
        std::string::npos);
    EXPECT_EQ(PageMessage(entry.body), "");

    const Account made = f.Register("hanako", "correct horse");
    ASSERT_FALSE(made.token.empty());
    EXPECT_EQ(made.token.size(), srv::points::kTokenLength);
    EXPECT_EQ(f.Store().Player(made.userId)->login, "hanako");

    // Signing in again gives a second, independent token.
    const Reply wrong =
        f.Post("/ap/signin",
               {{"AppSecret", kAppSecret}, {"login", "hanako"}, {"password", "wrong horse"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_NE(wrong.body.find("パスワードが違います"), std::string::npos);
    const Account again = f.SignIn("hanako", "correct horse");
    EXPECT_EQ(again.userId, made.userId);
    EXPECT_NE(again.token, made.token);

    // The database keeps only hashes of the tokens.
    EXPECT_TRUE(f.Store().TokenPlayer(srv::points::Sha256Hex(made.token)));
    EXPECT_FALSE(f.Store().TokenPlayer(made.token));

    // The game's entry with the stored token goes straight to the missions,
    // and the portal knows the player by the cookie from then on.
    const Reply opened = f.Get(Portal(
        "login_check.php",
        "&AdId=&AppBundle=jp.example&RewardVideo=True&Token=" + made.token + "&AppOS=Android"));
    EXPECT_EQ(opened.status, 303);
    EXPECT_EQ(opened.location, "mission.php?AppSecret=" + std::string(kAppSecret));
    const Reply missions = f.Get(Portal("mission.php"), made.cookie);
    EXPECT_EQ(missions.status, 200);
    EXPECT_NE(missions.body.find("ゲームを1回プレイ"), std::string::npos);
    EXPECT_NE(missions.body.find("0 / 1"), std::string::npos);
}

TEST_P(PointServiceTest, ASignInCodeWorksOnceAndOnlyForItsApp) {
    const Reply answer = f.Post("/ap/register", {{"AppSecret", kAppSecret},
                                                 {"login", "taro"},
                                                 {"password", "long enough"},
                                                 {"password2", "long enough"}});
    ASSERT_EQ(answer.status, 303);
    const std::string path = answer.location.substr(std::string("http://127.0.0.1:8091").size());
    EXPECT_EQ(f.Get(path).status, 200);
    const Reply reused = f.Get(path);
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(PageMessage(reused.body), "");

    // A code past its time is refused as well.
    const Reply late = f.Post(
        "/ap/signin", {{"AppSecret", kAppSecret}, {"login", "taro"}, {"password", "long enough"}});
    f.SetTime(f.Time() + 301);
    EXPECT_EQ(f.Get(late.location.substr(std::string("http://127.0.0.1:8091").size())).status, 400);
}

TEST_P(PointServiceTest, RegistrationRefusesWhatCannotBecomeAnAccount) {
    f.Register("jiro", "password1");
    struct Case {
        const char* login;
        const char* password;
        const char* confirm;
        int status;
        const char* text;
    };
    const Case cases[] = {
        {"jiro", "password2", "password2", 409, "すでに使われています"},
        {"ji", "password2", "password2", 400, "ログインIDは"},
        {"ji ro", "password2", "password2", 400, "ログインIDは"},
        {"saburo", "short", "short", 400, "8文字以上"},
        {"saburo", "password2", "password3", 400, "一致しません"},
    };
    for (const Case& c : cases) {
        const Reply r = f.Post("/ap/register", {{"AppSecret", kAppSecret},
                                                {"login", c.login},
                                                {"password", c.password},
                                                {"password2", c.confirm}});
        EXPECT_EQ(r.status, c.status) << c.login;
        EXPECT_NE(r.body.find(c.text), std::string::npos) << c.login;
    }
    EXPECT_FALSE(f.Store().PlayerByLogin("saburo"));
}

TEST_P(PointServiceTest, TheThreeModesAnswerInTheWordsTheGameReads) {
    const Account a = f.Register("hanako", "correct horse");
    EXPECT_EQ(f.Game("Complete", a, kRunSecret).body, "0");
    EXPECT_EQ(f.Game("Yet", a).body, "0");
    // The run mission reports a count of 0; the report itself is the action.
    EXPECT_EQ(f.Game("Action", a, kRunSecret, "0").body, "complete");
    EXPECT_EQ(f.Game("Complete", a, kRunSecret).body, "true");
    EXPECT_EQ(f.Game("Yet", a).body, std::to_string(kRunPoints));
    // A report after completion changes nothing and gives nothing.
    EXPECT_EQ(f.Game("Action", a, kRunSecret, "0").body, "1");
    EXPECT_EQ(f.Game("Yet", a).body, std::to_string(kRunPoints));
    EXPECT_EQ(f.Game("Complete", a, kVideoSecret).body, "0");
    EXPECT_EQ(f.Game("Action", a, kVideoSecret, "1").body, "complete");
    EXPECT_EQ(f.Game("Yet", a).body, std::to_string(kRunPoints + kVideoPoints));
}

TEST_P(PointServiceTest, AMissionOfSeveralActionsCountsUpToItsCompletion) {
    using srv::points::Sha256Hex;
    const std::string secret = "ThreeTimes000000000000000000CCCC";
    ASSERT_TRUE(f.Store().AddMission(
        {Sha256Hex(secret), Sha256Hex(kAppSecret), "Thre...", "3回プレイ", 3, 7, 2}));
    const Account a = f.Register("hanako", "correct horse");
    EXPECT_EQ(f.Game("Action", a, secret, "0").body, "1");
    EXPECT_EQ(f.Game("Complete", a, secret).body, "1");
    EXPECT_EQ(f.Game("Action", a, secret, "1").body, "2");
    EXPECT_EQ(f.Game("Action", a, secret, "0").body, "complete");
    EXPECT_EQ(f.Game("Complete", a, secret).body, "true");
    EXPECT_EQ(f.Game("Yet", a).body, "7");
}

TEST_P(PointServiceTest, MissionsTurnOverAtMidnightInJapanNotInUtc) {
    const Account a = f.Register("hanako", "correct horse");
    // 23:59 in Japan (14:59 UTC).
    const int64_t beforeMidnight = kNoonInJapan + 12 * 3600 - 60;
    f.SetTime(beforeMidnight);
    EXPECT_EQ(f.Game("Action", a, kRunSecret).body, "complete");
    f.SetTime(beforeMidnight + 59);
    EXPECT_EQ(f.Game("Complete", a, kRunSecret).body, "true");
    // 00:00 in Japan: a new day, though still the same day in UTC.
    f.SetTime(beforeMidnight + 60);
    EXPECT_EQ(f.Game("Complete", a, kRunSecret).body, "0");
    EXPECT_EQ(f.Game("Action", a, kRunSecret).body, "complete");
    // Uncollected points of both days add up.
    EXPECT_EQ(f.Game("Yet", a).body, std::to_string(2 * kRunPoints));
}

TEST_P(PointServiceTest, ARequestWithoutTheTokenOfThatPlayerReadsAndChangesNothing) {
    const Account victim = f.Register("hanako", "correct horse");
    const Account other = f.Register("taro", "another horse");
    ASSERT_EQ(f.Game("Action", victim, kRunSecret).body, "complete");

    const Account forgedNoToken{victim.userId, "", ""};
    const Account forgedOtherToken{victim.userId, other.token, ""};
    const Account forgedMadeUp{victim.userId, std::string(48, 'A'), ""};
    for (const Account& forged : {forgedNoToken, forgedOtherToken, forgedMadeUp}) {
        for (const char* mode : {"Complete", "Yet", "Action"}) {
            const Reply r = f.Game(mode, forged, kVideoSecret, "1");
            EXPECT_EQ(r.status, 403) << mode;
            EXPECT_EQ(r.body, "Error: not signed in") << mode;
        }
    }
    // The victim's video mission is untouched and the points are only theirs.
    EXPECT_EQ(f.Game("Complete", victim, kVideoSecret).body, "0");
    EXPECT_EQ(f.Game("Yet", victim).body, std::to_string(kRunPoints));
    EXPECT_EQ(f.Game("Yet", other).body, "0");
}

TEST_P(PointServiceTest, MalformedRequestsAnswerAnErrorText) {
    const Account a = f.Register("hanako", "correct horse");
    using srv::points::Sha256Hex;
    ASSERT_TRUE(f.Store().AddApp({Sha256Hex("OtherApp00000000"), "Othe...", "Other", "", 2}));
    ASSERT_TRUE(f.Store().AddMission({Sha256Hex("OtherMission00000000000000000000"),
                                      Sha256Hex("OtherApp00000000"), "Othe...", "other", 1, 5, 0}));
    const std::string tail = "&UserId=" + a.userId + "&AppOS=Android&Token=" + a.token;
    const std::string app = std::string("&AppSecret=") + kAppSecret;
    const std::string run = std::string("&MissionSecret=") + kRunSecret;
    const char* path = "/mysql/post_zelvodata_v2.php";
    const std::string bodies[] = {
        "mode=Spend" + app + tail,
        "mode=Yet&AppSecret=Unknown000000000" + tail,
        "mode=Yet&AppSecret=short" + tail,
        "mode=Complete" + app + "&MissionSecret=OtherMission00000000000000000000" + tail,
        "mode=Complete" + app + "&MissionSecret=Missing00000000000000000000000000" + tail,
        "mode=Action" + app + run + "&Count=-1" + tail,
        "mode=Action" + app + run + "&Count=2x" + tail,
        "mode=Action" + app + run + "&Count=99999999999999999999" + tail,
        "mode=Action" + app + run + tail,
        "mode=Yet" + app + app + tail,
        "mode=Yet" + app + "&UserId=%zz" + tail,
    };
    for (const std::string& body : bodies) {
        const Reply r = f.PostRaw(path, body);
        EXPECT_TRUE(IsError(r)) << body << " -> " << r.body;
        EXPECT_GE(r.status, 400) << body;
    }
    EXPECT_EQ(f.Game("Complete", a, kRunSecret).body, "0");
}

TEST_P(PointServiceTest, CollectingOnThePortalLeavesNothingUncollected) {
    const Account a = f.Register("hanako", "correct horse");
    f.Game("Action", a, kRunSecret);
    f.Game("Action", a, kVideoSecret, "1");
    const std::string total = std::to_string(kRunPoints + kVideoPoints);
    const Reply page = f.Get(Portal("point.php"), a.cookie);
    EXPECT_NE(page.body.find("id=\"uncollected\">" + total + "<"), std::string::npos);

    const Reply collected = f.Post("/collect.php", {{"AppSecret", kAppSecret}}, a.cookie);
    EXPECT_EQ(collected.status, 200);
    EXPECT_NE(collected.body.find(total + "ptを受け取りました"), std::string::npos);
    EXPECT_NE(collected.body.find("id=\"collected\">" + total + "<"), std::string::npos);
    EXPECT_EQ(f.Game("Yet", a).body, "0");
    // Collecting again gives nothing more.
    const Reply twice = f.Post("/collect.php", {{"AppSecret", kAppSecret}}, a.cookie);
    EXPECT_NE(twice.body.find("受け取れるポイントはありません"), std::string::npos);
    EXPECT_EQ(f.Store().Totals(a.userId).collected, kRunPoints + kVideoPoints);
}

TEST_P(PointServiceTest, TheDoublingVideoIsOfferedWhenReadyAndPaysOnceADay) {
    const Account a = f.Register("hanako", "correct horse");
    f.Game("Action", a, kRunSecret);
    const std::string entry = "&AdId=x&AppBundle=y&Token=" + a.token + "&AppOS=Android";
    // No video ready: no offer to play one.
    f.Get(Portal("login_check.php", "&RewardVideo=False" + entry));
    EXPECT_EQ(f.Get(Portal("mission.php"), a.cookie + "; pt_video=False")
                  .body.find("tarnhill://videoPlay"),
              std::string::npos);
    const Reply ready = f.Get(Portal("login_check.php", "&RewardVideo=True" + entry));
    bool videoCookie = false;
    for (const std::string& c : ready.cookies) {
        videoCookie = videoCookie || c.rfind("pt_video=True", 0) == 0;
    }
    EXPECT_TRUE(videoCookie);
    EXPECT_NE(f.Get(Portal("mission.php"), a.cookie + "; pt_video=True")
                  .body.find("href=\"tarnhill://videoPlay\""),
              std::string::npos);

    // A video that did not finish gives nothing.
    EXPECT_NE(f.Get(Portal("mission_get.php", "&VideoResult=False"), a.cookie)
                  .body.find("見られませんでした"),
              std::string::npos);
    EXPECT_EQ(f.Game("Yet", a).body, std::to_string(kRunPoints));
    const Reply doubled = f.Get(Portal("mission_get.php", "&VideoResult=True"), a.cookie);
    EXPECT_NE(doubled.body.find("+" + std::to_string(kRunPoints) + "pt"), std::string::npos);
    EXPECT_EQ(f.Game("Yet", a).body, std::to_string(2 * kRunPoints));
    const Reply again = f.Get(Portal("mission_get.php", "&VideoResult=True"), a.cookie);
    EXPECT_NE(again.body.find("今日はもう2倍"), std::string::npos);
    EXPECT_EQ(f.Game("Yet", a).body, std::to_string(2 * kRunPoints));
    // The offer is gone once used.
    EXPECT_EQ(f.Get(Portal("mission.php"), a.cookie + "; pt_video=True")
                  .body.find("tarnhill://videoPlay"),
              std::string::npos);
}

TEST_P(PointServiceTest, SignOutRevokesTheTokenAndARevokedTokenIsACaution) {
    const Account a = f.Register("hanako", "correct horse");
    const Account phone2 = f.SignIn("hanako", "correct horse");
    const Reply out = f.Post("/logout.php", {{"AppSecret", kAppSecret}}, a.cookie);
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(PageMessage(out.body), "tarnhill://logout");
    EXPECT_TRUE(IsError(f.Game("Yet", a)));
    // The other device's sign-in goes on.
    EXPECT_EQ(f.Game("Yet", phone2).body, "0");

    // The game opens the portal with the token it still holds: the portal
    // tells it the sign-in is gone, and invites to sign in again.
    const Reply stale =
        f.Get(Portal("login_check.php",
                     "&AdId=&AppBundle=y&RewardVideo=False&Token=" + a.token + "&AppOS=Android"));
    EXPECT_EQ(stale.status, 200);
    EXPECT_EQ(PageMessage(stale.body), "tarnhill://caution");
    EXPECT_NE(stale.body.find("/ap/signin"), std::string::npos);
    // A menu page with the dead cookie does the same.
    EXPECT_EQ(PageMessage(f.Get(Portal("point.php"), a.cookie).body), "tarnhill://caution");

    // The operator's revocation signs the player out everywhere.
    EXPECT_EQ(f.Store().RevokePlayerTokens(a.userId, f.Time()), 1);
    EXPECT_TRUE(IsError(f.Game("Yet", phone2)));
}

TEST_P(PointServiceTest, ThePortalListsTheOtherAppsWithStoreLinks) {
    using srv::points::Sha256Hex;
    ASSERT_TRUE(
        f.Store().AddApp({Sha256Hex("OtherApp00000000"), "Othe...", "Sky Hopper", "1234567", 2}));
    ASSERT_TRUE(f.Store().AddApp({Sha256Hex("Unlisted00000000"), "Unli...", "Not yet out", "", 3}));
    const Account a = f.Register("hanako", "correct horse");
    const Reply apps = f.Get(Portal("apps.php"), a.cookie);
    EXPECT_NE(apps.body.find("href=\"appid://1234567\""), std::string::npos);
    EXPECT_NE(apps.body.find("Sky Hopper"), std::string::npos);
    EXPECT_EQ(apps.body.find("Not yet out"), std::string::npos);
    // The app being played is marked, not linked.
    EXPECT_EQ(apps.body.find("appid://jp.example.tarnhill"), std::string::npos);
}

TEST_P(PointServiceTest, PagesForAnUnknownAppOrWithoutSignInSayWhy) {
    EXPECT_EQ(f.Get("/login_check.php?AppSecret=Nope&Token=").status, 404);
    EXPECT_EQ(f.Get("/ap/signin?AppSecret=Unknown000000000").status, 404);
    const Reply anonymous = f.Get(Portal("point.php"));
    EXPECT_EQ(anonymous.status, 200);
    EXPECT_NE(anonymous.body.find("ログインする"), std::string::npos);
    EXPECT_EQ(PageMessage(anonymous.body), "");
    EXPECT_EQ(f.Get("/nothing.php").status, 404);
}

INSTANTIATE_TEST_SUITE_P(Backends, PointServiceTest,
                         testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& p) {
                             return p.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST(PointRateLimit, TheGamesRequestsAreLimitedPerClient) {
    PointFixture f(Backend::Sqlite, 1, 2);
    const Account a = f.Register("hanako", "correct horse");
    EXPECT_EQ(f.Game("Yet", a).status, 200);
    EXPECT_EQ(f.Game("Yet", a).status, 200);
    const Reply limited = f.Game("Yet", a);
    EXPECT_EQ(limited.status, 429);
    EXPECT_TRUE(IsError(limited));
}

}  // namespace
