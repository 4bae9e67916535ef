#include "launcher/notice_box.h"

#include <algorithm>
#include <vector>

#include "platform/engine/sprite.h"

namespace {

// The share of a font size a narrow (one-byte) character takes, a little over
// the Latin letters' average so that a line never runs past its box.
constexpr float kNarrow = 0.52f;
constexpr std::string_view kClosing = "。、」』）！？，．";

// Bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 4;
    }
    if (lead >= 0xE0) {
        return lead <= 0xEF ? 3 : 1;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

}  // namespace

std::string NoticeBox::Wrap(std::string_view source, int fontSize, float width, int maxLines) {
    std::vector<std::string> lines(1);
    float lineWidth = 0.0f;
    size_t lastBlank = std::string::npos;  // in the current line
    bool cut = false;
    for (size_t at = 0; at < source.size() && !cut;) {
        const auto lead = static_cast<unsigned char>(source[at]);
        const size_t length = std::min(SequenceLength(lead), source.size() - at);
        const std::string_view glyph = source.substr(at, length);
        at += length;
        if (glyph == "\r") {
            continue;
        }
        if (glyph == "\n") {
            if (static_cast<int>(lines.size()) >= maxLines) {
                cut = true;
                break;
            }
            lines.emplace_back();
            lineWidth = 0.0f;
            lastBlank = std::string::npos;
            continue;
        }
        const float advance = static_cast<float>(fontSize) * (length == 1 ? kNarrow : 1.0f);
        // Closing punctuation never starts a line: it hangs at the end of
        // the line it closes.
        const bool closing = kClosing.find(glyph) != std::string_view::npos && length > 1;
        if (lineWidth + advance > width && !lines.back().empty() && !closing) {
            if (static_cast<int>(lines.size()) >= maxLines) {
                cut = true;
                break;
            }
            std::string carried;
            if (lastBlank != std::string::npos && length == 1 && glyph != " ") {
                // A Latin word moves to the next line whole.
                carried = lines.back().substr(lastBlank + 1);
                lines.back().erase(lastBlank);
            }
            lines.emplace_back(carried);
            lineWidth = static_cast<float>(carried.size()) * static_cast<float>(fontSize) * kNarrow;
            lastBlank = std::string::npos;
            if (glyph == " ") {
                continue;
            }
        }
        if (glyph == " ") {
            lastBlank = lines.back().size();
        }
        lines.back() += glyph;
        lineWidth += advance;
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        out += lines[i];
    }
    if (cut) {
        out += "…";
    }
    return out;
}

void NoticeBox::Update() {
    Layout();
}

void NoticeBox::Layout() {
    engine::Label* label = text.Get();
    if (label == nullptr || label->text == laidOut_) {
        return;
    }
    label->richText = false;  // the server's text is shown as it is
    label->text = Wrap(label->text, label->fontSize, width - 2.0f * padding, maxLines);
    laidOut_ = label->text;
    int lines = 0;
    if (!label->text.empty()) {
        lines = 1 + static_cast<int>(std::count(label->text.begin(), label->text.end(), '\n'));
    }
    // An empty notice still gets one line, so that its buttons come.
    lines = std::max(lines, 1);
    const float lineHeight = static_cast<float>(label->fontSize) * label->lineSpacing * 1.3f;
    height_ = static_cast<float>(lines) * lineHeight + 2.0f * padding;
    label->boxSize = {width - 2.0f * padding, height_ - 2.0f * padding};
    label->alignment = engine::TextAlign::UpperLeft;
    const float middle = top - height_ * 0.5f;
    label->Owner()->SetLocalPosition({0.0f, middle, 0.0f});
    if (engine::Object* box = background.Get()) {
        box->SetLocalPosition({0.0f, middle, 0.0f});
        // text_box art is 16 px square.
        box->SetLocalScale({width / 16.0f, height_ / 16.0f});
    }
    if (engine::Object* row = buttons.Get()) {
        row->SetLocalPosition({0.0f, top - height_ - 60.0f, 0.0f});
    }
}
