// The game's own leaderboard screen: the two boards (total steps, total
// turns) on two tabs, each with its top entries (rank, name, score) as the
// board server answers them, the player's rank and best, a note when the
// answer is the copy kept on this machine, a loading line while the answer is
// on its way, and a close button. The back key closes it too.
//
// It lies over the title under its own root object ("LeaderboardScreen"),
// drawing at orders 200 to 219, with a backdrop that takes every press
// meant for what lies under it. It is built into the current scene the first
// time it opens (RankingMng::ShowLeaderboardUI).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/services/board_view.h"

class LeaderboardScreen : public engine::Component {
  public:
    static constexpr int kRows = 10;
    // In front of the title's objects for the pointer (smaller z is nearer).
    static constexpr float kDepth = -20.0f;

    // The screen of the current scene, built on first use, then opened on the
    // total-steps tab with both boards asked for.
    static LeaderboardScreen* Open();
    // The open screen of the current scene, or null.
    static LeaderboardScreen* Current();
    static bool IsOpen() { return Current() != nullptr; }
    // Open, or closed by the back key in this frame: the back key was this
    // screen's, and whatever lies under it must not act on it as well.
    static bool HoldsBackKey();

    void Close();
    // 0: total steps, 1: total turns.
    void SelectTab(int tab);
    int Tab() const { return tab_; }
    // What the shown tab's board answered; empty while it is loading.
    const std::optional<engine::BoardView>& View() const { return views_[tab_]; }

    void Update() override;

  private:
    struct Row {
        engine::Handle<engine::Object> object;
        engine::Handle<engine::Sprite> stripe;
        engine::Handle<engine::Label> rank;
        engine::Handle<engine::Label> name;
        engine::Handle<engine::Label> score;
    };

    static LeaderboardScreen* Build();
    void Load();
    void Show();
    std::string BoardId(int tab) const;

    int tab_ = 0;
    std::array<std::optional<engine::BoardView>, 2> views_;
    std::uint64_t request_ = 0;
    std::array<engine::Handle<engine::Sprite>, 2> tabFaces_;
    std::array<engine::Handle<engine::Label>, 2> tabTexts_;
    std::array<Row, kRows> rows_;
    engine::Handle<engine::Label> title_;
    engine::Handle<engine::Label> header_[3];
    engine::Handle<engine::Label> status_;  // loading, empty, unreachable
    engine::Handle<engine::Label> player_;
    engine::Handle<engine::Label> note_;  // offline
    engine::Handle<engine::Label> closeText_;
};
