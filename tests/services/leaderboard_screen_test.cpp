// The game's leaderboard screen and name entry on the headless host, against
// the real board server on loopback: the rows as the server ranks the scores
// reported, the player's rank and best, the offline copy with the server
// stopped, names shown as typed (markup characters and all, long ones cut),
// both languages, and a rename that reaches the server. Captures of the
// screen are written to the build tree's "boards" folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/camera.h"
#include "platform/engine/keyboard_focus.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/physics.h"
#include "platform/engine/touch.h"
#include "platform/headless/headless_host.h"
#include "platform/services/game_services.h"
#include "platform/services/network_game_services.h"
#include "platform/system/back_key.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/log.h"
#include "sdl/picture.h"
#include "server/store.h"
#include "server/support/server_fixture.h"
#include "services/CmnMng.h"
#include "services/LeaderboardScreen.h"
#include "services/NameEntry.h"
#include "services/RankingMng.h"
#include "services/board_text.h"
#include "support/headless_scene.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Backend;
using testsupport::ServerFixture;

constexpr const char* kSteps = "board.steps";
constexpr const char* kTurns = "board.turns";

struct Entry {
    std::string name;
    std::int64_t score;
};

// A board as the server must rank it: best first, ties sharing a rank.
struct Ranked {
    std::int64_t rank;
    std::string name;
    std::int64_t score;
};
std::vector<Ranked> Rank(std::vector<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.score > b.score; });
    std::vector<Ranked> out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::int64_t rank = static_cast<std::int64_t>(i) + 1;
        if (i > 0 && entries[i].score == entries[i - 1].score)
            rank = out.back().rank;
        out.push_back({rank, entries[i].name, entries[i].score});
    }
    return out;
}

std::string Text(const std::string& object) {
    engine::Object* o = engine::Object::FindInScene(object);
    if (o == nullptr)
        return "<no " + object + ">";
    engine::Label* label = o->GetComponent<engine::Label>();
    return label ? label->text : "<no label on " + object + ">";
}

bool Shown(const std::string& object) {
    engine::Object* o = engine::Object::FindInScene(object);
    return o != nullptr && o->ActiveInHierarchy();
}

class LeaderboardScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tarnhill_board_screen_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        engine::Files::SetDataDir(dir_);
        engine::Device::ResetOverrides();
        engine::Config::Set("Leaderboard.TotalSteps", kSteps);
        engine::Config::Set("Leaderboard.TotalTurns", kTurns);
        engine::Assets::Instance().Clear();
        engine::Assets::Instance().SetRoot(tarnhill_test::BakedAssets());
        CmnMng::Lang = "English";
        CmnMng::processFlag = false;
        // No rate limit: the test's players all report from loopback.
        server_ = std::make_unique<ServerFixture>(
            Backend::Sqlite, [](srv::ServerConfig& c) { c.boardsPerMinute = 0; });
        server_->Store().PutBoard({kSteps, "Total steps", 1'000'000});
        server_->Store().PutBoard({kTurns, "Total turns", 1'000'000});
        engine::Config::Set("BoardsURL",
                            "http://127.0.0.1:" + std::to_string(server_->Port()) + "/");
        engine::GameServices::SetActive(nullptr);
        host_ = std::make_unique<engine::HeadlessHost>();
        services_ = dynamic_cast<engine::NetworkGameServices*>(&engine::GameServices::Active());
        ASSERT_NE(services_, nullptr);
    }

    void TearDown() override {
        host_.reset();
        engine::GameServices::SetActive(nullptr);
        engine::Config::Set("BoardsURL", "");
        CmnMng::Lang = "English";
        server_.reset();
        fs::remove_all(dir_);
    }

    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        return tarnhill_test::RunUntil(*host_, done, seconds);
    }

    // The local player signed in with these totals on the server.
    void SignInAndReport(std::int64_t steps, std::int64_t turns) {
        engine::LogCapture log;
        RankingMng::Auth();
        ASSERT_TRUE(RunUntil([&] { return log.Contains("result: Success"); }));
        RankingMng::ReportScore(steps, turns);
        ASSERT_TRUE(RunUntil([&] { return log.Count("スコア報告は成功しました") == 2; }));
    }

    // Another player, registered and reporting straight to the server.
    void Other(const std::string& name, std::int64_t steps, std::int64_t turns) {
        const auto reply = server_->Post("/boards/players", {{"name", name}});
        ASSERT_EQ(reply.status, 200) << reply.body;
        const auto player = nlohmann::json::parse(reply.body);
        ASSERT_EQ(player.value("name", ""), name);
        for (const auto& [board, score] : {std::pair{kSteps, steps}, std::pair{kTurns, turns}}) {
            ASSERT_EQ(server_
                          ->Post("/boards/scores", {{"board", board},
                                                    {"player", player["player"].get<std::string>()},
                                                    {"token", player["token"].get<std::string>()},
                                                    {"score", std::to_string(score)}})
                          .status,
                      200);
        }
    }

    void Tap(const std::string& button) {
        engine::Object* o = engine::Object::FindInScene(button);
        ASSERT_NE(o, nullptr) << button;
        host_->TapAtWorld(o->Position().XY());
    }

    bool Loaded() {
        LeaderboardScreen* s = LeaderboardScreen::Current();
        return s != nullptr && s->View().has_value();
    }

    // The rows on the screen against the board as the server must rank it.
    void ExpectRows(const std::vector<Ranked>& board) {
        for (std::size_t i = 0; i < LeaderboardScreen::kRows; ++i) {
            const std::string n = std::to_string(i + 1);
            SCOPED_TRACE("row " + n);
            if (i >= board.size()) {
                EXPECT_FALSE(Shown("BoardRow" + n));
                continue;
            }
            ASSERT_TRUE(Shown("BoardRow" + n));
            EXPECT_EQ(Text("BoardRank" + n), std::to_string(board[i].rank));
            EXPECT_EQ(Text("BoardScore" + n), std::to_string(board[i].score));
            const std::string shown = Text("BoardName" + n);
            if (board_text::TextWidth(board[i].name) <= 300.0f / 26.0f) {
                EXPECT_EQ(shown, board[i].name);
            } else {
                // Cut: the start of the name, then the ellipsis, in the room.
                ASSERT_GE(shown.size(), 4u);
                EXPECT_EQ(shown.substr(shown.size() - 3), "…");
                EXPECT_EQ(board[i].name.rfind(shown.substr(0, shown.size() - 3), 0), 0u);
                EXPECT_LE(board_text::TextWidth(shown), 300.0f / 26.0f);
            }
        }
    }

    // Every text shown on the open screens fits its label's box, line by line
    // (measured with the font's advance widths), so nothing runs off them.
    void ExpectTextsFit() {
        for (const char* rootName : {"LeaderboardScreen", "NameEntryScreen"}) {
            engine::Object* root = engine::Object::FindInScene(rootName);
            if (root == nullptr || !root->ActiveInHierarchy())
                continue;
            std::vector<engine::Label*> labels;
            root->GetComponentsInChildren(labels);
            for (engine::Label* label : labels) {
                std::size_t start = 0;
                while (start <= label->text.size()) {
                    std::size_t end = label->text.find('\n', start);
                    if (end == std::string::npos)
                        end = label->text.size();
                    const std::string line = label->text.substr(start, end - start);
                    EXPECT_LE(board_text::TextWidth(line) * static_cast<float>(label->fontSize),
                              label->boxSize.x)
                        << label->Owner()->Name() << ": " << line;
                    start = end + 1;
                }
            }
        }
    }

    void Capture(const std::string& name) {
        ExpectTextsFit();
        const fs::path out = tarnhill_test::BinaryDir() / "boards";
        fs::create_directories(out);
        const fs::path file = out / (name + ".png");
        fs::remove(file);
        ASSERT_TRUE(host_->RequestCapture(file));
        host_->Step(1);
        ASSERT_TRUE(fs::exists(file)) << file;
    }

    fs::path dir_;
    std::unique_ptr<ServerFixture> server_;
    std::unique_ptr<engine::HeadlessHost> host_;
    engine::NetworkGameServices* services_ = nullptr;
};

