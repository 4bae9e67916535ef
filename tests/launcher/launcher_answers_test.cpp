/*
 * Feeds literal reply bodies to the functions that turn the server's answers into launcher values:
 * the country, the common information, the property rows and the notices. The list parsers share
 * one rule: rows are read in order, the first bad row marks the answer as failed, and the rows
 * before it are kept. A caller therefore has to look at the failure mark even when there are rows.
 * The last test covers the comparison that decides from version texts whether an update is
 * offered. No server or scene is needed, and the tests share no state, so they run in any order.
 */
#include "launcher/launcher_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using launcher::NoticeAnswer;

// Length alone decides, and the letter case is kept, so "us" stays "us". Any other length gives no
// value, which keeps an error text from being taken for a country.
TEST(CountryBody, OnlyATwoCharacterBodyIsACode) {
    EXPECT_EQ(launcher::CountryFromBody("JP"), "JP");
    EXPECT_EQ(launcher::CountryFromBody("us"), "us");
    EXPECT_FALSE(launcher::CountryFromBody("JPN"));
    EXPECT_FALSE(launcher::CountryFromBody("J"));
    EXPECT_FALSE(launcher::CountryFromBody(""));
    EXPECT_FALSE(launcher::CountryFromBody("unknown"));
}

// A row of an unknown kind, here "Watch", is passed over without failing the answer. The two iPad
// models keep their order although other rows stand between them, and "1179,2556" is split at the
// comma into a pair.
TEST(CommonInfoAnswer, ReadsModelsAndSizesInOrderAndSkipsOtherKinds) {
    auto answer = launcher::ParseCommonInfo(
        R"([{"Kind":"iPadModel","Data":"iPad14"},{"Kind":"Watch","Data":"x"},)"
        R"({"Kind":"iPhoneSize","Data":"1179,2556"},{"Kind":"iPadModel","Data":"iPad8"}])");
    EXPECT_FALSE(answer.failed);
    EXPECT_EQ(answer.iPadModels, (std::vector<std::string>{"iPad14", "iPad8"}));
    ASSERT_EQ(answer.iPhoneSizes.size(), 1u);
    EXPECT_EQ(answer.iPhoneSizes[0], (std::pair<float, float>{1179, 2556}));
}

TEST(CommonInfoAnswer, ABadRowFailsAndKeepsTheRowsBeforeIt) {
    struct Case {
        const char* row;
    };
    // A size must be exactly two unsigned integers with one comma between them and nothing else,
    // not even a blank. A row of a known kind also needs its data.
    const Case cases[] = {
        {R"({"Kind":"iPhoneSize","Data":"1179"})"},           // one number
        {R"({"Kind":"iPhoneSize","Data":"1179,2556,1"})"},    // three numbers
        {R"({"Kind":"iPhoneSize","Data":"11.5,2556"})"},      // not an integer
        {R"({"Kind":"iPhoneSize","Data":"-1,2556"})"},        // a sign
        {R"({"Kind":"iPhoneSize","Data":" 1,2556"})"},        // a blank
        {R"({"Kind":"iPhoneSize","Data":"99999999999,1"})"},  // too large
        {R"({"Kind":"iPhoneSize","Data":[1179,2556]})"},      // wrong type
        {R"({"Kind":"iPadModel"})"},                          // no data
        {R"({"Kind":7,"Data":"iPad9"})"},                     // wrong type of kind
        {R"("iPad9")"},                                       // not an object
    };
    for (const Case& c : cases) {
        // The bad row stands between two good ones. iPad14 must be kept and iPad15 must be
        // missing, which shows that reading stops at the bad row instead of skipping it.
        const std::string body = std::string(R"([{"Kind":"iPadModel","Data":"iPad14"},)") + c.row +
                                 R"(,{"Kind":"iPadModel","Data":"iPad15"}])";
        auto answer = launcher::ParseCommonInfo(body);
        EXPECT_TRUE(answer.failed) << c.row;
        EXPECT_EQ(answer.iPadModels, (std::vector<std::string>{"iPad14"})) << c.row;
    }
}

TEST(CommonInfoAnswer, BodiesThatAreNoListFail) {
    for (const char* body :
         {"", "Error: database", "[]Error", R"([{"Kind":"iPadModel","Data":"iPa)",
          R"({"Kind":"iPadModel"})", "null", "<html>"}) {
        EXPECT_TRUE(launcher::ParseCommonInfo(body).failed) << body;
    }
    // An empty list is a proper answer with nothing in it, unlike an empty body.
    EXPECT_FALSE(launcher::ParseCommonInfo("[]").failed);
}

// The row for all apps needs nothing but its maintenance flag. An app row with so few members
// fails.
constexpr const char* kAllRow = R"({"Bundle":"All","Maintenance":"False"})";

