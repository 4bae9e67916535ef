/*
 * Turns marked-up text into runs of equal look. ParseLabelMarkup walks the text byte by byte and
 * gathers plain characters, while ReadTag changes a stack of open tags whenever it recognises one.
 * Gathered text is flushed into a run before the line number or the look changes, so it gets the
 * look it was written under. A tag that cannot be read leaves the stack untouched and its
 * characters go through as text.
 */
#include "platform/engine/label_markup.h"

#include <array>
#include <charconv>
#include <utility>

namespace engine {

namespace {

struct NamedColor {
    std::string_view name;
    Color color;
};

// Maps a channel of 0 to 255 onto 0 to 1, so 128 becomes about 0.502.
constexpr float k(int v) {
    return static_cast<float>(v) / 255.0f;
}

// Names are compared exactly, so "Red" is not found.
constexpr std::array<NamedColor, 23> kNamedColors{{
    {"red", {1, 0, 0, 1}},
    {"green", {0, k(128), 0, 1}},
    {"blue", {0, 0, 1, 1}},
    {"white", {1, 1, 1, 1}},
    {"black", {0, 0, 0, 1}},
    {"yellow", {1, k(235), k(4), 1}},
    {"cyan", {0, 1, 1, 1}},
    {"magenta", {1, 0, 1, 1}},
    {"grey", {k(128), k(128), k(128), 1}},
    {"gray", {k(128), k(128), k(128), 1}},
    {"orange", {1, k(165), 0, 1}},
    {"purple", {k(128), 0, k(128), 1}},
    {"brown", {k(165), k(42), k(42), 1}},
    {"lime", {0, 1, 0, 1}},
    {"navy", {0, 0, k(128), 1}},
    {"teal", {0, k(128), k(128), 1}},
    {"silver", {k(192), k(192), k(192), 1}},
    {"maroon", {k(128), 0, 0, 1}},
    {"olive", {k(128), k(128), 0, 1}},
    {"aqua", {0, 1, 1, 1}},
    {"fuchsia", {1, 0, 1, 1}},
    {"darkblue", {0, 0, k(160), 1}},
    {"lightblue", {k(173), k(216), k(230), 1}},
}};

bool HexByte(std::string_view two, float& out) {
    // from_chars takes a minus sign in front of the digits, so "-a" would read as -10.
    if (two.size() != 2 || two.front() == '-') {
        return false;
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(two.data(), two.data() + 2, value, 16);
    // Both digits must be used up: "1g" reads as 1 but stops early and is refused. `out` is
    // written on success alone.
    if (ec != std::errc() || end != two.data() + 2) {
        return false;
    }
    out = static_cast<float>(value) / 255.0f;
    return true;
}

enum class TagKind { Color, Size, Bold, Italic };

// `color` has meaning for a Color tag and `size` for a Size tag; otherwise they are fillers.
struct OpenTag {
    TagKind kind;
    Color color;
    int size;
};

// Open tags in the order they were opened, innermost last. Size and ColorTag therefore search from
// the back, while Has needs no order.
struct State {
    std::vector<OpenTag> open;
    int baseSize;

    int Size() const {
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (it->kind == TagKind::Size) {
                return it->size;
            }
        }
        return baseSize;
    }
    // Points into `open`, so it must not be kept past the next change of the stack.
    const OpenTag* ColorTag() const {
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (it->kind == TagKind::Color) {
                return &*it;
            }
        }
        return nullptr;
    }
    bool Has(TagKind kind) const {
        for (const OpenTag& tag : open) {
            if (tag.kind == kind) {
                return true;
            }
        }
        return false;
    }
};

// Reads a tag starting at text[0] == '<'. On success returns its length and
// changes the state; 0 means "not a tag, keep it as text".
std::size_t ReadTag(std::string_view text, State& state) {
    const std::size_t close = text.find('>');
    if (close == std::string_view::npos) {
        return 0;
    }
    std::string_view body = text.substr(1, close - 1);
    // In "1 < 2 <b>x</b>" the first '<' finds the '>' of the bold tag. Refusing a body with
    // another '<' in it keeps the first one as text and lets the real tag be read on its own turn.
    if (body.find('<') != std::string_view::npos) {
        return 0;
    }
    if (!body.empty() && body.front() == '/') {
        const std::string_view name = body.substr(1);
        TagKind kind;
        if (name == "color") {
            kind = TagKind::Color;
        } else if (name == "size") {
            kind = TagKind::Size;
        } else if (name == "b") {
            kind = TagKind::Bold;
        } else if (name == "i") {
            kind = TagKind::Italic;
        } else {
            return 0;
        }
        for (auto it = state.open.rbegin(); it != state.open.rend(); ++it) {
            if (it->kind == kind) {
                // The tag need not be the innermost of all: in "<b><i>x</b>" the bold goes and the
                // italic stays. A reverse iterator's base() lies one past its element, hence the
                // std::next.
                state.open.erase(std::next(it).base());
                return close + 1;
            }
        }
        return 0;
    }
    if (body == "b" || body == "i") {
        state.open.push_back({body == "b" ? TagKind::Bold : TagKind::Italic, {}, 0});
        return close + 1;
    }
    const std::size_t eq = body.find('=');
    if (eq == std::string_view::npos) {
        return 0;
    }
    const std::string_view name = body.substr(0, eq);
    std::string_view value = body.substr(eq + 1);
    // The quotes are optional but must match; the length test keeps a single quote mark from
    // serving as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (name == "color") {
        Color c;
        if (!ParseMarkupColor(value, c)) {
            return 0;
        }
        state.open.push_back({TagKind::Color, c, 0});
        return close + 1;
    }
    if (name == "size") {
        int size = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
        // The whole value must be a positive number in int range: "40px", "0", "-5" and an empty
        // value leave the tag as text.
        if (ec != std::errc() || end != value.data() + value.size() || size <= 0) {
            return 0;
        }
        state.open.push_back({TagKind::Size, {}, size});
        return close + 1;
    }
    return 0;
}

}  // namespace

