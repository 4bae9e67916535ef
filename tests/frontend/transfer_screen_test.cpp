// The transfer screen over the real title on the headless host, in both
// languages, against a stand-in for the maker's transfer script: its texts,
// the ID entry's rules, the upload and download with every result, and the
// restart of the title after a download.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/transfer_document.h"
#include "frontend/TransferMng.h"
#include "frontend/TransferScreen.h"
#include "frontend/title_scene_support.h"
#include "platform/engine/keys.h"
#include "platform/engine/label.h"
#include "platform/engine/text_input.h"
#include "platform/services/clipboard.h"
#include "platform/system/config.h"
#include "support/transfer_stand_in.h"

namespace {

using tarnhill_test::TransferStandIn;

// The screen's texts as the player reads them, in each language.
struct Expected {
    // Passed to the title's build to choose the language, and also used as the ending of the
    // test's name.
    const char* language;
    // In the order save, load, close.
    std::vector<std::string> captions;
    std::string title;
    std::string opening;
    std::string uploadPrompt;
    std::string idTooShort;
    // The finished upload's text is put together as doneBefore, the ID, doneAfter. The markup
    // opened in the first part is closed in the second.
    std::string doneBefore;
    std::string doneAfter;
    std::string idTaken;
    std::string uploadFailed;
    std::string downloadPrompt;
    std::string downloadDone;
    // Shown when the server has no document for the ID. Every other failed download shows
    // downloadFailed, which asks for another try.
    std::string wrongId;
    std::string downloadFailed;
};

// The texts are compared character by character, markup and line breaks included, so a change to
// the screen's wording has to be made here as well.
const Expected kJapanese = {
    "Japanese",
    {"保　存", "ID入力", "とじる"},
    "データ引き継ぎ",
    "現在のデータを他の端末へ引き継ぐ場合は\n「保　存」\n\n他の端末で保存したデータを読み込む場合は"
    "\n"
    "「ID入力」\n\nのボタンをクリックしてください。",
    "引き継ぎに利用するIDを\n6〜10文字の半角英数字で指定してください。\n\n",
    "IDは6〜10文字の半角英数字で指定してください。",
    "データを保存しました。\n\nあなたのID\n<size=32><color=yellow>",
    "</color></"
    "size>\n\nこのIDを新しい端末で入力してください。\n<size=20>"
    "※データは一定時間経過後に削除されます。</"
    "size>",
    "このIDは既に使われています。\n別のIDを指定してください。",
    "データを保存できませんでした。\nネットワークの状態を確認してください。",
    "他の端末で発行したIDを入力してください。\n",
    "データを更新しました\n<color=white>とじるボタンをクリックするとデータが反映します。</color>",
    "※データを取得できませんでした※\n<color=white>入力されたIDに誤りがあります。</color>",
    "※データを取得できませんでした※\n<color=white>もう一度お試しください。</color>",
};

// Line breaks at the end count too: idTooShort ends with one here and has none in Japanese.
const Expected kEnglish = {
    "English",
    {"Save", "Load", "Close"},
    "Data Take Over",
    "Please click button.\n\nWhen the present data is taken over to other device.\n\"Save\"\n\n"
    "When the data preserved at other device is read.\n\"Load\"",
    "Please specify ID of alphanumeric characters of\n6 to 10 characters to be used in the taken "
    "over.\n\n",
    "Please specify alphanumeric of 6 to 10 characters.\n",
    "Data Saved.\n\nYour ID\n<size=32><color=yellow>",
    "</color></size>\n\nPlease input this ID at new device.\n<size=20>* Data is eliminated after "
    "the fixation time.</size>",
    "Thie ID is already in use.\nPlease specify a different ID.",
    "Data couldn't be saved.\nPlease confirm the state of the network.",
    "Please Enter the issued ID at other device.\n",
    "Data was renewed.\n<color=white>when the close button is clicked, data is reflected.</color>",
    "* Data couldn't be acquired *\n<color=white>There is a mistake in the enter ID.</color>",
    "* Data couldn't be acquired *\n<color=white>Please carry out again.</color>",
};

// The same in both languages, so it is not part of Expected.
constexpr const char* kLoading = "<color=white>Loading...</color>";

// Puts the transfer screen on top of the built title, with a local server answering its requests.
// A test sets the server's answer first, then presses a button, then waits for the result.
class TransferScreenTest : public title_test::TitleFixture {
  protected:
    // The server's address goes into the configuration first, so that it is in place before the
    // title and the transfer screen are built.
    void BuildAll(const std::string& language) {
        engine::Config::Set("LauncherURL", server_.Base());
        ASSERT_NO_FATAL_FAILURE(Build(language));
        // A scene switch left inactive: the test sees it called, the switch
        // itself does not run.
        switch_ = engine::Object::Create("TransferSceneSwitch");
        // Because it starts inactive, ActiveSelf turning true is the sign the tests read for a
        // restart of the title.
        switch_->SetActive(false);
        switch_->AddComponent<LoadMng>();
        transfer_ = std::make_unique<frontend::TransferScreen>(switch_->GetComponent<LoadMng>());
        transfer_->Build();
        host_->Step();
    }
    // Text entry is stopped and the transfer screen destroyed before the title under them is taken
    // down. The server is a member, so it outlives all of these steps.
    void TearDown() override {
        engine::TextInput::Stop();
        transfer_.reset();
        title_test::TitleFixture::TearDown();
        engine::Config::Clear();
    }

