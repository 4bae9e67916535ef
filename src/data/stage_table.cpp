// The stage table: each stage's titles and tempo, and the titles' one-line forms for share texts.
#include "data/DataMng.h"

// Indexed by stage number, in the same order as TitleEn. ShareTitle looks for the exact text of
// the line break and size tag, so a subtitle written with another size would keep its markup in
// share texts.
const std::array<std::string_view, DataMng::StageCnt> DataMng::TitleJp = {
    "交響曲第40番\n<size=18>ト短調第1楽章</size>",
    "威風堂々",
    "前奏曲\n<size=18>オペラ｢カルメン｣より</size>",
    "白鳥の湖",
    "蛍の光",
    "大きな古時計",
    "第1番ホ長調｢春｣\n<size=18>｢四季｣より</size>",
    "ウィリアム・テル",
    "ピアノソナタ｢月光｣\n<size=18>第1楽章より</size>",
    "エリーゼのために",
    "カノン",
};

const std::array<std::string_view, DataMng::StageCnt> DataMng::TitleEn = {
    "Symphony No.40",
    "Pomp and Circumstance",
    "Prelude\n<size=18>from Opera Carmen</size>",
    "Swan Lake",
    "Auld Lang Syne",
    "Grandfather's Clock",
    "Spring\n<size=18>Vivaldi \"Four Seasons\"</size>",
    "William Tell",
    "Beethoven\n<size=18>Moonlight Sonata</size>",
    "Fur Elise",
    "Canon",
};

// The view points into the static tables, so it stays valid after the call.
std::optional<std::string_view> DataMng::Title(int stage, bool japanese) {
    if (!IsStage(stage)) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(stage);
    return japanese ? TitleJp[index] : TitleEn[index];
}

std::optional<int> DataMng::StageBPM(int stage) {
    if (!IsStage(stage)) {
        return std::nullopt;
    }
    return BPM[static_cast<std::size_t>(stage)];
}

namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that contained `from` could
    // not loop forever.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::optional<std::string> DataMng::ShareTitle(int stage, bool japanese) {
    const std::optional<std::string_view> title = Title(stage, japanese);
    if (!title) {
        return std::nullopt;
    }
    std::string line(*title);
    // English stage 2 becomes "Prelude from Opera Carmen"; the Japanese parts are joined without a
    // space. Titles without a subtitle pass through unchanged.
    ReplaceAll(line, "\n<size=18>", japanese ? "" : " ");
    ReplaceAll(line, "</size>", "");
    return line;
}