// Only the ID, version and ad members carry the platform's name: "iPhone" gives iPhoneID,
// iPhoneVer, iPhoneFullAd and iPhoneFullAdVideo. Maintenance and ReviewVer are the same for every
// platform. The flags are strings in mixed letter case on purpose, since the parser has to accept
// each form.
std::string AppRow(const std::string& os, const std::string& maintenance = "False") {
    return R"({"Bundle":"tarnhill","Maintenance":")" + maintenance + R"(","ReviewVer":"1.2.0",")" +
           os + R"(ID":"1000000001",")" + os + R"(Ver":"1.3.0",")" + os + R"(FullAd":"TRUE",")" +
           os + R"(FullAdVideo":"false"})";
}

TEST(PropertyAnswer, ReadsTheMembersNamedAfterTheOs) {
    auto answer = launcher::ParseProperty("[" + std::string(kAllRow) + "," + AppRow("iPhone") + "]",
                                          "iPhone");
    ASSERT_FALSE(answer.failed);
    ASSERT_EQ(answer.rows.size(), 2u);
    EXPECT_TRUE(answer.rows[0].all);
    EXPECT_FALSE(answer.rows[0].maintenance);
    const launcher::PropertyRow& app = answer.rows[1];
    EXPECT_FALSE(app.all);
    EXPECT_EQ(app.appId, "1000000001");
    EXPECT_EQ(app.version, "1.3.0");
    EXPECT_EQ(app.reviewVer, "1.2.0");
    EXPECT_TRUE(app.fullAd);  // "TRUE": the letter case does not matter
    EXPECT_FALSE(app.fullAdVideo);

    // The same row read for another platform lacks that platform's members.
    auto android = launcher::ParseProperty("[" + AppRow("iPhone") + "]", "Android");
    EXPECT_TRUE(android.failed);
    EXPECT_TRUE(android.rows.empty());
}

TEST(PropertyAnswer, ABadRowFailsAndKeepsTheRowsBeforeIt) {
    const std::string good = AppRow("Android");
    // Swaps the value of one member in a fresh copy of the good row, so ("AndroidVer", "130")
    // turns "1.3.0" in quotes into a bare 130. The value is taken to end at the next comma or
    // brace, so no value in AppRow may contain either. The member must exist, as the result of
    // find is not checked. The closing quote in the key keeps AndroidFullAd from matching
    // AndroidFullAdVideo.
    auto with = [&](const std::string& member, const std::string& value) {
        std::string row = good;
        const std::string key = "\"" + member + "\":";
        const size_t at = row.find(key) + key.size();
        const size_t end = row.find_first_of(",}", at);
        return row.replace(at, end - at, value);
    };
    // Flags must be the words true or false as strings: a JSON true, "1" and an empty string all
    // fail. The other members must be strings too.
    const std::string cases[] = {
        with("Maintenance", R"("yes")"), with("Maintenance", "true"),
        with("AndroidFullAd", R"("1")"), with("AndroidFullAdVideo", R"("")"),
        with("AndroidVer", "130"),       with("AndroidID", "null"),
        with("ReviewVer", "[]"),         with("Bundle", "1"),
        R"({"Bundle":"tarnhill"})",      R"("All")",
    };
    for (const std::string& row : cases) {
        // The row after the bad one is good and says "True" for maintenance. Exactly one kept row
        // proves that it was never read.
        auto answer = launcher::ParseProperty(
            "[" + std::string(kAllRow) + "," + row + "," + AppRow("Android", "True") + "]",
            "Android");
        EXPECT_TRUE(answer.failed) << row;
        ASSERT_EQ(answer.rows.size(), 1u) << row;
        EXPECT_TRUE(answer.rows[0].all);
    }
}

TEST(PropertyAnswer, BodiesThatAreNoListFail) {
    for (const char* body :
         {"", "Error", R"([{"Bundle":"All","Maintenance":"False"}, {"Bundle":"Error"}])",
          R"([{"Bundle":"All","Maintenance":"Fal)", "{}", "\"All\""}) {
        EXPECT_TRUE(launcher::ParseProperty(body, "Android").failed) << body;
    }
}

// Both null and an empty list mean that there is nothing to show, which is not a failure. JSON
// literals are lower case, so "NULL" does not parse and fails.
TEST(NoticeAnswer, NullIsNoNotice) {
    EXPECT_EQ(launcher::ParseNotice("null").kind, NoticeAnswer::Kind::None);
    EXPECT_EQ(launcher::ParseNotice("[]").kind, NoticeAnswer::Kind::None);
    EXPECT_EQ(launcher::ParseNotice("NULL").kind, NoticeAnswer::Kind::Failed);
}

