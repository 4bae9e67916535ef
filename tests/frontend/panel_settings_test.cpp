// The settings panel: the music switch with the title music's fades, the
// sound switch, the language switch relabelling the panel at once, and the
// outside pages and mail it hands to the system browser and mail composer
// (recorded in <data>/opened.jsonl on the headless host).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "frontend/CommonObjects.h"
#include "frontend/ModalMenu.h"
#include "frontend/SoundMng.h"
#include "frontend/panel_scene.h"
#include "platform/engine/audio_source.h"
#include "platform/services/game_services.h"
#include "services/RankingMng.h"

namespace {

using panel_test::PanelScene;

class SettingsPanel : public PanelScene {
  protected:
    void SetUp() override {
        PanelScene::SetUp();
        engine::Config::Set("SupportMailAddress", "help@tarnhill.example");
        engine::Config::Set("PartnerPageURL", "https://partner.example/tarnhill");
        engine::Config::Set("StorePageURL", "https://store.example/app?id=");
        engine::Device::SetApplication("com.tarnhill.game", "2.1.0 beta");
        ModalMenu::storeAppId.clear();
    }

    engine::AudioSource* Bgm() {
        return common_.sound->MainBgm->GetComponent<engine::AudioSource>();
    }

    // The last recorded request: its kind and address.
    std::pair<std::string, std::string> LastOpened() {
        const auto lines = Opened();
        if (lines.empty()) {
            return {};
        }
        const auto json = nlohmann::json::parse(lines.back());
        return {json.value("kind", ""), json.value("url", "")};
    }
};

TEST_F(SettingsPanel, MusicSwitchFadesTheTitleMusicAndIsStored) {
    Build();
    Bgm()->SetClip(frontend::LoadClipNow("music/effects/modalOpen"));
    Bgm()->SetLoop(true);
    common_.sound->MainBgmPlay();
    host_->Step(125);
    ASSERT_TRUE(Bgm()->IsPlaying());
    ASSERT_FLOAT_EQ(Bgm()->Volume(), 1.0f);

    Open(3);
    engine::Object* mark = Find("SettingBGM")->Find("Mark");
    EXPECT_TRUE(SpriteShown(mark));

    Press("SettingBGM");
    EXPECT_EQ(StringKey(Key::setMusicFlag), "False");
    EXPECT_FALSE(CmnMng::MusicFlag);
    EXPECT_FALSE(SpriteShown(mark));
    // Out over one second, then stopped.
    host_->Step(30);
    EXPECT_NEAR(Bgm()->Volume(), 0.5f, 0.06f);
    EXPECT_TRUE(Bgm()->IsPlaying());
    host_->Step(32);
    EXPECT_FLOAT_EQ(Bgm()->Volume(), 0.0f);
    EXPECT_FALSE(Bgm()->IsPlaying());

    Press("SettingBGM");
    EXPECT_EQ(StringKey(Key::setMusicFlag), "True");
    EXPECT_TRUE(CmnMng::MusicFlag);
    EXPECT_TRUE(SpriteShown(mark));
    EXPECT_TRUE(Bgm()->IsPlaying());
    // In over two seconds.
    host_->Step(60);
    EXPECT_NEAR(Bgm()->Volume(), 0.5f, 0.06f);
    host_->Step(62);
    EXPECT_FLOAT_EQ(Bgm()->Volume(), 1.0f);
}

TEST_F(SettingsPanel, SoundSwitchIsStoredAndSilencesTheButtons) {
    Build();
    Open(3);
    engine::Object* mark = Find("SettingSound")->Find("Mark");
    EXPECT_TRUE(SpriteShown(mark));
    Press("SettingSound");
    EXPECT_EQ(StringKey(Key::setSoundFlag), "False");
    EXPECT_FALSE(CmnMng::SoundFlag);
    EXPECT_FALSE(SpriteShown(mark));
    Press("SettingSound");
    EXPECT_EQ(StringKey(Key::setSoundFlag), "True");
    EXPECT_TRUE(CmnMng::SoundFlag);
    EXPECT_TRUE(SpriteShown(mark));
    // The pressed look goes once the press is over.
    EXPECT_FALSE(SpriteShown(Find("SettingSound")->Find("Pressed")));
}

TEST_F(SettingsPanel, LanguageSwitchChangesEveryShownText) {
    Build("Japanese");
    Open(3);
    engine::Object* panel = built_.contents[3];
    const auto japanese = ShownTexts(panel);
    ASSERT_GE(japanese.size(), 10u);

    Press("SettingLang");
    EXPECT_EQ(CmnMng::Lang, "English");
    EXPECT_EQ(StringKey(Key::setLanguage), "English");
    const auto english = ShownTexts(panel);
    ASSERT_EQ(english.size(), japanese.size());
    for (std::size_t i = 0; i < english.size(); ++i) {
        EXPECT_EQ(english[i].first, japanese[i].first);
        if (english[i].first == "SettingName/PlayerName" && !RankingMng::PlayerName().empty()) {
            // The board name is the player's, in no language.
            EXPECT_EQ(english[i].second, japanese[i].second);
            continue;
        }
        EXPECT_NE(english[i].second, japanese[i].second) << english[i].first;
        EXPECT_FALSE(english[i].second.empty()) << english[i].first;
    }
    EXPECT_EQ(Modal().TopLogo->text, "Settings");

    Press("SettingLang");
    EXPECT_EQ(StringKey(Key::setLanguage), "Japanese");
    EXPECT_EQ(ShownTexts(panel), japanese);
}

TEST_F(SettingsPanel, SupportMailHasTheSameSubjectInBothLanguages) {
    // The composer escapes the subject once for the mailto: address; the
    // blank of this version shows that nothing escapes it twice.
    const std::string expected =
        "mailto:help@tarnhill.example?subject=Tarnhill_Android_2.1.0%20beta&body=";
    for (const std::string language : {"Japanese", "English"}) {
        SCOPED_TRACE(language);
        Build(language);
        Open(3);
        Press("SettingSupport");
        EXPECT_EQ(LastOpened(), std::make_pair(std::string("mail"), expected));
        host_.reset();
    }
    EXPECT_EQ(Opened().size(), 2u);
}

TEST_F(SettingsPanel, ReviewAndPartnerOpenTheirPagesInTheBrowser) {
    Build();
    Open(3);
    Press("SettingReview");
    EXPECT_EQ(LastOpened(),
              std::make_pair(std::string("browser"),
                             std::string("https://store.example/app?id=com.tarnhill.game")));
    // Once the launcher knows the store's id for the game, that one.
    ModalMenu::storeAppId = "com.tarnhill.store";
    Press("SettingReview");
    EXPECT_EQ(LastOpened().second, "https://store.example/app?id=com.tarnhill.store");
    Press("Ovitt");
    EXPECT_EQ(LastOpened(), std::make_pair(std::string("browser"),
                                           std::string("https://partner.example/tarnhill")));
    ModalMenu::storeAppId.clear();
}

TEST_F(SettingsPanel, TransferAndNameButtonsReachTheirScreens) {
    Build();
    Open(3);
    int transfers = 0;
    const auto id = ModalMenu::transferOpen.Add([&](engine::Object* screen) {
        ++transfers;
        EXPECT_EQ(screen, nullptr);
    });
    Press("SettingTransfer");
    EXPECT_EQ(transfers, 1);
    EXPECT_FALSE(SpriteShown(Find("SettingTransfer")->Find("Pressed")));
    ModalMenu::transferOpen.Remove(id);

    const std::string name = RankingMng::PlayerName();
    EXPECT_EQ(Modal().PlayerNameText->text, name.empty() ? "未設定" : name);
    EXPECT_EQ(Modal().TransferBtnText->text, "データ引き継ぎ");
}

// Boards that list the player under a name the test changes.
class NamedBoards : public engine::LocalGameServices {
  public:
    using engine::LocalGameServices::LocalGameServices;
    std::string PlayerName() const override { return name; }
    std::string name = "Climber 7";
};

TEST_F(SettingsPanel, NameButtonShowsTheBoardNameAndFollowsARename) {
    auto boards = std::make_unique<NamedBoards>(dir_ / "boards.json");
    NamedBoards* named = boards.get();
    engine::GameServices::SetActive(std::move(boards));
    Build("English");
    Open(3);
    EXPECT_EQ(Modal().PlayerNameText->text, "Climber 7");
    // Renamed in the entry screen while the settings stay open.
    named->name = "Summit Sam";
    host_->Step(31);
    EXPECT_EQ(Modal().PlayerNameText->text, "Summit Sam");
    host_.reset();
    engine::GameServices::SetActive(nullptr);
}

}  // namespace