// Records presses of a title button lying under the screen.
struct TitleButton : engine::Component {
    int presses = 0;
    void OnPointerDown() override { ++presses; }
};

TEST_F(LeaderboardScreenTest, RowsRankAndBestAreWhatTheServerAnswersInBothLanguages) {
    // A name with markup, one too long for its column, and a plain one.
    const std::string markup = "<color=red>R</color>";  // 20 characters, as long as allowed
    const std::string wide = "ＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷ";
    Other(markup, 300, 12);
    Other(wide, 150, 40);
    Other("Ann", 90, 7);
    SignInAndReport(120, 15);
    const std::string me = RankingMng::PlayerName();
    ASSERT_FALSE(me.empty());
    const auto steps = Rank({{markup, 300}, {wide, 150}, {"Ann", 90}, {me, 120}});
    const auto turns = Rank({{markup, 12}, {wide, 40}, {"Ann", 7}, {me, 15}});

    engine::Object* under = engine::Object::Create("TitleBtn");
    under->AddComponent<engine::BoxArea>()->size = {6.4f, 9.6f};
    auto* title = under->AddComponent<TitleButton>();

    RankingMng::ShowLeaderboardUI();
    ASSERT_TRUE(RankingMng::ScreenOpen());
    host_->Step(1);
    EXPECT_EQ(Text("BoardStatus"), "Loading…");
    EXPECT_FALSE(Shown("BoardRow1"));
    ASSERT_TRUE(RunUntil([&] { return Loaded(); }));
    EXPECT_EQ(Text("BoardTitle"), "Leaderboard");
    EXPECT_EQ(Text("BoardStatus"), "");
    EXPECT_EQ(Text("BoardNote"), "");
    ExpectRows(steps);
    // The markup is text: the label shows it as one literal run.
    engine::Label* row1 = engine::Object::FindInScene("BoardName1")->GetComponent<engine::Label>();
    ASSERT_EQ(row1->Runs().size(), 1u);
    EXPECT_EQ(row1->Runs()[0].text, markup);
    EXPECT_FALSE(row1->Runs()[0].hasColor);
    EXPECT_EQ(Text("BoardPlayer"), "You: #3, best 120");
    Capture("leaderboard_en");

    // Presses meant for the title under the screen never reach it.
    host_->TapAtWorld({0.0f, -3.25f});
    host_->TapAtWorld({-3.0f, 4.7f});
    EXPECT_EQ(title->presses, 0);

    // The keys reach the screen's own buttons only, in reading order; Enter
    // on the second tab shows the turns.
    std::vector<engine::TouchArea*> buttons;
    engine::KeyboardFocus::Buttons(buttons);
    std::vector<std::string> names;
    for (auto* b : buttons) names.push_back(b->Owner()->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"BoardTabSteps", "BoardTabTurns", "BoardCloseBtn"}));
    host_->PressKey(engine::Key::Tab);
    host_->PressKey(engine::Key::Tab);
    Capture("leaderboard_focus_en");
    host_->PressKey(engine::Key::Enter);
    ASSERT_TRUE(RunUntil([&] { return Loaded(); }));
    EXPECT_EQ(LeaderboardScreen::Current()->Tab(), 1);
    ExpectRows(turns);
    EXPECT_EQ(Text("BoardPlayer"), "You: #2, best 15");

    Tap("BoardCloseBtn");
    EXPECT_FALSE(RankingMng::ScreenOpen());
    EXPECT_FALSE(Shown("LeaderboardScreen"));
    host_->TapAtWorld({0.0f, -3.25f});
    EXPECT_EQ(title->presses, 1);

    // Japanese; the screen opens on the steps again. The back key closes it.
    CmnMng::Lang = "Japanese";
    RankingMng::ShowLeaderboardUI();
    ASSERT_TRUE(RunUntil([&] { return Loaded(); }));
    EXPECT_EQ(Text("BoardTitle"), "ランキング");
    EXPECT_EQ(Text("BoardTabStepsText"), "合計ステップ");
    EXPECT_EQ(Text("BoardCloseBtnText"), "閉じる");
    ExpectRows(steps);
    EXPECT_EQ(Text("BoardPlayer"), "あなたの順位: 3位  ベスト: 120");
    Capture("leaderboard_ja");
    // In the frame the back key closes it, the key still counts as the
    // screen's, so that the title under it does not act on it too.
    engine::BackKey::Press();
    host_->Step(1);
    EXPECT_FALSE(LeaderboardScreen::IsOpen());
    EXPECT_TRUE(RankingMng::ScreenOpen());
    host_->Step(1);
    EXPECT_FALSE(RankingMng::ScreenOpen());
}

