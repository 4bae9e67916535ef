// The house-ad service: what a creative file may be, how the operator's fill
// settings decide the answers on both back ends, the counts per unit, and the
// admin commands that import the creatives the build makes from the app list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "server/ad_rules.h"
#include "server/ad_service.h"
#include "server/store.h"
#include "server/support/server_fixture.h"

using testsupport::Backend;
using testsupport::Reply;
using testsupport::ServerFixture;
using testsupport::TempDir;
using Json = nlohmann::json;

namespace {

// The build must define this macro as a string: the path of the server program that Admin starts
// as a separate process.
const std::string kBinary = TARNHILL_SERVER_BINARY;

// Writes just the start of a PNG: the signature, then an IHDR chunk with both sizes as four bytes,
// highest first. A width of 640 is 0x280 and becomes 00 00 02 80. There is no pixel data and no
// real checksum, so the result suits code that reads the header and not a full decoder.
std::string Png(uint32_t w, uint32_t h) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // The explicit length matters: without it the string would end at the first zero byte and the
    // chunk length of 13 would be lost.
    png += std::string("\0\0\0\x0dIHDR", 8);
    for (uint32_t v : {w, h}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            png += static_cast<char>((v >> shift) & 0xFF);
        }
    }
    // Nine of these bytes stand for the rest of the header: five that finish the 13 bytes of IHDR
    // data and four for the checksum. The last four are padding.
    png += std::string(13, '\0');
    return png;
}

// Writes enough of a JPEG for a reader that walks its segments to find the size. The frame header
// holds the height before the width, so 300 by 250 ends as 00 FA 01 2C.
std::string Jpeg(uint16_t w, uint16_t h) {
    // SOI, an APP0 segment of 16 bytes, then a baseline start-of-frame.
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10", 6);
    // A segment's length counts its own two bytes, so a length of 16 leaves 14 bytes of filler.
    // One byte more or less and a reader that skips by length would miss the frame marker.
    jpeg += std::string(14, 'J');
    // The marker, a length of 17 and a sample depth of 8 bits; the height must follow directly.
    jpeg += std::string("\xFF\xC0\x00\x11\x08", 5);
    jpeg += static_cast<char>(h >> 8);
    jpeg += static_cast<char>(h & 0xFF);
    jpeg += static_cast<char>(w >> 8);
    jpeg += static_cast<char>(w & 0xFF);
    // Ten bytes complete the 17 of the frame segment, and two more lie behind it.
    jpeg += std::string(12, '\0');
    return jpeg;
}

// A short Ogg Theora video made by GStreamer, the encoder the build uses.
std::string MakeVideo(const TempDir& dir, int frames, int fps) {
    // The clip is written inside the caller's TempDir, and a second call with the same directory
    // writes to the same path.
    const std::string file = dir / "clip.ogv";
    // The length of the clip is frames divided by fps, and its size is fixed at 64 by 48, which
    // the cases below expect. A failed run is recorded, but the function still goes on to read the
    // file.
    const int rc = testsupport::Run(
        {"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=" + std::to_string(frames), "!",
         "video/x-raw,width=64,height=48,framerate=" + std::to_string(fps) + "/1", "!", "theoraenc",
         "!", "oggmux", "!", "filesink", "location=" + file});
    EXPECT_EQ(rc, 0) << "gst-launch-1.0 could not make a video";
    return testsupport::ReadFile(file);
}

