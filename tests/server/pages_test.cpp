// The web pages the game's panel and the system browser open.
#include <gtest/gtest.h>

#include "server/store.h"
#include "server/support/server_fixture.h"

using testsupport::Backend;
using testsupport::Reply;
using testsupport::ServerFixture;

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PagesTest : public testing::Test {
  protected:
    ServerFixture server{Backend::Sqlite};
};

TEST_F(PagesTest, EveryPageExistsInBothLanguagesAndFitsAPhone) {
    struct Page {
        std::string path;
        const char* lang;
        const char* mustSay;
    };
    const std::vector<Page> pages = {
        {"/appli/Tarnhill/help.php?Lang=Ja", "ja", "遊び方"},
        {"/appli/Tarnhill/help.php?Lang=En", "en", "How to play"},
        {"/appli/Tarnhill/transfer.php?Lang=Ja", "ja", "30日"},
        {"/appli/Tarnhill/transfer.php?Lang=En", "en", "30 days"},
        {"/appli/Tarnhill/terms.php?Lang=Ja", "ja", "利用規約"},
        {"/appli/Tarnhill/terms.php?Lang=En", "en", "Terms of use"},
        {"/appli/privacy/jp/", "ja", "プライバシーポリシー"},
        {"/appli/privacy/en/", "en", "Privacy policy"},
        {"/applist/all.php?Name=Tarnhill&Lang=Ja", "ja", "アプリ一覧"},
        {"/applist/all.php?Name=Tarnhill", "en", "More apps"},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.path);
        const Reply reply = server.Get(page.path);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.rfind("<!doctype html>", 0), 0u);
        EXPECT_TRUE(Contains(reply.body, std::string("<html lang=\"") + page.lang + "\">"));
        EXPECT_TRUE(Contains(reply.body, "name=\"viewport\" content=\"width=device-width"));
        EXPECT_TRUE(Contains(reply.body, page.mustSay));
        EXPECT_FALSE(Contains(reply.body, "{{"));  // every placeholder filled, the style inlined
        EXPECT_TRUE(Contains(reply.body, "</html>"));
    }
}

TEST_F(PagesTest, HelpExplainsThePlayAndTheLanguageFollowsTheBrowserWithoutLang) {
    const Reply help = server.Get("/appli/Tarnhill/help.php?Lang=En");
    for (const char* topic : {"Tap", "beat", "Easy, Normal and Hard", "stone", "treasure", "ID"}) {
        EXPECT_TRUE(Contains(help.body, topic)) << topic;
    }
    EXPECT_TRUE(Contains(
        server.Get("/appli/Tarnhill/help.php", {{"Accept-Language", "ja-JP,ja;q=0.9"}}).body,
        "lang=\"ja\""));
    EXPECT_TRUE(Contains(server.Get("/appli/Tarnhill/help.php").body, "lang=\"en\""));
}

TEST_F(PagesTest, PrivacyWithoutTheSlashRedirects) {
    const Reply reply = server.Get("/appli/privacy/jp");
    EXPECT_EQ(reply.status, 301);
    EXPECT_TRUE(Contains(reply.headers.find("Location")->second, "/appli/privacy/jp/"));
}

TEST_F(PagesTest, UnknownPagesAndPathTricksNeverReachAFile) {
    for (const char* path :
         {"/appli/Tarnhill/nope.php?Lang=Ja", "/appli/Other/help.php", "/appli/Tarnhill/style.php",
          "/appli/Tarnhill/help.ja.php", "/appli/..%2F..%2Fserver/help.php",
          "/appli/Tarnhill/..%2Fhelp.php", "/appli/%2e%2e/%2e%2e/etc/passwd",
          "/appli/Tarnhill/help.html", "/style.css", "/not_found.en.html"}) {
        SCOPED_TRACE(path);
        const Reply reply = server.Get(path);
        EXPECT_EQ(reply.status, 404);
        EXPECT_FALSE(Contains(reply.body, "root:"));
        EXPECT_FALSE(Contains(reply.body, "How to play Tarnhill"));
    }
    EXPECT_TRUE(
        Contains(server.Get("/appli/Tarnhill/nope.php?Lang=Ja").body, "ページが見つかりません"));
}

TEST_F(PagesTest, AppListShowsListedAppsWithTheirLinksAndEscapesTheCaller) {
    srv::Store& store = server.Store();
    srv::AppRecord tarnhill{"tarnhill"};
    tarnhill.path = "Tarnhill";
    tarnhill.nameEn = "Tarnhill";
    tarnhill.nameJp = "ターンヒル";
    tarnhill.descriptionEn = "Climb <stairs> & tap";
    store.PutApp(tarnhill);
    store.PutPlatform({"tarnhill", "Android", "org.example.tarnhill", "1.0.0", false, false});
    store.PutPlatform({"tarnhill", "iOS", "123456", "1.0.0", false, false});
    srv::AppRecord hidden{"hidden"};
    hidden.nameEn = "Secret Project";
    hidden.listed = false;
    store.PutApp(hidden);
    srv::AppRecord odd{"odd"};
    odd.nameEn = "Odd";
    store.PutApp(odd);
    store.PutPlatform({"odd", "Android", "bad\"id", "1.0.0", false, false});

    const Reply en = server.Get("/applist/all.php?Name=Tarnhill");
    EXPECT_EQ(en.status, 200);
    EXPECT_TRUE(Contains(en.body, "<h2>Tarnhill</h2>"));
    EXPECT_TRUE(Contains(en.body, "Climb &lt;stairs&gt; &amp; tap"));
    EXPECT_TRUE(Contains(en.body, "details?id=org.example.tarnhill"));
    EXPECT_TRUE(Contains(en.body, "apps.apple.com/app/id123456"));
    EXPECT_TRUE(Contains(en.body, "../appli/Tarnhill/help.php?Lang=En"));
    EXPECT_TRUE(Contains(en.body, "You are playing this"));
    EXPECT_TRUE(Contains(en.body, "<h2>Odd</h2>"));
    EXPECT_FALSE(Contains(en.body, "bad\"id"));
    EXPECT_FALSE(Contains(en.body, "Secret Project"));
    EXPECT_FALSE(Contains(en.body, "<h2>All</h2>"));
    EXPECT_TRUE(Contains(server.Get("/applist/all.php?Name=Tarnhill&Lang=Ja").body, "ターンヒル"));

    const Reply attack = server.Get("/applist/all.php?Name=%3Cscript%3Ealert(1)%3C/script%3E");
    EXPECT_EQ(attack.status, 200);
    EXPECT_FALSE(Contains(attack.body, "<script>"));
}

TEST_F(PagesTest, ExpiryInThePagesFollowsTheConfiguration) {
    ServerFixture shortLived(Backend::Sqlite,
                             [](srv::ServerConfig& c) { c.expirySeconds = 7 * 86400; });
    EXPECT_TRUE(Contains(shortLived.Get("/appli/Tarnhill/transfer.php?Lang=En").body, "7 days"));
    EXPECT_TRUE(Contains(shortLived.Get("/appli/Tarnhill/help.php?Lang=Ja").body, "7日"));
}

}  // namespace
