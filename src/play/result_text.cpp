#include "play/result_text.h"

#include <cstdio>

namespace result_text {

std::string_view LaneName(int lv) {
    switch (lv) {
        case 2:
            return "HARD";
        case 1:
            return "NORMAL";
        default:
            return "EASY";
    }
}

std::string_view LaneColour(int lv) {
    switch (lv) {
        case 2:
            return "red";
        case 1:
            return "yellow";
        default:
            return "cyan";
    }
}

std::string_view LevelWord(int lv) {
    switch (lv) {
        case 2:
            return "Hard";
        case 1:
            return "Normal";
        default:
            return "Easy";
    }
}

namespace {

std::string FiveDigits(int32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%05d", static_cast<int>(value));
    return buffer;
}

}  // namespace

std::string StateText(int lv, int32_t steps, int32_t turns) {
    std::string text = "<color=";
    text += LaneColour(lv);
    text += ">";
    text += LaneName(lv);
    text += "</color>\nStep\xEF\xBC\x9A";  // U+FF1A FULLWIDTH COLON
    text += FiveDigits(steps);
    text += "\nTurn\xEF\xBC\x9A";
    text += FiveDigits(turns);
    return text;
}

int Percent(int32_t stepCnt, int32_t endCnt) {
    if (endCnt <= 0 || stepCnt <= 0) {
        return 0;
    }
    return static_cast<int>(static_cast<int64_t>(stepCnt) * 100 / endCnt);
}

float PercentShift(int percent) {
    if (percent >= 100) {
        return 0.14f;
    }
    if (percent >= 10) {
        return 0.07f;
    }
    return 0.0f;
}

std::string ShareText(bool japanese, std::string_view title, int lv, int32_t steps, int32_t turns,
                      int percent, std::string_view link) {
    std::string text;
    if (japanese) {
        text += "\xE3\x80\x90Tarnhill\xE3\x80\x91\xEF\xBD\xA2";  // 【Tarnhill】｢
        text += title;
        text += "\xEF\xBD\xA3 ";  // ｣ and a blank
        text += LevelWord(lv);
        text += "\xE3\x82\x92\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4\xEF\xBC\x81";  // をプレイ！
    } else {
        text += "Played \"";
        text += title;
        text += "\" ";
        text += LevelWord(lv);
        text += " Level! ";
    }
    text += "Step:" + std::to_string(steps) + " Turn:" + std::to_string(turns) +
            " Rate:" + std::to_string(percent) + "% #TarnhillApp\n";
    text += link;
    return text;
}

}  // namespace result_text
