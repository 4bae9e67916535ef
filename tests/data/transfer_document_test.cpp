// The transfer document: built from the settings store line by line, and a
// load that writes a valid document whole or changes nothing at all.
#include "data/transfer_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "data/DataMng.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/system/settings.h"

namespace {

using engine::Settings;
using nlohmann::json;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// A document as an older or a foreign device could have written it, from a
// JSON value (the layout of the lines does not matter to a load).
json FreshDocument() {
    json stages = json::array();
    for (int s = 0; s < 11; ++s) {
        stages.push_back({{"recStageStep", 0},
                          {"recStageTurn", 0},
                          {"recStagePlay", 0},
                          {"recStageLv", "not,not,not"}});
    }
    return {{"recTotalStep", 0},
            {"recTotalTurn", 0},
            {"recStoneCnt", 0},
            {"setStageOpen", "true,true,false,false,false,false,false,false,false,false,false"},
            {"recStageData", stages},
            {"setCharaBodyOpen", "true,false,false,false,false,false"},
            {"setCharaEyeOpen",
             "true,false,false,false,false,false,false,false,false,false,false,false,false,false,"
             "false,false,false,false,false,false"},
            {"setCharaPartsOpen",
             "true,false,false,false,false,false,false,false,false,false,false,false,false,false,"
             "false,false"},
            {"setCharaBody", 0},
            {"setCharaEye", 0},
            {"setCharaParts", 0},
            {"setColorBody", 0},
            {"setColorEye", 0},
            {"setColorParts", 0},
            {"setColorPalleteOpen", "False"}};
}

class TransferDocumentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnhill_transfer_doc_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(Settings::Open(dir_ / "settings.db"));
    }
    void TearDown() override {
        Settings::Close();
        std::filesystem::remove_all(dir_);
    }

    // The first-run values of a new installation, as DataMng writes them.
    void FreshInstall() {
        engine::Object::Create("Managers")->AddComponent<DataMng>();
        host_.Step();
    }

    // Progress on every kind of key, different from the first-run values.
    void SomeProgress() {
        Settings::SetInt("recTotalStep", 4321);
        Settings::SetInt("recTotalTurn", 654);
        Settings::SetInt("recStoneCnt", 375);
        Settings::SetString("setStageOpen",
                            "True,True,False,False,True,False,False,False,False,False,True");
        for (int s = 0; s < 11; ++s) {
            const std::string n = std::to_string(s);
            Settings::SetInt("recStageStep" + n, 100 * s + 7);
            Settings::SetInt("recStageTurn" + n, 10 * s + 3);
            Settings::SetInt("recStagePlay" + n, s + 1);
            Settings::SetString("recStageLv" + n, s % 2 == 0 ? "clear,clear,not" : "clear,not,not");
        }
        Settings::SetString("setCharaBodyOpen", "True,False,True,False,False,True");
        Settings::SetString("setCharaEyeOpen",
                            "True,False,False,True,False,False,False,False,False,False,False,"
                            "False,False,False,False,False,False,False,False,True");
        Settings::SetString("setCharaPartsOpen",
                            "True,True,False,False,False,False,False,False,False,False,False,"
                            "False,False,False,False,True");
        Settings::SetInt("setCharaBody", 5);
        Settings::SetInt("setCharaEye", 19);
        Settings::SetInt("setCharaParts", 15);
        Settings::SetInt("setColorBody", 3);
        Settings::SetInt("setColorEye", 15);
        Settings::SetInt("setColorParts", 7);
        Settings::SetString("setColorPalleteOpen", "True");
    }

    std::filesystem::path dir_;
    engine::HeadlessHost host_{{.audio = false}};
};

TEST_F(TransferDocumentTest, AFreshInstallsDocumentHas29LinesInMemberOrder) {
    FreshInstall();
    const std::string document = TransferDocument::Build();
    EXPECT_NE(document.back(), '\n');
    const std::vector<std::string> lines = Lines(document);
    ASSERT_EQ(lines.size(), 29u) << document;
    EXPECT_EQ(lines[0], "{");
    EXPECT_EQ(lines[1], "\"recTotalStep\": 0,");
    EXPECT_EQ(lines[2], "\"recTotalTurn\": 0,");
    EXPECT_EQ(lines[3], "\"recStoneCnt\": 0,");
    EXPECT_EQ(
        lines[4],
        "\"setStageOpen\": \"true,true,false,false,false,false,false,false,false,false,false\",");
    EXPECT_EQ(lines[5], "\"recStageData\": [");
    for (int s = 0; s < 11; ++s) {
        const std::string stage =
            "{\"recStageStep\":0,\"recStageTurn\":0,\"recStagePlay\":0,\"recStageLv\":\"not,not,"
            "not\"}";
        EXPECT_EQ(lines[6 + static_cast<std::size_t>(s)], s < 10 ? stage + "," : stage) << s;
    }
    EXPECT_EQ(lines[17], "],");
    EXPECT_EQ(lines[18], "\"setCharaBodyOpen\": \"true,false,false,false,false,false\",");
    EXPECT_EQ(lines[21], "\"setCharaBody\": 0,");
    EXPECT_EQ(lines[26], "\"setColorParts\": 0,");
    EXPECT_EQ(lines[27], "\"setColorPalleteOpen\": \"False\"");
    EXPECT_EQ(lines[28], "}");
    // Whatever its layout, it is JSON that a load takes.
    EXPECT_TRUE(TransferDocument::Check(document).Valid());
}