TEST_F(LeaderboardScreenTest, LongNamesStayInsideTheirColumn) {
    // The widest name the server takes, in the widest characters of each kind.
    Other(std::string(20, 'W'), 500, 1);
    Other("ＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷ", 400, 1);
    Other("@@@@@@@@@@@@@@@@@@@@", 300, 1);
    RankingMng::ShowLeaderboardUI();
    ASSERT_TRUE(RunUntil([&] { return Loaded(); }));
    Capture("leaderboard_long_names");
    tarnhill_test::Picture picture(tarnhill_test::BinaryDir() / "boards" /
                                   "leaderboard_long_names.png");
    ASSERT_TRUE(picture.Loaded());
    // Between the name column's right edge (x 1.2) and the scores, which are
    // right-aligned up to 2.6 and only three digits wide here, only the
    // list's dark panel (and its faint row stripes) shows.
    engine::Camera* camera = engine::Camera::Main();
    for (int row = 1; row <= 3; ++row) {
        const float y = engine::Object::FindInScene("BoardRow" + std::to_string(row))->Position().y;
        const engine::Vec2 a = camera->WorldToScreen({1.22f, y + 0.15f});
        const engine::Vec2 b = camera->WorldToScreen({1.9f, y - 0.15f});
        EXPECT_EQ(picture.CountDifferent(static_cast<int>(a.x), static_cast<int>(a.y),
                                         static_cast<int>(b.x), static_cast<int>(b.y),
                                         {0x2b, 0x2d, 0x42}, 40),
                  0)
            << "row " << row;
    }
}

TEST_F(LeaderboardScreenTest, WithTheServerStoppedTheScreenShowsTheLocalCopyAsOffline) {
    SignInAndReport(50, 5);
    // The steps board was read from the server once, so the copy has its
    // rows; the turns board never was.
    std::optional<engine::BoardView> read;
    services_->LoadBoard(kSteps, 10, [&](const engine::BoardView& v) { read = v; });
    ASSERT_TRUE(RunUntil([&] { return read.has_value(); }));

    server_->Stop();
    engine::LogCapture log;
    RankingMng::ReportScore(80, 9);
    ASSERT_TRUE(RunUntil([&] { return log.Count("スコア報告は失敗しました") == 2; }));

    RankingMng::ShowLeaderboardUI();
    ASSERT_TRUE(RunUntil([&] { return Loaded(); }));
    EXPECT_TRUE(LeaderboardScreen::Current()->View()->offline);
    EXPECT_EQ(Text("BoardNote"), "Offline: the scores kept on this machine");
    // The rows last read from the server; the best is the one kept here,
    // which the server has not taken yet; the rank is the server's last word.
    ExpectRows({{1, RankingMng::PlayerName(), 50}});
    EXPECT_EQ(Text("BoardPlayer"), "You: #1, best 80");
    Capture("leaderboard_offline_en");

    // Never read from the server: nothing to list, said as such; the best is
    // still the one kept here.
    Tap("BoardTabTurns");
    host_->Step(1);
    ExpectRows({});
    EXPECT_EQ(Text("BoardStatus"), "The board server cannot be reached");
    EXPECT_EQ(Text("BoardPlayer"), "You: #1, best 9");
    CmnMng::Lang = "Japanese";
    Tap("BoardTabSteps");
    EXPECT_EQ(Text("BoardNote"), "オフライン: この端末に保存された記録です");
    Capture("leaderboard_offline_ja");
}