TEST(AdRulesTest, CreativesAreKnownByTheirBytesNotTheirNames) {
    TempDir dir("ads-rules");
    const std::string video = MakeVideo(dir, 30, 10);
    struct Case {
        const char* what;
        std::string data;
        std::string mime;  // empty: refused
        int w, h;
    };
    // The refused cases each break one thing. Twenty bytes of the PNG hold the signature, the
    // chunk head and the width, but not the height. The JPEG stops right after announcing a
    // 16-byte segment, so no frame is ever reached. The Ogg case has the container's magic and
    // then zeros where a Theora header would be.
    const Case cases[] = {
        {"png", Png(640, 100), "image/png", 640, 100},
        {"jpeg", Jpeg(300, 250), "image/jpeg", 300, 250},
        {"theora", video, "video/ogg", 64, 48},
        {"png cut inside its header", Png(640, 100).substr(0, 20), "", 0, 0},
        {"png of no size", Png(0, 100), "", 0, 0},
        {"jpeg without a frame", std::string("\xFF\xD8\xFF\xE0\x00\x10", 6), "", 0, 0},
        {"ogg that is not theora", std::string("OggS") + std::string(60, '\0'), "", 0, 0},
        {"html", "<html><body>hello</body></html>", "", 0, 0},
        {"empty", "", "", 0, 0},
    };
    for (const Case& c : cases) {
        const auto sniff = srv::SniffCreative(c.data);
        // An empty mime marks a refusal, and the loop moves on because there is no result to look
        // into.
        if (c.mime.empty()) {
            EXPECT_FALSE(sniff) << c.what;
            continue;
        }
        ASSERT_TRUE(sniff) << c.what;
        EXPECT_EQ(sniff->mime, c.mime) << c.what;
        EXPECT_EQ(sniff->width, c.w) << c.what;
        EXPECT_EQ(sniff->height, c.h) << c.what;
    }
    // 30 frames at 10 a second.
    EXPECT_EQ(srv::OggTheoraSeconds(video), 3);
    // A picture has no running time, so the answer is empty and not zero seconds.
    EXPECT_FALSE(srv::OggTheoraSeconds(Png(1, 1)));

    // AdCreativeProblem answers with a text: empty means accepted, anything else is the reason for
    // refusal. Real content of the wrong kind is refused as firmly as an unknown kind.
    EXPECT_EQ(srv::AdCreativeProblem("banner", Png(640, 100)), "");
    EXPECT_EQ(srv::AdCreativeProblem("video", video), "");
    EXPECT_NE(srv::AdCreativeProblem("video", Png(640, 100)), "");
    EXPECT_NE(srv::AdCreativeProblem("banner", video), "");
    EXPECT_NE(srv::AdCreativeProblem("poster", Png(640, 100)), "");
    // The header alone is 37 bytes, so this is 37 over the limit whatever the limit is. It still
    // starts as a good PNG, which leaves the size as the reason to refuse it.
    std::string huge = Png(640, 100) + std::string(srv::AdCreativeLimit("banner"), '\0');
    EXPECT_NE(srv::AdCreativeProblem("banner", huge), "");
}

TEST(AdRulesTest, NetworksServeTheirOwnKindsOnly) {
    struct Case {
        const char* network;
        const char* kind;
        bool served;
    };
    // The table lists which kinds a network serves. The last two rows are an unknown network and
    // an unknown kind, both refused in the same way as a known pair that does not match.
    const Case cases[] = {
        {"full", "banner", true},   {"full", "rectangle", true}, {"full", "interstitial", true},
        {"full", "video", true},    {"basic", "banner", true},   {"basic", "interstitial", true},
        {"basic", "video", false},  {"video", "video", true},    {"video", "banner", false},
        {"other", "banner", false}, {"full", "poster", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(srv::AdUnitProblem(c.network, c.kind).empty(), c.served)
            << c.network << " " << c.kind;
    }
    // The kind comes first, then the event. Completing makes sense for a video and not for a
    // banner, and an event outside the known set is refused.
    EXPECT_TRUE(srv::AdEventProblem("video", "complete").empty());
    EXPECT_FALSE(srv::AdEventProblem("banner", "complete").empty());
    EXPECT_FALSE(srv::AdEventProblem("banner", "purchase").empty());
    EXPECT_TRUE(srv::ValidAdUnit("ca-app-pub-1/2345"));
    EXPECT_FALSE(srv::ValidAdUnit(""));
    EXPECT_FALSE(srv::ValidAdUnit("a b"));
    // 65 characters are too many for a unit name.
    EXPECT_FALSE(srv::ValidAdUnit(std::string(65, 'a')));
}

TEST(AdRulesTest, Base64KeepsEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    // Base64 works in groups of three bytes, so lengths 0, 1, 2 and 3 cover the empty input, both
    // paddings and a full group. The 256-byte string adds every byte value, zero included, and
    // leaves a remainder of one.
    for (const std::string& data :
         {std::string(), std::string("a"), std::string("ab"), std::string("abc"), all}) {
        const auto back = srv::Base64Decode(srv::Base64Encode(data));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, data);
    }
    // Three characters are not a whole group of four, and in the next line the exclamation mark is
    // outside the alphabet. Decoding reports both with an empty result.
    EXPECT_FALSE(srv::Base64Decode("abc"));
    EXPECT_FALSE(srv::Base64Decode("ab!d"));
}