TEST_F(TransferDocumentTest, ADocumentLoadedElsewhereReproducesEveryKeyAndNegativesStayBare) {
    SomeProgress();
    Settings::SetInt("recTotalTurn", -12);
    const std::string document = TransferDocument::Build();
    EXPECT_NE(document.find("\"recTotalTurn\": -12,\n"), std::string::npos);
    const json saved = json::parse(Settings::DumpJson());

    // Another device: a fresh install with more stones than the document has.
    Settings::DeleteAll();
    FreshInstall();
    Settings::SetInt("recStoneCnt", 9999);
    const TransferDocument::LoadOutcome outcome = TransferDocument::Apply(document);
    ASSERT_TRUE(outcome.success) << outcome.reason;
    EXPECT_EQ(outcome.reason, "success");
    const json loaded = json::parse(Settings::DumpJson());
    for (const auto& [key, value] : saved.items()) {
        EXPECT_EQ(loaded.value(key, json()), value) << key;
    }
    EXPECT_EQ(Settings::GetInt("recStoneCnt"), 375);
    // Written to the file, not only to the copy reads come from.
    Settings::Close();
    ASSERT_TRUE(Settings::Open(dir_ / "settings.db"));
    EXPECT_EQ(Settings::GetString("setColorPalleteOpen"), "True");
    EXPECT_EQ(Settings::GetInt("recStageStep10"), 1007);
}

// What an older version's device may have written: fewer stages and items,
// no colour choices or palette flag, capitalised words, members this version
// does not know.
TEST_F(TransferDocumentTest, OlderDocumentsLoadWithFirstValuesForWhatTheyLack) {
    SomeProgress();
    json old = FreshDocument();
    old["recStoneCnt"] = 80;
    json stages = json::array();
    for (int s = 0; s < 8; ++s) {
        stages.push_back({{"recStageStep", 50 + s},
                          {"recStageTurn", 5},
                          {"recStagePlay", 2},
                          {"recStageLv", "clear,not,not"}});
    }
    old["recStageData"] = stages;
    old["setStageOpen"] = "TRUE,True,true,False,False,False,False,False";
    old["setCharaBodyOpen"] = "True,True,False,True";
    old["setCharaBody"] = 3;
    old.erase("setColorBody");
    old.erase("setColorEye");
    old.erase("setColorParts");
    old.erase("setColorPalleteOpen");
    old["someLaterMember"] = {1, 2, 3};

    const TransferDocument::LoadOutcome outcome = TransferDocument::Apply(old.dump());
    ASSERT_TRUE(outcome.success) << outcome.reason;
    EXPECT_EQ(Settings::GetInt("recStoneCnt"), 80);
    EXPECT_EQ(Settings::GetInt("recStageStep7"), 57);
    EXPECT_EQ(Settings::GetString("recStageLv7"), "clear,not,not");
    // The stages the older version lacked: never played, on this device too.
    for (int s = 8; s < 11; ++s) {
        const std::string n = std::to_string(s);
        EXPECT_EQ(Settings::GetInt("recStageStep" + n, -1), 0) << s;
        EXPECT_EQ(Settings::GetInt("recStagePlay" + n, -1), 0) << s;
        EXPECT_EQ(Settings::GetString("recStageLv" + n), "not,not,not") << s;
    }
    // Short lists are lengthened with locked entries, as a start does.
    EXPECT_EQ(Settings::GetString("setCharaBodyOpen"), "True,True,False,True,false,false");
    EXPECT_EQ(DataMng::StageCnt, 11);
    EXPECT_EQ(Settings::GetString("setStageOpen"),
              "TRUE,True,true,False,False,False,False,False,false,false,false");
    EXPECT_EQ(Settings::GetInt("setColorBody", -1), 0);
    EXPECT_EQ(Settings::GetInt("setColorEye", -1), 0);
    EXPECT_EQ(Settings::GetInt("setColorParts", -1), 0);
    EXPECT_EQ(Settings::GetString("setColorPalleteOpen"), "False");
    EXPECT_FALSE(Settings::HasKey("someLaterMember"));
}

