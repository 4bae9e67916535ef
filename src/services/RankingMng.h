// Leaderboards: sign-in at start, the two lifetime totals after every run, and
// the service's own leaderboard screen. Every operation is static; the
// component only marks where the leaderboards live in the scene.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/hook_list.h"

class RankingMng : public engine::Component {
  public:
    // Signs the player in; called once at start by the common manager.
    static void Auth();
    // Reports the lifetime totals (after the run has been added to them).
    static void ReportScore(std::int64_t step, std::int64_t turn);
    // Opens the game's own leaderboard screen (LeaderboardScreen.h) with
    // both boards of the game.
    static void ShowLeaderboardUI();
    // Opens the entry where the player changes the name the boards list
    // (the settings panel's name button; NameEntry.h).
    static void ShowNameEntry();
    // Whether the leaderboard screen or the name entry is open, or one of them
    // was closed by the back key in this frame: they take the back key
    // themselves, so the title must not act on it then.
    static bool ScreenOpen();
    // Called with the new name once the board server has taken it (the
    // settings panel shows the name).
    static engine::HookList<const std::string&> nameChanged;
    // The name the boards list for this player (generated on first use).
    static std::string PlayerName();

    // The two boards' IDs, from the configuration.
    static std::string StepBoardId();
    static std::string TurnBoardId();
};