bool ParseMarkupColor(std::string_view value, Color& out) {
    if (!value.empty() && value.front() == '#') {
        const std::string_view hex = value.substr(1);
        // With the length settled here, the substr calls below take two digits each and stay
        // inside the string.
        if (hex.size() != 6 && hex.size() != 8) {
            return false;
        }
        Color c;
        if (!HexByte(hex.substr(0, 2), c.r) || !HexByte(hex.substr(2, 2), c.g) ||
            !HexByte(hex.substr(4, 2), c.b)) {
            return false;
        }
        c.a = 1.0f;
        if (hex.size() == 8 && !HexByte(hex.substr(6, 2), c.a)) {
            return false;
        }
        // `out` is assigned once every part has been read, so a bad colour leaves the caller's
        // value unchanged.
        out = c;
        return true;
    }
    for (const NamedColor& named : kNamedColors) {
        if (named.name == value) {
            out = named.color;
            return true;
        }
    }
    return false;
}

void ParseLabelMarkup(std::string_view text, int baseSize, bool richText,
                      std::vector<LabelRun>& out) {
    out.clear();
    State state{{}, baseSize};
    int line = 0;
    std::string pending;

    // Uses the line and state in force at the time of the call, so it must run before either
    // changes.
    auto flush = [&]() {
        if (pending.empty()) {
            return;
        }
        LabelRun run;
        run.text = std::move(pending);
        // A moved-from string has no guaranteed content, so it is emptied explicitly before reuse.
        pending.clear();
        run.line = line;
        run.size = state.Size();
        run.bold = state.Has(TagKind::Bold);
        run.italic = state.Has(TagKind::Italic);
        if (const OpenTag* tag = state.ColorTag()) {
            run.hasColor = true;
            run.color = tag->color;
        }
        // Adjacent text with the same look stays one run.
        if (!out.empty()) {
            // Tags that cancel out leave no seam: "a<b></b>b" becomes the single run "ab". The
            // colour is compared only where a tag set one.
            LabelRun& last = out.back();
            if (last.line == run.line && last.size == run.size && last.bold == run.bold &&
                last.italic == run.italic && last.hasColor == run.hasColor &&
                (!run.hasColor || last.color == run.color)) {
                last.text += run.text;
                return;
            }
        }
        out.push_back(std::move(run));
    };

    std::size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        // Drops the '\r' of a "\r\n" pair and leaves the '\n' for the next pass; a lone '\r' stays
        // in the text.
        if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (ch == '\n') {
            flush();
            ++line;
            ++i;
            continue;
        }
        if (ch == '<' && richText) {
            // ReadTag changes `state` in place, so the old look is copied first for the flush
            // below.
            State before = state;
            const std::size_t length = ReadTag(text.substr(i), state);
            if (length > 0) {
                // The text so far belongs to the look in force before the tag.
                std::swap(before, state);
                flush();
                std::swap(before, state);
                i += length;
                continue;
            }
        }
        // Copying single bytes keeps UTF-8 whole, as the bytes tested above never occur inside a
        // multi-byte character.
        pending.push_back(ch);
        ++i;
    }
    flush();
}

std::vector<LabelRun> ParseLabelMarkup(std::string_view text, int baseSize, bool richText) {
    std::vector<LabelRun> runs;
    ParseLabelMarkup(text, baseSize, richText, runs);
    return runs;
}

}  // namespace engine