// Answers that are no complete, valid document change nothing, and say what
// is wrong with them.
TEST_F(TransferDocumentTest, AnythingButAValidDocumentChangesNothing) {
    FreshInstall();
    SomeProgress();
    const std::string before = Settings::DumpJson();
    const std::string valid = FreshDocument().dump();

    auto with = [](const std::function<void(json&)>& change) {
        json doc = FreshDocument();
        change(doc);
        return doc.dump();
    };
    struct Case {
        const char* what;
        std::string body;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"empty", "", "not JSON"},
        {"an HTML page", "<html><body>maintenance</body></html>", "not JSON"},
        {"cut short", valid.substr(0, valid.size() / 2), "not JSON"},
        {"not an object", "[1,2,3]", "not a JSON object"},
        {"a member missing", with([](json& d) { d.erase("recStoneCnt"); }),
         "recStoneCnt is missing"},
        {"a number in a string", with([](json& d) { d["recTotalStep"] = "12"; }),
         "recTotalStep is not an integer"},
        {"a fraction", with([](json& d) { d["recTotalTurn"] = 1.5; }),
         "recTotalTurn is not an integer"},
        {"past 32 bits", with([](json& d) { d["recStoneCnt"] = 2147483648LL; }),
         "recStoneCnt is out of range"},
        {"below 32 bits", with([](json& d) { d["recStoneCnt"] = -2147483649LL; }),
         "recStoneCnt is out of range"},
        {"a list that is a number", with([](json& d) { d["setStageOpen"] = 3; }),
         "setStageOpen is not a string"},
        {"stages not an array", with([](json& d) { d["recStageData"] = json::object(); }),
         "recStageData is not an array"},
        {"no stage", with([](json& d) { d["recStageData"] = json::array(); }),
         "recStageData has 0 stages"},
        {"twelve stages", with([](json& d) {
             const json first = d["recStageData"][0];
             d["recStageData"].push_back(first);
         }),
         "recStageData has 12 stages"},
        {"a stage that is a number", with([](json& d) { d["recStageData"][3] = 7; }),
         "recStageData[3] is not an object"},
        {"a stage without its marks",
         with([](json& d) { d["recStageData"][10].erase("recStageLv"); }), "recStageLv is missing"},
        {"a stage record as text",
         with([](json& d) { d["recStageData"][2]["recStagePlay"] = "1"; }),
         "recStageData[2].recStagePlay is not an integer"},
        {"a lane mark unknown",
         with([](json& d) { d["recStageData"][0]["recStageLv"] = "clear,won,not"; }), "lane mark"},
        {"two lane marks", with([](json& d) { d["recStageData"][0]["recStageLv"] = "not,not"; }),
         "three lane marks"},
        {"a list longer than its table",
         with([](json& d) { d["setCharaBodyOpen"] = "true,false,false,false,false,false,true"; }),
         "setCharaBodyOpen has 7 entries"},
        {"a list word unknown", with([](json& d) { d["setCharaPartsOpen"] = "true,yes,false"; }),
         "setCharaPartsOpen holds an entry"},
        {"a list with a blank entry", with([](json& d) { d["setStageOpen"] = "true,,false"; }),
         "setStageOpen holds an entry"},
        {"a body past the table", with([](json& d) { d["setCharaBody"] = 6; }),
         "setCharaBody is 6"},
        {"a negative eye", with([](json& d) { d["setCharaEye"] = -1; }), "setCharaEye is -1"},
        {"a colour past the palette", with([](json& d) { d["setColorEye"] = 16; }),
         "setColorEye is 16"},
        {"a palette flag unknown", with([](json& d) { d["setColorPalleteOpen"] = "maybe"; }),
         "setColorPalleteOpen"},
        {"oversized", with([](json& d) { d["padding"] = std::string(70 * 1024, 'x'); }),
         "larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        const TransferDocument::LoadOutcome outcome = TransferDocument::Apply(c.body);
        EXPECT_FALSE(outcome.success) << c.what;
        EXPECT_EQ(outcome.reason.rfind(TransferDocument::kInvalidPrefix, 0), 0u)
            << c.what << ": " << outcome.reason;
        EXPECT_NE(outcome.reason.find(c.said), std::string::npos)
            << c.what << ": " << outcome.reason;
        EXPECT_EQ(Settings::DumpJson(), before) << c.what;
    }
    // The same document without the fault loads.
    EXPECT_TRUE(TransferDocument::Apply(valid).success);
}

// A store that cannot commit (another program holds its lock) takes none of
// the document, in the file or in what the game reads.
TEST_F(TransferDocumentTest, AStoreThatCannotCommitKeepsItsValues) {
    SomeProgress();
    const std::string before = Settings::DumpJson();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "settings.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const TransferDocument::LoadOutcome outcome = TransferDocument::Apply(FreshDocument().dump());
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(Settings::DumpJson(), before);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    Settings::Close();
    ASSERT_TRUE(Settings::Open(dir_ / "settings.db"));
    EXPECT_EQ(Settings::DumpJson(), before);
}

}  // namespace