// Runs every test below once per back end, each with a new server. The tests talk to the server
// over HTTP and prepare or inspect its data through the Store directly.
class AdServiceTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerFixture>(GetParam());
        srv::Store& store = server_->Store();
        // Three apps, so that two are left to advertise when one of them asks. The names and
        // package names are built from the bundle, which lets a test work out the expected answer
        // from the app it was given.
        for (const char* bundle : {"tarnhill", "puddlepost", "lanternlane"}) {
            srv::AppRecord app;
            app.bundle = bundle;
            app.nameEn = std::string("Name of ") + bundle;
            store.PutApp(app);
            store.PutPlatform({bundle, "Android", std::string("org.example.") + bundle, "1.0.0"});
        }
    }
    // Returns the id that appears in the creative's address. Giving each banner its own width lets
    // a test tell whose bytes came back.
    int64_t AddBanner(const std::string& bundle, uint32_t w = 640) {
        const std::string png = Png(w, 100);
        return server_->Store().AddAdCreative({0, bundle, "banner", "image/png", int(w), 100, 0},
                                              png);
    }
    // A no-fill is a normal answer with status 200, so this helper fits both outcomes; refused
    // requests have to use Get directly. A body that is not JSON gives a discarded value and no
    // exception from the parser.
    Json Serve(const std::string& query) {
        const Reply reply = server_->Get("/ads/v1/serve?" + query);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body, nullptr, false);
    }
    std::unique_ptr<ServerFixture> server_;
};

TEST_P(AdServiceTest, FillsWithTheOtherAppsInTurnAndTheirStorePages) {
    // The asking app has a banner too; without it, the check that it is never offered to itself
    // would prove nothing.
    AddBanner("tarnhill");
    const int64_t puddle = AddBanner("puddlepost", 641);
    const int64_t lantern = AddBanner("lanternlane", 642);
    std::set<std::string> seen;
    // Two banners are eligible, so four requests give each the chance to come up twice. The set
    // compared after the loop needs both to have been seen and nothing else.
    for (int i = 0; i < 4; ++i) {
        const Json ad = Serve("network=basic&kind=banner&unit=loc-1&app=tarnhill&os=Android");
        // The default given to value is the failing answer, so a reply that lacks the field fails
        // the test.
        ASSERT_TRUE(ad.value("fill", false)) << ad.dump();
        EXPECT_NE(ad["app"], "tarnhill") << "a game does not advertise itself to its players";
        EXPECT_EQ(ad["store_id"], "org.example." + ad["app"].get<std::string>());
        EXPECT_EQ(ad["name"], "Name of " + ad["app"].get<std::string>());
        EXPECT_EQ(ad["type"], "image/png");
        seen.insert(ad["creative"].get<std::string>());
        // The creative's bytes are the ones stored, with their type.
        const Reply bytes = server_->Get("/" + ad["creative"].get<std::string>());
        EXPECT_EQ(bytes.status, 200);
        // The widths 641 and 642 differ, so this ties the downloaded bytes to the very ad that was
        // announced.
        EXPECT_EQ(srv::SniffCreative(bytes.body)->width, ad["width"].get<int>());
        EXPECT_EQ(bytes.headers.find("Content-Type")->second, "image/png");
    }
    EXPECT_EQ(seen, (std::set<std::string>{"ads/v1/creative/" + std::to_string(puddle),
                                           "ads/v1/creative/" + std::to_string(lantern)}));
    // A kind with no creative at all answers the network's no-fill.
    const Json none = Serve("network=full&kind=rectangle&unit=u-2&app=tarnhill");
    EXPECT_FALSE(none.value("fill", true));
    EXPECT_EQ(none["message"], srv::kNoFillMessage);
    EXPECT_EQ(server_->Get("/ads/v1/creative/999999").status, 404);
}

