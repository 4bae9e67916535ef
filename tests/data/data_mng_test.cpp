#include "data/DataMng.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/stored_keys.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/system/device.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"

namespace {

using engine::Settings;

std::string S(std::string_view key) {
    return std::string(key);
}

// A fresh settings store and scene per test; Create() builds the managers'
// object with DataMng the way the scene assembly does: fields first, then the
// object becomes active and the component is created.
class DataMngFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnhill_data_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(Settings::Open(dir_ / "settings.db"));
        engine::Device::ResetOverrides();
        ASSERT_TRUE(engine::Device::ApplyOverride("language", "Japanese"));
        ASSERT_TRUE(engine::Device::ApplyOverride("now", "2026-03-01T10:00:00+09:00"));
        ASSERT_TRUE(engine::Device::ApplyOverride("utc-offset", "+09:00"));
        for (int k = 0; k < 10; ++k) {
            images_.push_back({"art/num" + std::to_string(k)});
        }
    }

    void TearDown() override {
        Settings::Close();
        engine::Device::ResetOverrides();
        std::filesystem::remove_all(dir_);
    }

    DataMng* Create() {
        engine::Object* managers = engine::Object::Create("Managers");
        managers->SetActive(false);
        for (int i = 0; i < DataMng::kStoneDigits; ++i) {
            engine::Object* slot = engine::Object::Create("StoneDig" + std::to_string(i));
            digits_.push_back(slot->AddComponent<engine::Sprite>());
        }
        DataMng* data = managers->AddComponent<DataMng>();
        data->StoneDigs = digits_;
        data->CmnNums = images_;
        managers->SetActive(true);
        return data;
    }

    // The stone counter as text: a digit per slot, '.' for an empty slot,
    // the ones digit last.
    std::string StoneCounter() const {
        std::string text;
        for (auto it = digits_.rbegin(); it != digits_.rend(); ++it) {
            const engine::SpriteImage& image = (*it)->image;
            char shown = image.Empty() ? '.' : '?';
            for (std::size_t k = 0; k < images_.size(); ++k) {
                if (image == images_[k]) {
                    shown = static_cast<char>('0' + k);
                }
            }
            text += shown;
        }
        return text;
    }

    std::filesystem::path dir_;
    engine::HeadlessHost host_{{.audio = false, .http = false}};
    std::vector<engine::SpriteImage> images_;
    std::vector<engine::Handle<engine::Sprite>> digits_;
};

TEST_F(DataMngFixture, FreshInstallStoresEveryFirstValueAndUnlocksTheStarterItems) {
    Create();

    // Every key with a fixed first value that this manager writes, as listed in
    // the key table (the sound, music and switch flags belong to the common
    // manager's start-up).
    for (const StoredKey& key : kStoredKeys) {
        if (key.first != FirstValue::Fixed || key.name.starts_with("setMusic") ||
            key.name.starts_with("setSound") || key.name == Key::setRecFlag ||
            key.name == Key::setFaceFlag) {
            continue;
        }
        const int stages = key.perStage ? DataMng::StageCnt : 1;
        for (int stage = 0; stage < stages; ++stage) {
            const std::string name = key.perStage ? StageKey(key.name, stage) : S(key.name);
            ASSERT_TRUE(Settings::HasKey(name)) << name;
            if (key.type == StoredType::Int) {
                EXPECT_EQ(std::to_string(Settings::GetInt(name)), key.firstValue) << name;
            } else {
                EXPECT_EQ(Settings::GetString(name), key.firstValue) << name;
            }
        }
    }
    EXPECT_EQ(Settings::GetString("recStageLv10"), "not,not,not");
    EXPECT_FALSE(Settings::HasKey("recStageLv11"));

    EXPECT_EQ(DataMng::stageOpen, std::vector<bool>({true, true, false, false, false, false, false,
                                                     false, false, false, false}));
    EXPECT_EQ(DataMng::bodyOpen, std::vector<bool>({true, false, false, false, false, false}));
    ASSERT_EQ(DataMng::eyeOpen.size(), 20u);
    ASSERT_EQ(DataMng::partsOpen.size(), 16u);
    EXPECT_TRUE(DataMng::eyeOpen[0]);
    EXPECT_TRUE(DataMng::partsOpen[0]);
    EXPECT_EQ(DataMng::bodyOpenCnt, 1);
    EXPECT_EQ(DataMng::eyeOpenCnt, 1);
    EXPECT_EQ(DataMng::PartsOpenCnt, 1);
    EXPECT_FALSE(DataMng::palleteOpen);
    EXPECT_EQ(Settings::GetInt("recStoneCnt", -1), 0);
    EXPECT_EQ(StoneCounter(), "....0");

    ASSERT_EQ(DataMng::charaOpenList.size(), 3u);
    EXPECT_EQ(DataMng::charaOpenList[0], &DataMng::bodyOpen);
    EXPECT_EQ(DataMng::charaOpenList[1], &DataMng::eyeOpen);
    EXPECT_EQ(DataMng::charaOpenList[2], &DataMng::partsOpen);
}