TEST_F(LeaderboardScreenTest, TheNameEntryChecksTheNameAndRenamesOnTheServer) {
    SignInAndReport(70, 3);
    const std::string before = RankingMng::PlayerName();
    std::vector<std::string> announced;
    const auto id =
        RankingMng::nameChanged.Add([&](const std::string& n) { announced.push_back(n); });

    RankingMng::ShowNameEntry();
    ASSERT_TRUE(RankingMng::ScreenOpen());
    host_->Step(1);
    EXPECT_EQ(NameEntry::Current()->Text(), before);
    Capture("name_entry_en");
    auto clear = [&] {
        for (int i = board_text::CharacterCount(NameEntry::Current()->Text()); i > 0; --i)
            host_->PressKey(engine::Key::Backspace);
        ASSERT_EQ(NameEntry::Current()->Text(), "");
    };

    // Names the server would refuse are stopped here, with the reason.
    struct Case {
        std::string typed;
        std::string kept;
        std::string message;
    };
    const std::vector<Case> refused = {
        {"", "", "Please enter a name"},
        {" Jo", " Jo", "A name cannot begin or end with a space"},
        {"Jo ", "Jo ", "A name cannot begin or end with a space"},
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst", "A name is at most 20 characters"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE("typed \"" + c.typed + "\"");
        clear();
        host_->InjectText(c.typed);
        host_->Step(1);
        EXPECT_EQ(NameEntry::Current()->Text(), c.kept);
        if (c.typed.size() > 20) {
            // Typing past the limit says so at once; the 20 kept are a name.
            EXPECT_EQ(NameEntry::Current()->Message(), c.message);
            continue;
        }
        host_->PressKey(engine::Key::Enter);
        EXPECT_EQ(NameEntry::Current()->Message(), c.message);
        EXPECT_FALSE(NameEntry::Current()->Sending());
    }
    EXPECT_EQ(RankingMng::PlayerName(), before);
    // Every reason fits the message line (500 px at 22 px) in both languages.
    using board_text::NameProblem;
    for (NameProblem p : {NameProblem::Empty, NameProblem::TooLong, NameProblem::NotUtf8,
                          NameProblem::Unprintable, NameProblem::EdgeBlank}) {
        for (bool japanese : {true, false}) {
            const std::string message = board_text::NameProblemMessage(p, japanese);
            EXPECT_LE(board_text::TextWidth(message) * 22.0f, 500.0f) << message;
        }
    }

    // Escape cancels: nothing changes.
    clear();
    host_->InjectText("Never");
    host_->PressKey(engine::Key::Escape);
    EXPECT_FALSE(NameEntry::IsOpen());
    EXPECT_EQ(RankingMng::PlayerName(), before);

    // A name with markup characters and a Japanese one, through the OK button.
    for (const std::string wanted : {"<b>Jo</b>", "のぼる"}) {
        RankingMng::ShowNameEntry();
        host_->Step(1);
        clear();
        host_->InjectText(wanted);
        host_->Step(1);
        Tap("NameOkBtn");
        ASSERT_TRUE(RunUntil([&] { return !NameEntry::IsOpen(); }));
        EXPECT_EQ(RankingMng::PlayerName(), wanted);
        const auto top = server_->Store().TopScores(kSteps, 5);
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0].name, wanted);
    }
    EXPECT_EQ(announced, (std::vector<std::string>{"<b>Jo</b>", "のぼる"}));
    RankingMng::nameChanged.Remove(id);

    // The server away: the entry stays open and says so.
    CmnMng::Lang = "Japanese";
    server_->Stop();
    RankingMng::ShowNameEntry();
    host_->Step(1);
    host_->PressKey(engine::Key::Backspace);
    host_->PressKey(engine::Key::Enter);
    ASSERT_TRUE(RunUntil([&] { return !NameEntry::Current()->Sending(); }, 30));
    EXPECT_TRUE(NameEntry::IsOpen());
    EXPECT_EQ(NameEntry::Current()->Message(),
              "名前を変更できませんでした。\n通信を確認してもう一度お試しください");
    EXPECT_EQ(RankingMng::PlayerName(), "のぼる");
    Capture("name_entry_ja_failed");
}

}  // namespace
