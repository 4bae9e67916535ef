// The property check: a small request to the maker's server, made each time the
// unlock lists are loaded, that tunes the stone odds, the spacing of counted
// interstitials and the free-stone reward.
//
// The stone odds are DataMng::stoneRate; the other two values live here, below the
// services that use them. The common manager names the same variables
// CmnMng::InstWaitCnt and CmnMng::RewardStone, so data needs no header of services.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class PropertyCheck {
  public:
    // Path of the check, relative to the configured launcher server address.
    static constexpr std::string_view kPath = "appli/Tarnhill/PropertyV3.php";
    static constexpr double kTimeoutSeconds = 5.0;

    // The values a check starts from while its answer is outstanding.
    static constexpr int kDefaultInstWaitCnt = 3;
    static constexpr int kDefaultRewardStone = 3;

    // The smallest values the server's tuning is taken at: an answer below
    // them is clamped up to them, with a log line.
    static constexpr int kMinStoneRate = 1;
    static constexpr int kMinInstWaitCnt = 0;

    // Results skipped between counted interstitials, and stones one free-stone video
    // gives. Every check puts them back to the defaults before asking the server, so
    // those are also their first values.
    static int instWaitCnt;
    static int rewardStone;

    // The start of every check: the tuning values that the answer may replace go
    // back to their defaults, so a check without an answer leaves them there.
    static void ResetValues();

    // Reads an answer body: "StoneRate0" to "StoneRate2", "InstWaitCnt" and
    // "RewardCnt" in that order, each a decimal integer held in a JSON string (a
    // bare JSON integer is taken too). The first member that is missing or holds
    // no integer ends the reading; what was read before it stays. A body that is
    // not a JSON object changes nothing. Stone rates below kMinStoneRate and a
    // spacing below kMinInstWaitCnt are clamped to those. Returns how many
    // members were applied.
    static int ApplyAnswer(std::string_view body);

    // The integer held by a member value text, if it is one: optional sign and
    // decimal digits only, within 32 bits.
    static std::optional<int> ParseInteger(std::string_view text);

    // The maker's server address from the configuration ("LauncherURL").
    static std::string LauncherUrl();

    // The full address of the check for a server address with or without a
    // trailing slash.
    static std::string Url(std::string_view launcherUrl);
};