TEST_F(DataMngFixture, ExistingValuesAreKeptAndTheCounterShowsTheStones) {
    Settings::SetInt("recStoneCnt", 1234);
    Settings::SetString("setStageOpen", "True,True,True");
    Settings::SetString("recStageLv3", "clear,not,not");
    Settings::SetString("setColorPalleteOpen", "True");
    Settings::SetInt("setCharaEye", 7);
    Create();

    EXPECT_EQ(StoneCounter(), ".1234");
    EXPECT_EQ(Settings::GetString("setStageOpen"), "True,True,True");
    // A short stage list is not lengthened in the store; the rest reads locked.
    EXPECT_EQ(DataMng::stageOpen, std::vector<bool>({true, true, true, false, false, false, false,
                                                     false, false, false, false}));
    EXPECT_EQ(Settings::GetString("recStageLv3"), "clear,not,not");
    EXPECT_EQ(Settings::GetInt("setCharaEye"), 7);
    EXPECT_TRUE(DataMng::palleteOpen);
}

TEST_F(DataMngFixture, ShortItemListsAreLengthenedAtTheNextStart) {
    Settings::SetString("setCharaBodyOpen", "true,false");
    Settings::SetString("setCharaEyeOpen", "True,True,False");
    const std::string longParts =
        "true,true,false,false,false,false,false,false,false,false,false,false,false,false,false,"
        "false,true";
    Settings::SetString("setCharaPartsOpen", longParts);
    Create();

    EXPECT_EQ(Settings::GetString("setCharaBodyOpen"), "true,false,false,false,false,false");
    EXPECT_EQ(Settings::GetString("setCharaEyeOpen"),
              "True,True,False,false,false,false,false,false,false,false,false,false,false,false,"
              "false,false,false,false,false,false");
    // Longer than needed: unchanged in the store, the extra entry ignored.
    EXPECT_EQ(Settings::GetString("setCharaPartsOpen"), longParts);
    EXPECT_EQ(DataMng::bodyOpen, std::vector<bool>({true, false, false, false, false, false}));
    EXPECT_EQ(DataMng::eyeOpenCnt, 2);
    EXPECT_EQ(DataMng::PartsOpenCnt, 2);
    EXPECT_EQ(DataMng::partsOpen.size(), 16u);
}

