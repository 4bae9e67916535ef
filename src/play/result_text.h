// The texts and numbers of a run's result that do not depend on the scene:
// the lane's name and colour, the board's state text, the percent reached and
// where its display moves, and the share text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace result_text {

// "EASY", "NORMAL", "HARD" by lane (anything but 1 and 2 reads as Easy).
std::string_view LaneName(int lv);
// The label markup's colour of the lane: "cyan", "yellow", "red".
std::string_view LaneColour(int lv);
// "Easy", "Normal", "Hard": the level as the share text says it.
std::string_view LevelWord(int lv);

// The coloured lane name, then "Step：" and "Turn：" (full-width colons) with
// the counts as five digits with leading zeros, one per line.
std::string StateText(int lv, int32_t steps, int32_t turns);

// Whole percent of the chart reached: stepCnt / endCnt x 100, truncated.
// Worked out in integers so that exact fractions never come out one less.
int Percent(int32_t stepCnt, int32_t endCnt);
// How far right the percent display moves from its home so that the number
// stays aligned with its sign: 0, 0.07 or 0.14 for 1, 2 or 3 digits.
float PercentShift(int percent);

// The text handed to the share sheet. `title` is the stage title on one line
// (DataMng::ShareTitle), `link` the game's short link.
std::string ShareText(bool japanese, std::string_view title, int lv, int32_t steps, int32_t turns,
                      int percent, std::string_view link);

}  // namespace result_text
