#include "services/LeaderboardScreen.h"

#include <algorithm>
#include <string>

#include "platform/engine/touch_area.h"
#include "platform/services/game_services.h"
#include "platform/system/back_key.h"
#include "platform/system/game_time.h"
#include "platform/system/log.h"
#include "services/RankingMng.h"
#include "services/board_text.h"
#include "services/board_ui.h"

using board_ui::Pick;
using engine::Color;
using engine::Object;
using engine::TextAlign;
using engine::Vec3;

namespace {

engine::Handle<LeaderboardScreen> screen;
// The frame in which the back key closed the screen (0: none yet).
std::uint64_t backKeyFrame = 0;

// Layout in world units, from the frame's centre (see art/board/frame.svg:
// 600 x 920 px with the title band on its top 100 px and the dark list panel
// art/board/list.svg laid on it).
constexpr float kTitleY = 4.1f;
constexpr float kTabY = 3.2f;
constexpr float kListY = -0.15f;
constexpr float kHeaderY = 2.35f;
constexpr float kFirstRowY = 1.7f;
constexpr float kRowStep = 0.47f;
constexpr float kPlayerY = -3.25f;
constexpr float kNoteY = -3.62f;
constexpr float kCloseY = -4.12f;
// Columns (label centres; the rank and score are right-aligned in their boxes,
// the name left-aligned from kNameLeft): the rank ends at -1.95, the score at
// 2.6, and the name has up to 300 px between them.
constexpr float kRankX = -2.3f;
constexpr float kRankBoxPx = 70.0f;
constexpr float kNameLeft = -1.8f;
constexpr float kNameRoomPx = 300.0f;
constexpr float kScoreX = 1.95f;
constexpr int kRowFont = 26;

const Color kTabOn = board_ui::kGold;
const Color kTabOff{0.82f, 0.85f, 0.9f, 1.0f};
const Color kStripe{1.0f, 1.0f, 1.0f, 0.07f};
const Color kOwnRow{1.0f, 0.718f, 0.012f, 0.35f};
const Color kDim{0.72f, 0.74f, 0.82f, 1.0f};
const Color kWarn{0.85f, 0.25f, 0.15f, 1.0f};

void SetText(const engine::Handle<engine::Label>& label, const std::string& text) {
    if (engine::Label* l = label.Get()) {
        l->text = text;
    }
}

std::string Number(std::int64_t value) {
    return std::to_string(value);
}

}  // namespace

LeaderboardScreen* LeaderboardScreen::Current() {
    LeaderboardScreen* s = screen.Get();
    return s != nullptr && s->Owner()->ActiveSelf() ? s : nullptr;
}

LeaderboardScreen* LeaderboardScreen::Open() {
    LeaderboardScreen* s = screen.Get();
    if (s == nullptr) {
        s = Build();
    }
    s->Owner()->SetActive(true);
    s->tab_ = 0;
    s->Load();
    s->Show();
    return s;
}

