#include "play/ChartTable.h"

namespace {

// Stage 0 opens with rows that introduce the game: Easy climbs right and turns every
// few beats, Normal leaves it at time 10 and shows its first fork at time 30 (the
// branch that goes on is listed first), and Hard leaves Normal at time 96.
constexpr ChartRow kStage0Easy[] = {{0, 0},  {1, 2},  {2, 4},  {3, 6},  {4, 8},  {5, 10},
                                    {6, 12}, {7, 14}, {8, 16}, {7, 18}, {6, 20}, {5, 22}};
constexpr ChartRow kStage0Normal[] = {
    {3, 10}, {2, 12}, {1, 14}, {0, 16}, {1, 18}, {2, 20},  {3, 22}, {4, 24},  {3, 26}, {2, 28},
    {3, 30}, {1, 30}, {4, 32}, {0, 32}, {3, 34}, {-1, 34}, {2, 36}, {-2, 36}, {1, 38}};
constexpr ChartRow kStage0Hard[] = {{0, 96}, {1, 98}, {2, 100}, {1, 102}};
// The Normal steps the Hard fork of stage 0 hangs on: the one before it and Normal's
// own step beside Hard's first.
constexpr ChartRow kStage0NormalAtHard[] = {{-1, 94}, {-2, 96}};

ChartSize Size(int32_t bar, int32_t easy, int32_t normal, int32_t hard, ChartRow normalStart,
               ChartRow hardStart, int32_t minColumn, int32_t maxColumn, bool hardStraight) {
    ChartSize size;
    size.bar = bar;
    size.rows[kLaneEasy] = easy;
    size.rows[kLaneNormal] = normal;
    size.rows[kLaneHard] = hard;
    size.normalStart = normalStart;
    size.hardStart = hardStart;
    size.minColumn = minColumn;
    size.maxColumn = maxColumn;
    size.hardStraight = hardStraight;
    return size;
}

ChartSize Stage0() {
    ChartSize size = Size(33, 132, 163, 120, {3, 10}, {0, 96}, -8, 9, false);
    size.opening[kLaneEasy] = kStage0Easy;
    size.opening[kLaneNormal] = kStage0Normal;
    size.opening[kLaneHard] = kStage0Hard;
    size.required[kLaneNormal] = kStage0NormalAtHard;
    return size;
}

const ChartSize kSizes[kStageCount] = {
    Stage0(),
    Size(42, 168, 227, 180, {3, 10}, {1, 78}, -4, 10, true),
    Size(53, 212, 267, 262, {3, 14}, {2, 72}, -4, 22, false),
    Size(72, 288, 369, 300, {3, 10}, {1, 110}, -8, 13, false),
    Size(43, 172, 234, 192, {2, 8}, {-1, 74}, -10, 11, false),
    Size(44, 176, 238, 174, {2, 8}, {1, 102}, -10, 12, false),
    Size(82, 328, 439, 363, {2, 8}, {0, 132}, -18, 16, false),
    Size(88, 352, 466, 338, {3, 10}, {-2, 212}, -12, 12, false),
    Size(47, 188, 274, 207, {3, 10}, {5, 146}, -4, 20, false),
    Size(45, 180, 309, 200, {3, 10}, {5, 126}, -8, 24, false),
    Size(60, 240, 337, 242, {3, 14}, {3, 214}, -14, 12, true),
};

}  // namespace

const ChartSize& ChartSizeOf(int stage) {
    return kSizes[stage];
}