    // Valid only after BuildAll; there is no null check.
    TransferMng& Mng() { return *TransferMng::mng; }
    bool Shown(const std::string& name) { return Find(name) != nullptr; }
    // A missing object or label gives a text that matches none of the expected ones, so the check
    // fails with a readable message instead of a crash.
    std::string Text(const std::string& name) {
        engine::Object* object = Find(name);
        engine::Label* label = object != nullptr ? object->GetComponent<engine::Label>() : nullptr;
        return label != nullptr ? label->text : "<hidden>";
    }
    // Relies on the naming of the labels: TransferSaveBtn has its caption in TransferSaveBtnText.
    std::string Caption(const std::string& button) { return Text(button + "Text"); }

    void OpenFromTitle() {
        Click("TransferBtn");
        ASSERT_NE(TransferMng::Current(), nullptr);
    }
    // Text is added to what the field already holds; the frame afterwards lets the screen take it
    // in.
    void Type(const std::string& text) {
        host_->InjectText(text);
        host_->Step();
    }
    // Runs frames until the request's result is on the screen.
    bool WaitResult() {
        // Call it only after the press that started a request. In any other state it returns at
        // once, since nothing is waiting.
        return tarnhill_test::RunUntil(
            *host_, [&] { return Mng().Showing() != TransferMng::State::Waiting; });
    }
    // The number of transfer requests the stand-in has seen.
    std::size_t Requests() { return server_.Bodies().size(); }