LeaderboardScreen* LeaderboardScreen::Build() {
    Object* root = Object::Create("LeaderboardScreen");
    root->SetLocalPosition({0.0f, 0.0f, kDepth});
    auto* self = root->AddComponent<LeaderboardScreen>();
    screen = self;

    // The backdrop dims what lies under the screen and takes its presses.
    Object* back = board_ui::SpriteObject("BoardBack", root, {0, 0, 0}, "ui/white", 200,
                                          Color{0.07f, 0.07f, 0.12f, 0.6f});
    back->SetLocalScale({50.0f, 100.0f});
    back->AddComponent<engine::BoxArea>()->size = {1.0f, 1.0f};

    Object* frame = board_ui::SpriteObject("BoardFrame", root, {0, 0, 0}, "board/frame", 201);
    self->title_ = board_ui::AddLabel(frame, "BoardTitle", {0, kTitleY, 0}, 40, {520, 80}, 210);

    for (int tab = 0; tab < 2; ++tab) {
        engine::Label* text = nullptr;
        Object* button = board_ui::MakeButton(
            tab == 0 ? "BoardTabSteps" : "BoardTabTurns", frame,
            {tab == 0 ? -1.42f : 1.42f, kTabY, 0}, "board/tab", {2.7f, 0.7f}, 203,
            [self, tab] { self->SelectTab(tab); }, &text, 26);
        self->tabFaces_[static_cast<std::size_t>(tab)] = button->GetComponent<engine::Sprite>();
        self->tabTexts_[static_cast<std::size_t>(tab)] = text;
    }

    board_ui::SpriteObject("BoardList", frame, {0, kListY, 0}, "board/list", 202);
    const char* headerNames[3] = {"BoardHeadRank", "BoardHeadName", "BoardHeadScore"};
    const float headerX[3] = {kRankX, kNameLeft + kNameRoomPx / 200.0f, kScoreX};
    const TextAlign headerAlign[3] = {TextAlign::MiddleRight, TextAlign::MiddleLeft,
                                      TextAlign::MiddleRight};
    const float headerBox[3] = {kRankBoxPx, kNameRoomPx, 130.0f};
    for (int i = 0; i < 3; ++i) {
        self->header_[i] = board_ui::AddLabel(frame, headerNames[i], {headerX[i], kHeaderY, 0}, 20,
                                              {headerBox[i], 30}, 205, headerAlign[i], kDim);
    }
    for (int i = 0; i < kRows; ++i) {
        Row& row = self->rows_[static_cast<std::size_t>(i)];
        const std::string n = std::to_string(i + 1);
        Object* rowObject = Object::Create("BoardRow" + n, frame);
        rowObject->SetLocalPosition({0, kFirstRowY - kRowStep * static_cast<float>(i), 0});
        row.object = rowObject;
        Object* stripe = board_ui::SpriteObject("BoardRowStripe" + n, rowObject, {0, 0, 0},
                                                "ui/white", 203, kStripe);
        stripe->SetLocalScale({5.3f / 0.16f, 0.44f / 0.16f});
        row.stripe = stripe->GetComponent<engine::Sprite>();
        row.rank =
            board_ui::AddLabel(rowObject, "BoardRank" + n, {kRankX, 0, 0}, kRowFont,
                               {kRankBoxPx, 40}, 205, TextAlign::MiddleRight, board_ui::kGold);
        row.name = board_ui::AddLabel(
            rowObject, "BoardName" + n, {kNameLeft + kNameRoomPx / 200.0f, 0, 0}, kRowFont,
            {kNameRoomPx, 40}, 205, TextAlign::MiddleLeft, board_ui::kCream);
        row.score = board_ui::AddLabel(rowObject, "BoardScore" + n, {kScoreX, 0, 0}, kRowFont,
                                       {130, 40}, 205, TextAlign::MiddleRight, board_ui::kCream);
    }
    self->status_ = board_ui::AddLabel(frame, "BoardStatus", {0, kListY, 0}, 28, {500, 120}, 206,
                                       TextAlign::MiddleCenter, board_ui::kCream);
    self->player_ = board_ui::AddLabel(frame, "BoardPlayer", {0, kPlayerY, 0}, 26, {560, 40}, 205);
    self->note_ = board_ui::AddLabel(frame, "BoardNote", {0, kNoteY, 0}, 20, {560, 30}, 205,
                                     TextAlign::MiddleCenter, kWarn);
    engine::Label* closeText = nullptr;
    board_ui::MakeButton(
        "BoardCloseBtn", frame, {0, kCloseY, 0}, "board/btn_close", {2.2f, 0.66f}, 206,
        [self] { self->Close(); }, &closeText, 28);
    self->closeText_ = closeText;
    return self;
}

std::string LeaderboardScreen::BoardId(int tab) const {
    return tab == 0 ? RankingMng::StepBoardId() : RankingMng::TurnBoardId();
}