TEST_P(AdServiceTest, TheOperatorsFailureAndDelayAreWhatTheNetworkAnswers) {
    AddBanner("puddlepost");
    // The fields are network, kind, mode, message and delay in milliseconds. A banner is in stock,
    // so the failure that follows can come from this setting alone.
    server_->Store().PutAdFill({"full", "banner", "fail", "No ad to show", 0});
    const Json failed = Serve("network=full&kind=banner&unit=u-1&app=tarnhill");
    EXPECT_FALSE(failed.value("fill", true));
    EXPECT_EQ(failed["message"], "No ad to show");
    EXPECT_EQ(failed["unit"], "u-1");
    // Another network's banner still fills: the game's fall-back has an ad.
    EXPECT_TRUE(Serve("network=basic&kind=banner&unit=loc-1&app=tarnhill").value("fill", false));

    server_->Store().PutAdFill({"basic", "banner", "fill", "", 400});
    // A steady clock is used because a change of the system time must not alter the measured span.
    // Just the lower bound is checked, so a slow machine cannot fail the test.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Serve("network=basic&kind=banner&unit=loc-1&app=tarnhill").value("fill", false));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));

    // With the setting gone the pair goes back to filling, which shows that no setting means fill.
    EXPECT_TRUE(server_->Store().DeleteAdFill("full", "banner"));
    EXPECT_TRUE(Serve("network=full&kind=banner&unit=u-1&app=tarnhill").value("fill", false));
}

TEST_P(AdServiceTest, EventsAreCountedPerUnitAndBadRequestsRefused) {
    const std::vector<std::pair<std::string, std::string>> events = {
        {"impression", "banner"}, {"impression", "banner"}, {"click", "banner"},
        {"impression", "video"},  {"complete", "video"},
    };
    for (const auto& [event, kind] : events) {
        // The network has to serve the kind or the event would be refused: basic has no video.
        const std::string network = kind == "video" ? "video" : "basic";
        const Reply r = server_->Post(
            "/ads/v1/event",
            {{"network", network}, {"kind", kind}, {"unit", "u-" + kind}, {"event", event}});
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.body, "ok");
    }
    const auto counts = server_->Store().AdCounts();
    // Five events fold into two rows, one per unit: two impressions and a click for the banner,
    // one impression and one completion for the video. The check stops the test before the rows
    // are indexed, and the lines below also rely on basic being listed first.
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].network, "basic");
    EXPECT_EQ(counts[0].unit, "u-banner");
    EXPECT_EQ(counts[0].impressions, 2);
    EXPECT_EQ(counts[0].clicks, 1);
    EXPECT_EQ(counts[1].completions, 1);

    // In turn: an event that does not fit the kind, a kind the network does not serve, a unit with
    // a blank in it, and no unit at all.
    const std::vector<testsupport::Fields> refused = {
        {{"network", "basic"}, {"kind", "banner"}, {"unit", "u"}, {"event", "complete"}},
        {{"network", "basic"}, {"kind", "video"}, {"unit", "u"}, {"event", "impression"}},
        {{"network", "full"}, {"kind", "banner"}, {"unit", "a b"}, {"event", "click"}},
        {{"network", "full"}, {"kind", "banner"}, {"event", "click"}},
    };
    for (const auto& fields : refused) {
        const Reply r = server_->Post("/ads/v1/event", fields);
        EXPECT_EQ(r.status, 400) << testsupport::EncodeForm(fields);
        // Searching backwards from position 0 can match at the very start alone, so this tests for
        // a prefix.
        EXPECT_EQ(r.body.rfind("Error: ", 0), 0u) << r.body;
    }
    EXPECT_EQ(server_->Get("/ads/v1/serve?network=video&kind=banner&unit=u").status, 400);
    EXPECT_EQ(server_->Get("/ads/v1/serve?network=full&kind=banner").status, 400);
    EXPECT_EQ(server_->Store().AdCounts().size(), 2u) << "nothing refused was counted";
}