TEST(NoticeAnswer, ReadsTextsAndOptionalLinks) {
    auto answer = launcher::ParseNotice(
        R"([{"DiscriptJP":"お知らせ","DiscriptEN":"News","LinkURL":"http://127.0.0.1/a"},)"
        R"({"DiscriptJP":"二","DiscriptEN":"Two","LinkURL":null},{"DiscriptJP":"三","DiscriptEN":"Three"}])");
    ASSERT_EQ(answer.kind, NoticeAnswer::Kind::Notices);
    ASSERT_EQ(answer.notices.size(), 3u);
    EXPECT_EQ(answer.notices[0].textJP, "お知らせ");
    EXPECT_EQ(answer.notices[0].textEN, "News");
    EXPECT_EQ(answer.notices[0].link, "http://127.0.0.1/a");
    // A null link and a missing link come out the same: the notice has no link.
    EXPECT_FALSE(answer.notices[1].link);
    EXPECT_FALSE(answer.notices[2].link);
}

TEST(NoticeAnswer, MalformedBodiesFailAndKeepTheNoticesBeforeTheBadOne) {
    // In order: a missing English text, a text that is a number, a link that is a number, and an
    // entry that is not an object. The link may be left out, but when it is present and not null
    // it has to be a string.
    const char* cases[] = {
        R"([{"DiscriptJP":"一","DiscriptEN":"One"},{"DiscriptJP":"二"}])",
        R"([{"DiscriptJP":"一","DiscriptEN":"One"},{"DiscriptJP":"二","DiscriptEN":2}])",
        R"([{"DiscriptJP":"一","DiscriptEN":"One"},{"DiscriptJP":"二","DiscriptEN":"Two","LinkURL":5}])",
        R"([{"DiscriptJP":"一","DiscriptEN":"One"},"two"])",
    };
    for (const char* body : cases) {
        auto answer = launcher::ParseNotice(body);
        EXPECT_EQ(answer.kind, NoticeAnswer::Kind::Failed) << body;
        ASSERT_EQ(answer.notices.size(), 1u) << body;
        EXPECT_EQ(answer.notices[0].textEN, "One");
    }
    // The third body is well-formed JSON with both texts, yet it fails because of the text "Error
    // 5". The others are empty, cut short, or not a list.
    for (const char* body : {"", "Error", R"([{"DiscriptJP":"一","DiscriptEN":"Error 5"}])",
                             R"([{"DiscriptJP":"一","DiscriptEN":"On)", "{}", "\"null\""}) {
        EXPECT_EQ(launcher::ParseNotice(body).kind, NoticeAnswer::Kind::Failed) << body;
    }
}

// Each text is 1 << 20 = 1048576 characters, so the whole body is over two megabytes and must come
// through uncut.
TEST(NoticeAnswer, AMegabyteNoticeIsRead) {
    const std::string text(1 << 20, 'a');
    auto answer = launcher::ParseNotice(R"([{"DiscriptJP":")" + text + R"(","DiscriptEN":")" +
                                        text + R"("}])");
    ASSERT_EQ(answer.kind, NoticeAnswer::Kind::Notices);
    EXPECT_EQ(answer.notices[0].textEN.size(), text.size());
}

// An update is offered only when the running version is the smaller number and is not the one in
// review. Since the dots are simply dropped, the parts are not compared one by one: 1.10 becomes
// 110 and counts as older than 1.9.9, which becomes 199.
TEST(VersionCompare, DotsRemovedThenComparedAsIntegers) {
    struct Case {
        const char* running;
        const char* published;
        const char* review;
        bool update;
    };
    // A review version of "0.0.0" equals none of the running versions here, so the numbers alone
    // decide in those rows. If either side cannot be read as a number there is no update; "..." is
    // such a case, because nothing is left once the dots are gone.
    const Case cases[] = {
        {"1.2.0", "1.3.0", "1.2.0", false},  // the running version is in review
        {"1.2.0", "1.3.0", "0.0.0", true},
        {"1.3.0", "1.3.0", "0.0.0", false},
        {"1.4.0", "1.3.0", "0.0.0", false},
        {"1.10", "1.9.9", "0.0.0", true},  // 110 < 199
        {"1.9.9", "1.10", "0.0.0", false},
        {"1.2.0", "1.3.0b", "0.0.0", false},  // not a number: never an update
        {"v1.2", "1.3.0", "0.0.0", false},
        {"1.2.0", "", "0.0.0", false},
        {"1.2.0", "...", "0.0.0", false},
        {"1.2.0", "-1.3.0", "0.0.0", false},
        {"1.2.0", "99999999999999999999999", "0.0.0", false},  // too large to read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launcher::UpdatePublished(c.running, c.published, c.review), c.update)
            << c.running << " against " << c.published << " in review " << c.review;
    }
}

}  // namespace