void LeaderboardScreen::Load() {
    const std::uint64_t request = ++request_;
    engine::Handle<LeaderboardScreen> self(this);
    for (int tab = 0; tab < 2; ++tab) {
        views_[static_cast<std::size_t>(tab)].reset();
        engine::GameServices::Active().LoadBoard(
            BoardId(tab), kRows, [self, request, tab](const engine::BoardView& view) {
                LeaderboardScreen* s = self.Get();
                // A screen closed or opened again since has no use for it.
                if (s == nullptr || s->request_ != request || !s->Owner()->ActiveSelf()) {
                    return;
                }
                s->views_[static_cast<std::size_t>(tab)] = view;
                s->Show();
            });
    }
}

void LeaderboardScreen::SelectTab(int tab) {
    tab_ = tab == 1 ? 1 : 0;
    Show();
}

void LeaderboardScreen::Close() {
    ++request_;
    Owner()->SetActive(false);
}

void LeaderboardScreen::Update() {
    if (engine::BackKey::DownThisFrame()) {
        backKeyFrame = engine::Time::FrameCount();
        Close();
    }
}

bool LeaderboardScreen::HoldsBackKey() {
    return IsOpen() || (backKeyFrame != 0 && backKeyFrame == engine::Time::FrameCount());
}

void LeaderboardScreen::Show() {
    SetText(title_, Pick("ランキング", "Leaderboard"));
    SetText(tabTexts_[0], Pick("合計ステップ", "Total steps"));
    SetText(tabTexts_[1], Pick("合計ターン", "Total turns"));
    SetText(header_[0], Pick("順位", "Rank"));
    SetText(header_[1], Pick("名前", "Name"));
    SetText(header_[2], Pick("スコア", "Score"));
    SetText(closeText_, Pick("閉じる", "Close"));
    for (int tab = 0; tab < 2; ++tab) {
        if (engine::Sprite* face = tabFaces_[static_cast<std::size_t>(tab)].Get()) {
            face->color = tab == tab_ ? kTabOn : kTabOff;
        }
    }

    const std::optional<engine::BoardView>& view = views_[static_cast<std::size_t>(tab_)];
    const std::string me = RankingMng::PlayerName();
    const std::size_t shown = view ? std::min<std::size_t>(view->top.size(), kRows) : 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        Object* object = row.object.Get();
        if (object == nullptr) {
            continue;
        }
        object->SetActive(i < shown);
        if (i >= shown) {
            continue;
        }
        const engine::BoardRow& entry = view->top[i];
        SetText(row.rank, Number(entry.rank));
        // The copy kept without a board server lists the player without a name.
        const std::string name = entry.name.empty() ? Pick("あなた", "You") : entry.name;
        SetText(row.name, board_text::FitWidth(name, kNameRoomPx / kRowFont));
        SetText(row.score, Number(entry.score));
        const bool mine = view->rank && *view->rank == entry.rank && entry.name == me;
        if (engine::Sprite* stripe = row.stripe.Get()) {
            stripe->color = mine ? kOwnRow : (i % 2 == 0 ? kStripe : Color{1, 1, 1, 0});
        }
    }

    std::string status;
    if (!view) {
        status = Pick("読み込み中…", "Loading…");
    } else if (view->top.empty()) {
        status = view->offline
                     ? Pick("サーバーに接続できません", "The board server cannot be reached")
                     : Pick("まだ記録がありません", "No scores yet");
    }
    SetText(status_, status);

    std::string player;
    if (view) {
        if (view->rank && view->best) {
            player =
                board_ui::Japanese()
                    ? "あなたの順位: " + Number(*view->rank) + "位  ベスト: " + Number(*view->best)
                    : "You: #" + Number(*view->rank) + ", best " + Number(*view->best);
        } else if (view->best) {
            player = Pick("あなたのベスト: ", "Your best: ") + Number(*view->best);
        } else {
            player = Pick("あなたの記録はまだありません", "You have no score yet");
        }
    }
    SetText(player_, player);
    SetText(note_, view && view->offline ? Pick("オフライン: この端末に保存された記録です",
                                                "Offline: the scores kept on this machine")
                                         : "");
}
