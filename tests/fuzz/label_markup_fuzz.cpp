// Label markup: every text a label shows goes through it, server notices included.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/engine/label_markup.h"

namespace {

// The text as literal runs must show: line breaks ("\n", "\r\n") removed.
std::string WithoutBreaks(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

int Breaks(std::string_view text) {
    int n = 0;
    for (const char ch : text) n += ch == '\n' ? 1 : 0;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    constexpr int kBase = 32;
    const int breaks = Breaks(text);

    for (const bool rich : {true, false}) {
        const std::vector<engine::LabelRun> runs = engine::ParseLabelMarkup(text, kBase, rich);
        int line = 0;
        size_t shown = 0;
        for (const engine::LabelRun& run : runs) {
            FUZZ_CHECK(!run.text.empty());
            FUZZ_CHECK(run.text.find('\n') == std::string::npos);
            FUZZ_CHECK(run.line >= line && run.line <= breaks);
            line = run.line;
            shown += run.text.size();
        }
        FUZZ_CHECK(shown <= text.size());
        if (!rich) {
            std::string all;
            for (const engine::LabelRun& run : runs) {
                FUZZ_CHECK(run.size == kBase && !run.bold && !run.italic && !run.hasColor);
                all += run.text;
            }
            FUZZ_CHECK(all == WithoutBreaks(text));
        }
    }

    engine::Color color;
    if (engine::ParseMarkupColor(text, color)) {
        for (const float c : {color.r, color.g, color.b, color.a}) FUZZ_CHECK(c >= 0 && c <= 1);
    }
    return 0;
}