TEST_F(DataMngFixture, DataSaveWritesCapitalisedWordsAndReloads) {
    DataMng* data = Create();
    const std::vector<bool> eyesBefore = DataMng::eyeOpen;

    DataMng::stageOpen[4] = true;
    (*DataMng::charaOpenList[0])[3] = true;  // the treasure lottery's way in
    DataMng::partsOpen[15] = true;
    data->DataSave();

    EXPECT_EQ(Settings::GetString("setStageOpen"),
              "True,True,False,False,True,False,False,False,False,False,False");
    EXPECT_EQ(Settings::GetString("setCharaBodyOpen"), "True,False,False,True,False,False");
    EXPECT_EQ(Settings::GetString("setCharaEyeOpen"),
              "True,False,False,False,False,False,False,False,False,False,False,False,False,False,"
              "False,False,False,False,False,False");
    EXPECT_EQ(DataMng::eyeOpen, eyesBefore);
    EXPECT_EQ(DataMng::bodyOpenCnt, 2);
    EXPECT_EQ(DataMng::PartsOpenCnt, 2);
    EXPECT_TRUE(DataMng::stageOpen[4]);
    EXPECT_EQ(DataMng::charaOpenList[1], &DataMng::eyeOpen);
    // The palette flag is the dressing panel's to write.
    EXPECT_EQ(Settings::GetString("setColorPalleteOpen"), "False");
}

TEST_F(DataMngFixture, EntriesThatAreNotBooleanWordsReadLocked) {
    Settings::SetString("setStageOpen", "TRUE,1,yes,,true");
    Create();
    EXPECT_EQ(DataMng::stageOpen, std::vector<bool>({true, false, false, false, true, false, false,
                                                     false, false, false, false}));
}

TEST_F(DataMngFixture, RewardPlayTimeIsTheDayBeforeInTheDeviceLocale) {
    struct Case {
        std::string language;
        std::string expected;
    };
    // 1 March 2026 local time: the day before is 28 February.
    const std::vector<Case> cases = {
        {"Japanese", "2026/02/28 0:00:00"},
        {"English", "2/28/2026 12:00:00 AM"},
    };
    for (const Case& c : cases) {
        Settings::DeleteAll();
        ASSERT_TRUE(engine::Device::ApplyOverride("language", c.language));
        Create();
        EXPECT_EQ(Settings::GetString("recRewardPlayTime"), c.expected) << c.language;
    }
    // Once written it is kept (the run end rewrites it, not the start).
    Settings::SetString("recRewardPlayTime", "2025/01/05 0:00:00");
    DataMng::mng->DataLoad();
    EXPECT_EQ(Settings::GetString("recRewardPlayTime"), "2025/01/05 0:00:00");
}

TEST(DataMngTablesTest, StageTableLookups) {
    struct Case {
        int stage;
        bool found;
        int bpm;
        std::string_view titleEn;
        std::string shareJp;
        std::string shareEn;
    };
    const std::vector<Case> cases = {
        {0, true, 120, "Symphony No.40", "交響曲第40番ト短調第1楽章", "Symphony No.40"},
        {2, true, 150, "Prelude\n<size=18>from Opera Carmen</size>", "前奏曲オペラ｢カルメン｣より",
         "Prelude from Opera Carmen"},
        {6, true, 192, "Spring\n<size=18>Vivaldi \"Four Seasons\"</size>",
         "第1番ホ長調｢春｣｢四季｣より", "Spring Vivaldi \"Four Seasons\""},
        {10, true, 180, "Canon", "カノン", "Canon"},
        {11, false, 0, "", "", ""},
        {-1, false, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataMng::IsStage(c.stage), c.found) << c.stage;
        EXPECT_EQ(DataMng::StageBPM(c.stage).has_value(), c.found) << c.stage;
        EXPECT_EQ(DataMng::Title(c.stage, false).has_value(), c.found) << c.stage;
        if (!c.found) {
            EXPECT_FALSE(DataMng::ShareTitle(c.stage, true).has_value());
            continue;
        }
        EXPECT_EQ(*DataMng::StageBPM(c.stage), c.bpm);
        EXPECT_EQ(*DataMng::Title(c.stage, false), c.titleEn);
        EXPECT_EQ(*DataMng::ShareTitle(c.stage, true), c.shareJp);
        EXPECT_EQ(*DataMng::ShareTitle(c.stage, false), c.shareEn);
    }
    EXPECT_EQ(DataMng::Price, (std::array<int, 4>{50, 300, 100, 200}));
    EXPECT_EQ(DataMng::TitleJp[8], "ピアノソナタ｢月光｣\n<size=18>第1楽章より</size>");
}

}  // namespace
