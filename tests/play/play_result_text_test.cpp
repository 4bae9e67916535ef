#include "play/result_text.h"

#include <gtest/gtest.h>

#include <string>

#include "data/DataMng.h"

namespace {

TEST(ResultText, StateTextNamesAndColoursTheLaneWithFiveDigitCounts) {
    struct Case {
        int lv;
        int steps;
        int turns;
        const char* expected;
    };
    const Case cases[] = {
        {1, 57, 12,
         "<color=yellow>NORMAL</color>\nStep\xEF\xBC\x9A"
         "00057\nTurn\xEF\xBC\x9A"
         "00012"},
        {0, 0, 0,
         "<color=cyan>EASY</color>\nStep\xEF\xBC\x9A"
         "00000\nTurn\xEF\xBC\x9A"
         "00000"},
        {2, 1156, 99999,
         "<color=red>HARD</color>\nStep\xEF\xBC\x9A"
         "01156\nTurn\xEF\xBC\x9A"
         "99999"},
        // Anything that is not Normal or Hard reads as Easy.
        {7, 3, 4,
         "<color=cyan>EASY</color>\nStep\xEF\xBC\x9A"
         "00003\nTurn\xEF\xBC\x9A"
         "00004"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(result_text::StateText(c.lv, c.steps, c.turns), c.expected) << c.lv;
    }
}

TEST(ResultText, PercentTruncatesAndItsDisplayShiftsWithTheDigits) {
    struct Case {
        int stepCnt;
        int endCnt;
        int percent;
        float shift;
    };
    const Case cases[] = {
        {131, 263, 49, 0.07f}, {263, 263, 100, 0.14f}, {1, 263, 0, 0.0f}, {26, 263, 9, 0.0f},
        {27, 263, 10, 0.07f},  {7, 100, 7, 0.0f},      {0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        const int p = result_text::Percent(c.stepCnt, c.endCnt);
        EXPECT_EQ(p, c.percent) << c.stepCnt << "/" << c.endCnt;
        EXPECT_FLOAT_EQ(result_text::PercentShift(p), c.shift) << p;
    }
}

TEST(ResultText, ShareTextsInBothLanguages) {
    const std::string jpTitle = DataMng::ShareTitle(0, true).value();
    const std::string enTitle = DataMng::ShareTitle(2, false).value();
    EXPECT_EQ(jpTitle,
              "\xE4\xBA\xA4\xE9\x9F\xBF\xE6\x9B\xB2\xE7\xAC\xAC"
              "40"
              "\xE7\x95\xAA\xE3\x83\x88\xE7\x9F\xAD\xE8\xAA\xBF\xE7\xAC\xAC"
              "1"
              "\xE6\xA5\xBD\xE7\xAB\xA0");  // 交響曲第40番ト短調第1楽章
    EXPECT_EQ(enTitle, "Prelude from Opera Carmen");

    EXPECT_EQ(result_text::ShareText(true, jpTitle, 1, 120, 15, 49, "https://t.example/a"),
              "\xE3\x80\x90Tarnhill\xE3\x80\x91\xEF\xBD\xA2" + jpTitle +
                  "\xEF\xBD\xA3 Normal\xE3\x82\x92\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4\xEF\xBC\x81"
                  "Step:120 Turn:15 Rate:49% #TarnhillApp\nhttps://t.example/a");
    EXPECT_EQ(result_text::ShareText(false, enTitle, 2, 7, 0, 100, "L"),
              "Played \"Prelude from Opera Carmen\" Hard Level! Step:7 Turn:0 Rate:100% "
              "#TarnhillApp\nL");
}

}  // namespace