    TransferStandIn server_;
    // Not owned here; null until BuildAll has run.
    engine::Object* switch_ = nullptr;
    std::unique_ptr<frontend::TransferScreen> transfer_;
};

// Runs each of its tests once per language. The parameter is a pointer to one of the two constants
// above, and the screen is already built when a test begins.
class TransferScreenInLanguage : public TransferScreenTest,
                                 public ::testing::WithParamInterface<const Expected*> {
  protected:
    const Expected& X() const { return *GetParam(); }
    void SetUp() override {
        // The base must be set up first, as BuildAll works on its host.
        TransferScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(BuildAll(X().language));
    }
};

TEST_P(TransferScreenInLanguage, OpensOnTheChoiceWithItsTexts) {
    ASSERT_NO_FATAL_FAILURE(OpenFromTitle());
    EXPECT_EQ(Mng().Showing(), TransferMng::State::Choosing);
    EXPECT_EQ(Caption("TransferSaveBtn"), X().captions[0]);
    EXPECT_EQ(Caption("TransferLoadBtn"), X().captions[1]);
    EXPECT_EQ(Caption("TransferCloseBtn"), X().captions[2]);
    EXPECT_EQ(Text("TitleText"), X().title);
    EXPECT_EQ(Text("DiscriptionText"), X().opening);
    // Nothing of the ID entry may be visible before the player has chosen a direction.
    EXPECT_FALSE(Shown("CautionText"));
    EXPECT_FALSE(Shown("TransferInputField"));
    EXPECT_FALSE(Shown("TransferStartBtn"));
    EXPECT_FALSE(Shown("TransferIdBtn"));
    // The title's buttons lie under the panel.
    Click("TransferCloseBtn");
    EXPECT_EQ(TransferMng::Current(), nullptr);
    EXPECT_EQ(Start().Showing(), StartMng::Screen::MainMenu);
}

TEST_P(TransferScreenInLanguage, UploadNeedsSixCharactersAndShowsEveryResult) {
    ASSERT_NO_FATAL_FAILURE(OpenFromTitle());
    Click("TransferSaveBtn");
    EXPECT_EQ(Mng().Showing(), TransferMng::State::EnteringUploadId);
    EXPECT_EQ(Text("DiscriptionText"), X().uploadPrompt);
    // The two choices give way to the entry, while the close button stays as the way out.
    EXPECT_FALSE(Shown("TransferSaveBtn"));
    EXPECT_FALSE(Shown("TransferLoadBtn"));
    EXPECT_TRUE(Shown("TransferInputField"));
    EXPECT_TRUE(Shown("TransferIdBtn"));
    EXPECT_TRUE(Shown("TransferCloseBtn"));

    // Five characters: the caution, and nothing is sent.
    Type("Ab12C");
    Click("TransferIdBtn");
    EXPECT_EQ(Text("CautionText"), X().idTooShort);
    EXPECT_EQ(Mng().Showing(), TransferMng::State::EnteringUploadId);
    // Gives a request sent by mistake time to reach the server before the count is read.
    host_->Step(30);
    EXPECT_EQ(Requests(), 0u);

    // Six: the upload goes out; the panel waits with its close button hidden.
    server_.Answer(200, "overlap", std::chrono::milliseconds(300));
    // The caution has not emptied the field, so this makes the sixth character of Ab12C9. The
    // answer is held back for 300 ms, which leaves the waiting state on screen long enough to be
    // checked.
    Type("9");
    Click("TransferIdBtn");
    EXPECT_EQ(Mng().Showing(), TransferMng::State::Waiting);
    EXPECT_EQ(Text("CautionText"), kLoading);
    EXPECT_FALSE(Shown("TransferCloseBtn"));
    EXPECT_FALSE(Shown("TransferInputField"));
    EXPECT_FALSE(Shown("TransferIdBtn"));
    ASSERT_TRUE(WaitResult());
    // Taken: the entry is back with the ID still in it.
    EXPECT_EQ(Text("CautionText"), X().idTaken);
    EXPECT_TRUE(Shown("TransferInputField"));
    EXPECT_TRUE(Shown("TransferIdBtn"));
    EXPECT_TRUE(Shown("TransferCloseBtn"));
    // The player can change the refused ID instead of typing it again.
    EXPECT_EQ(Mng().TypedId(), "Ab12C9");

    // The same ID is sent again without any typing, which shows that the entry still works after a
    // refusal.
    server_.Answer(500, "Error: server failure");
    Click("TransferIdBtn");
    ASSERT_TRUE(WaitResult());
    EXPECT_EQ(Text("CautionText"), X().uploadFailed);
    EXPECT_TRUE(Shown("TransferCloseBtn"));

    // Saved: the ID in yellow between the two texts.
    Click("TransferCloseBtn");
    // Reopening empties the entry. Had Ab12C9 stayed, typing Hill42x would not give the ID
    // expected below.
    ASSERT_NO_FATAL_FAILURE(OpenFromTitle());
    Click("TransferSaveBtn");
    server_.Answer(200, "success");
    Type("Hill42x");
    Click("TransferIdBtn");
    ASSERT_TRUE(WaitResult());
    EXPECT_EQ(Text("DiscriptionText"), X().doneBefore + "Hill42x" + X().doneAfter);
    EXPECT_FALSE(Shown("CautionText"));
    EXPECT_TRUE(Shown("TransferCloseBtn"));
    const std::vector<std::string> bodies = server_.Bodies();
    // One each for the taken ID, the server failure and the success; the attempt with five
    // characters added none.
    ASSERT_EQ(bodies.size(), 3u);
    // A test for the beginning of the body: rfind from position 0 can only match there. The
    // document after data= is left open.
    EXPECT_EQ(bodies.back().rfind("orderType=save2&fileName=Hill42x&data=", 0), 0u);
    // Closing after an upload leaves the title as it is.
    Click("TransferCloseBtn");
    EXPECT_EQ(TransferMng::Current(), nullptr);
    EXPECT_FALSE(switch_->ActiveSelf());
}

TEST_P(TransferScreenInLanguage, DownloadFailuresChangeNothingAndOfferARetry) {
    engine::Settings::SetInt("recStoneCnt", 321);
    // The whole store as one text, so a change to any setting shows up, not only one to the
    // stones.
    const std::string stored = engine::Settings::DumpJson();
    ASSERT_NO_FATAL_FAILURE(OpenFromTitle());
    Click("TransferLoadBtn");
    EXPECT_EQ(Mng().Showing(), TransferMng::State::EnteringDownloadId);
    EXPECT_EQ(Text("DiscriptionText"), X().downloadPrompt);
    EXPECT_TRUE(Shown("TransferStartBtn"));
    EXPECT_FALSE(Shown("TransferIdBtn"));
    // No length test before a download.
    Type("abc");

    // One failing answer and the caution it must lead to; what names the case in a failure
    // message.
    struct Case {
        const char* what;
        int status;
        std::string body;
        TransferStandIn::Mode mode;
        std::string caution;
    };
    // The cut answer has status 200 and a body that looks complete, so only the broken transfer
    // marks it as a failure. Its two totals must not reach the store.
    const std::vector<Case> cases = {
        {"no document", 200, "nothing", TransferStandIn::Mode::Answer, X().wrongId},
        {"not found", 404, "Error: no document", TransferStandIn::Mode::Answer, X().wrongId},
        {"a server failure", 500, "Error: server failure", TransferStandIn::Mode::Answer,
         X().downloadFailed},
        {"a cut", 200, R"({"recTotalStep": 1, "recTotalTurn": 2})", TransferStandIn::Mode::Cut,
         X().downloadFailed},
    };
    for (const Case& c : cases) {
        // The empty argument leaves out the delay. The ID typed above stays in the field, so each
        // round is a plain second press of the same button.
        server_.Answer(c.status, c.body, {}, c.mode);
        Click("TransferStartBtn");
        EXPECT_EQ(Text("CautionText"), kLoading) << c.what;
        EXPECT_FALSE(Shown("TransferCloseBtn")) << c.what;
        ASSERT_TRUE(WaitResult()) << c.what;
        EXPECT_EQ(Text("CautionText"), c.caution) << c.what;
        EXPECT_TRUE(Shown("TransferStartBtn")) << c.what;
        EXPECT_TRUE(Shown("TransferCloseBtn")) << c.what;
        // Checked in every round, so a change is pinned to the answer that caused it.
        EXPECT_EQ(engine::Settings::DumpJson(), stored) << c.what;
    }
    // A wrong-typed document says that nothing was changed.
    server_.Answer(200, R"({"recTotalStep": "lots"})");
    Click("TransferStartBtn");
    ASSERT_TRUE(WaitResult());
    // Only the beginning is compared: the usual failure text, then a detail in small print whose
    // wording is not fixed here.
    EXPECT_EQ(Text("CautionText").rfind(X().downloadFailed + "\n<size=18>", 0), 0u)
        << Text("CautionText");
    EXPECT_EQ(engine::Settings::DumpJson(), stored);

    // Closing after a failed download does not restart the title.
    Click("TransferCloseBtn");
    EXPECT_EQ(TransferMng::Current(), nullptr);
    EXPECT_FALSE(switch_->ActiveSelf());
}

TEST_P(TransferScreenInLanguage, ASuccessfulDownloadRestartsTheTitleOnClose) {
    // The document of another device: 77 stones, body 2 worn.
    engine::Settings::SetInt("recStoneCnt", 77);
    // One entry for each of six bodies, counted from 0, so body 2 is open and may be worn.
    engine::Settings::SetString("setCharaBodyOpen", "True,False,True,False,False,False");
    engine::Settings::SetInt("setCharaBody", 2);
    server_.Answer(200, TransferDocument::Build());
    // The document was built from the settings as they stood a moment ago. Overwriting them now
    // means that 77 stones and body 2 can only come back through the download.
    engine::Settings::SetInt("recStoneCnt", 5);
    engine::Settings::SetInt("setCharaBody", 0);

    ASSERT_NO_FATAL_FAILURE(OpenFromTitle());
    Click("TransferLoadBtn");
    Type("Zz9999");
    Click("TransferStartBtn");
    ASSERT_TRUE(WaitResult());
    EXPECT_EQ(Mng().Showing(), TransferMng::State::Result);
    EXPECT_EQ(Text("DiscriptionText"), X().downloadDone);
    EXPECT_FALSE(Shown("CautionText"));
    EXPECT_FALSE(Shown("TransferInputField"));
    EXPECT_TRUE(Mng().LoadedFlag);
    // The values are already stored before the screen is closed; closing only brings the title up
    // to date with them.
    EXPECT_EQ(engine::Settings::GetInt("recStoneCnt"), 77);
    EXPECT_EQ(engine::Settings::GetInt("setCharaBody"), 2);
    // The table in memory has to follow the download as well as the stored text.
    EXPECT_TRUE(DataMng::bodyOpen[2]);

    Click("TransferCloseBtn");
    EXPECT_EQ(TransferMng::Current(), nullptr);
    // The scene switch's cover comes down to rebuild the title.
    EXPECT_TRUE(switch_->ActiveSelf());
}

// The language names become the endings of the test names, where the framework accepts only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothLanguages, TransferScreenInLanguage,
                         ::testing::Values(&kJapanese, &kEnglish),
                         [](const auto& param) { return std::string(param.param->language); });

