/*
 * Checks how label text is split into runs that carry their own line, size, colour and style. Most
 * cases call ParseLabelMarkup directly with a base size, and the last test goes through
 * Label::Runs. Tags nest, with the inner one ruling until it closes, and anything that is not a
 * valid tag stays in the text.
 */
#include <gtest/gtest.h>

#include "platform/engine/label.h"
#include "platform/engine/label_markup.h"

using engine::Color;
using engine::LabelRun;
using engine::ParseLabelMarkup;

namespace {

// Builds an expected run; bold and italic keep their defaults, as the table has no such tags.
LabelRun R(std::string text, int line, int size, bool hasColor = false, Color color = {}) {
    LabelRun r;
    r.text = std::move(text);
    r.line = line;
    r.size = size;
    r.hasColor = hasColor;
    r.color = color;
    return r;
}

TEST(LabelMarkup, ParsesRunsTable) {
    const Color red{1, 0, 0, 1};
    // Hex 80 is 128, so #008080 gives 128/255 for green and blue; with no alpha digits, alpha is
    // 1.
    const Color teal{0, 128 / 255.0f, 128 / 255.0f, 1};
    struct Case {
        const char* text;
        std::vector<LabelRun> runs;
    };
    const Case cases[] = {
        {"plain", {R("plain", 0, 30)}},
        {"a<color=red>b</color>c", {R("a", 0, 30), R("b", 0, 30, true, red), R("c", 0, 30)}},
        {"<color=#008080>t</color>", {R("t", 0, 30, true, teal)}},
        {"<size=50>big<size=20>small</size>big</size>",
         {R("big", 0, 50), R("small", 0, 20), R("big", 0, 50)}},
        {"<color=red><size=40>x</size>y</color>",
         {R("x", 0, 40, true, red), R("y", 0, 30, true, red)}},
        {"one\ntwo\r\n\nfour", {R("one", 0, 30), R("two", 1, 30), R("four", 3, 30)}},
        {"<color=red>a\nb</color>", {R("a", 0, 30, true, red), R("b", 1, 30, true, red)}},
        // Not tags: kept as text.
        {"1 < 2 > 0", {R("1 < 2 > 0", 0, 30)}},
        {"<color=nope>x</color>", {R("<color=nope>x</color>", 0, 30)}},
        // A sign is not a hex digit: "-a" would otherwise read as a negative byte.
        {"<color=#-a0aee>x</color>", {R("<color=#-a0aee>x</color>", 0, 30)}},
        {"<color=#ff00-1ff>x</color>", {R("<color=#ff00-1ff>x</color>", 0, 30)}},
        {"<size=-3>x", {R("<size=-3>x", 0, 30)}},
        {"x</size>", {R("x</size>", 0, 30)}},
        {"<unknown>x", {R("<unknown>x", 0, 30)}},
        // Unclosed tags run to the end.
        {"<color=red>open", {R("open", 0, 30, true, red)}},
        {"", {}},
        {"ステージ<color=#ff0000>クリア</color>！",
         {R("ステージ", 0, 30), R("クリア", 0, 30, true, red), R("！", 0, 30)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseLabelMarkup(c.text, 30), c.runs) << c.text;
    }
}

TEST(LabelMarkup, BoldItalicAlphaAndLiteralMode) {
    auto runs = ParseLabelMarkup("<b>B<i>BI</i></b><color=#ff000080>h</color>", 10);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[0].bold);
    EXPECT_FALSE(runs[0].italic);
    EXPECT_TRUE(runs[1].bold && runs[1].italic);
    // Eight hex digits include alpha: 80 is 128/255, and a label at alpha 0.5 brings it to 64/255.
    EXPECT_NEAR(runs[2].color.a, 128 / 255.0f, 1e-6f);
    // A faded label fades its coloured words too.
    EXPECT_NEAR(runs[2].Resolve({1, 1, 1, 0.5f}).a, 64 / 255.0f, 1e-6f);
    // A run without its own colour takes the label's colour unchanged, alpha included.
    EXPECT_EQ(runs[0].Resolve({0, 1, 0, 0.5f}), (Color{0, 1, 0, 0.5f}));

    // Passing false keeps tags as text, but line breaks still split the runs.
    auto literal = ParseLabelMarkup("<b>x</b>\ny", 10, false);
    ASSERT_EQ(literal.size(), 2u);
    EXPECT_EQ(literal[0].text, "<b>x</b>");
    EXPECT_EQ(literal[1].line, 1);
}

TEST(LabelMarkup, LabelReparsesOnlyWhenItsTextChanges) {
    engine::Label label;  // not in a scene: data only
    label.text = "<color=red>a</color>";
    label.fontSize = 20;
    const auto* first = &label.Runs();
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ((*first)[0].size, 20);
    // Runs store their size, so a new font size has to show in the next Runs even though the text
    // is the same.
    label.fontSize = 40;
    EXPECT_EQ(label.Runs()[0].size, 40);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12 -O3 wrongly sees an overlap in std::string
    label.text = "b";
#pragma GCC diagnostic pop
    // The new text has no tag, so a colour here would be left over from the old runs.
    EXPECT_FALSE(label.Runs()[0].hasColor);
}

}  // namespace