INSTANTIATE_TEST_SUITE_P(Backends, AdServiceTest,
                         testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendParamName);

// Runs one admin command and returns its exit status. Nothing is kept between calls except what
// the command wrote to the database. The output is cleared first, so a search in it cannot match
// text from an earlier run.
int Admin(const std::string& db, std::vector<std::string> args, std::string* output) {
    std::vector<std::string> argv = {kBinary, "admin", "--db", db};
    argv.insert(argv.end(), args.begin(), args.end());
    output->clear();
    return testsupport::Run(argv, output);
}

TEST(AdAdminTest, ImportsTheBuildsHouseAdsAndSetsTheFills) {
    // The test needs the baked ads in the build folder and stops here, with a message, when they
    // are not there.
    const char* build = std::getenv("TARNHILL_BINARY_DIR");
    ASSERT_NE(build, nullptr);
    const std::filesystem::path folder = std::filesystem::path(build) / "assets/server/ads";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder << " (made by bake_ads)";
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // A true adds one, so this counts the regular files directly in the folder.
        files += entry.is_regular_file();
    }
    const char* source = std::getenv("TARNHILL_SOURCE_DIR");
    TempDir dir("ads-admin");
    const std::string db = "sqlite:" + (dir / "ads.db");
    std::string out;
    // The seed runs before the import, on the same database file, so the later commands find its
    // data in place.
    ASSERT_EQ(Admin(db, {"seed", std::string(source) + "/server/seed/dev-seed.json"}, &out), 0)
        << out;
    ASSERT_EQ(Admin(db, {"ads", "import", folder.string()}, &out), 0) << out;
    // One line per file, each a creative of its kind.
    size_t lines = 0;
    // Each search starts one past the last hit, which moves the loop forward and ends it when no
    // hit is left.
    for (size_t at = out.find("creative #"); at != std::string::npos;
         at = out.find("creative #", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, files) << out;
    EXPECT_NE(out.find("video video/ogg"), std::string::npos) << out;

    ASSERT_EQ(
        Admin(db, {"ads", "fail", "full", "interstitial", "--message", "Timeout", "--delay", "250"},
              &out),
        0)
        << out;
    ASSERT_EQ(Admin(db, {"ads", "show"}, &out), 0);
    // The match includes the column spacing, so a change to the layout of the listing must be made
    // here as well.
    EXPECT_NE(out.find("full   interstitial  fail \"Timeout\", after 250 ms"), std::string::npos)
        << out;
    // The command keeps the same rules as the service: basic serves no video. A delay has to lie
    // within bounds, and both a negative and a very large one are refused.
    EXPECT_NE(Admin(db, {"ads", "fail", "basic", "video"}, &out), 0);
    EXPECT_NE(Admin(db, {"ads", "fill", "full", "banner", "--delay", "-1"}, &out), 0);
    EXPECT_NE(Admin(db, {"ads", "fill", "full", "banner", "--delay", "999999"}, &out), 0);

    // A file that is no picture, or one too large, is refused and nothing stored.
    testsupport::WriteFile(dir / "page.png", "<html></html>");
    EXPECT_NE(Admin(db, {"ads", "add", "puddlepost", "banner", dir / "page.png"}, &out), 0);
    EXPECT_NE(out.find("not a PNG or JPEG"), std::string::npos) << out;
    EXPECT_NE(Admin(db, {"ads", "add", "nosuchapp", "banner", dir / "page.png"}, &out), 0);
    ASSERT_EQ(Admin(db, {"ads", "show"}, &out), 0);
    size_t shown = 0;
    for (size_t at = out.find("creative #"); at != std::string::npos;
         at = out.find("creative #", at + 1)) {
        ++shown;
    }
    // The listing still has one line per imported file, so the refused additions left nothing
    // behind.
    EXPECT_EQ(shown, files);
}

}  // namespace