// Starts each test in the ID entry of the download, in English. The download has no minimum
// length, so the typing rules can be tried by themselves.
class TransferEntryTest : public TransferScreenTest {
  protected:
    void SetUp() override {
        TransferScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(BuildAll("English"));
        ASSERT_NO_FATAL_FAILURE(OpenFromTitle());
        Click("TransferLoadBtn");
    }
};

TEST_F(TransferEntryTest, TakesHalfWidthLettersAndDigitsOnlyAndAtMostTen) {
    // The field is never cleared between steps, so the second text is the whole content after this
    // typing, not just what it added.
    struct Step {
        const char* typed;
        const char* field;
    };
    // The lengths run 4, 5, 8, 10. In the last step only two of the six letters still fit, and the
    // rest are dropped without disturbing the ID.
    const std::vector<Step> steps = {
        {"ab-c!1", "abc1"},        // signs refused as typed
        {" 2é字", "abc12"},        // blanks, accents and kana or kanji too
        {"ＸＹ３", "abc12XY3"},    // an input method's full-width letters are the same keys
        {"zzzzzz", "abc12XY3zz"},  // ten at most
    };
    for (const Step& step : steps) {
        Type(step.typed);
        EXPECT_EQ(Mng().TypedId(), step.field) << step.typed;
    }
    // Two presses take the ten characters back to eight. The four refused letters were not kept
    // anywhere, or they would still be there.
    host_->PressKey(engine::Key::Backspace);
    host_->PressKey(engine::Key::Backspace);
    EXPECT_EQ(Mng().TypedId(), "abc12XY3");
    // The field shows the ID with the caret at its end, blinking.
    std::vector<std::string> seen;
    // Collects the field's text over 60 frames, since the caret may be in either phase at a given
    // moment.
    for (int i = 0; i < 60; ++i) {
        host_->Step();
        seen.push_back(Text("TransferInputText"));
    }
    // Both phases must turn up: the bar, and a blank in its place.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "abc12XY3|"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "abc12XY3 "), seen.end());
}

TEST_F(TransferEntryTest, PastesTheClipboardThroughTheSameRules) {
    // The blanks, the hyphen and the line break are dropped, which leaves exactly ten characters.
    engine::Clipboard::Active().SetText(" Tarn-Hill 77\n");
    host_->PressKey(engine::Key::Paste);
    EXPECT_EQ(Mng().TypedId(), "TarnHill77");
    // The field is full, so a second paste must neither add to it nor replace it.
    host_->PressKey(engine::Key::Paste);
    EXPECT_EQ(Mng().TypedId(), "TarnHill77");
}

TEST_F(TransferEntryTest, EnterStartsTheShownRequestAndEscapeCloses) {
    // The delay keeps the request open while the back key is tried.
    server_.Answer(200, "nothing", std::chrono::milliseconds(200));
    Type("Code77");
    // Stands for the button on show, here the one that starts the download.
    host_->PressKey(engine::Key::Enter);
    EXPECT_EQ(Mng().Showing(), TransferMng::State::Waiting);
    // The back key does nothing while the close button is hidden.
    host_->PressKey(engine::Key::Escape);
    EXPECT_NE(TransferMng::Current(), nullptr);
    ASSERT_TRUE(WaitResult());
    EXPECT_EQ(Text("CautionText"), kEnglish.wrongId);
    // After the failure the entry takes keys again, so the ID can be corrected at once.
    EXPECT_TRUE(engine::TextInput::Active());
    host_->PressKey(engine::Key::Escape);
    EXPECT_EQ(TransferMng::Current(), nullptr);
    // Closing has to release text entry, or the title's keys would still go to the hidden field.
    EXPECT_FALSE(engine::TextInput::Active());
    EXPECT_EQ(Start().Showing(), StartMng::Screen::MainMenu);
}

// Built on the plain fixture, because it reaches the transfer screen through the settings panel
// instead of the title's own button.
TEST_F(TransferScreenTest, TheSettingsPanelsEntryOpensItAndItResetsOnEveryOpening) {
    ASSERT_NO_FATAL_FAILURE(BuildAll("Japanese"));
    Click("SettingBtn");
    ASSERT_TRUE(WaitFor(StartMng::Screen::Panel));
    Click("SettingTransfer");
    ASSERT_NE(TransferMng::Current(), nullptr);
    Click("TransferSaveBtn");
    // Leaves both a chosen direction and a typed ID behind for the second opening to clear.
    Type("Leftover1");
    // The back key closes the transfer screen, not the panel under it.
    host_->PressKey(engine::Key::Escape);
    EXPECT_EQ(TransferMng::Current(), nullptr);
    // One press of the back key closes one layer only.
    EXPECT_EQ(Start().Showing(), StartMng::Screen::Panel);
    Click("SettingTransfer");
    ASSERT_NE(TransferMng::Current(), nullptr);
    // Back at the first choice, with the typed ID gone and the entry hidden.
    EXPECT_EQ(Mng().Showing(), TransferMng::State::Choosing);
    EXPECT_EQ(Mng().TypedId(), "");
    EXPECT_EQ(Text("DiscriptionText"), kJapanese.opening);
    EXPECT_FALSE(Shown("TransferInputField"));
}

}  // namespace
