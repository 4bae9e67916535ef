#include "services/board_text.h"

#include <array>

#include "shared/player_name.h"

namespace board_text {
namespace {

using player_name::Blank;
using player_name::NextCodePoint;
using player_name::Unprintable;

// Advance widths of printable ASCII (U+0020 to U+007E) in the game's font
// (Noto Sans CJK JP Regular), in hundredths of the font size, rounded up.
constexpr std::array<unsigned char, 95> kAsciiWidths = {
    23, 33, 48, 56, 56, 93, 68, 28, 34, 34, 47, 56, 28, 35, 28, 40,  //
    56, 56, 56, 56, 56, 56, 56, 56, 56, 56, 28, 28, 56, 56, 56, 48,  //
    95, 61, 66, 64, 69, 59, 56, 69, 73, 30, 54, 65, 55, 82, 73, 75,  //
    64, 75, 64, 60, 60, 73, 58, 88, 58, 54, 61, 34, 40, 34, 56, 56,  //
    61, 57, 62, 51, 62, 56, 33, 57, 61, 28, 28, 56, 29, 93, 61, 61,  //
    62, 62, 39, 47, 38, 61, 53, 81, 50, 53, 48, 34, 27, 34, 56,
};

float CharacterWidth(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) {
        return static_cast<float>(kAsciiWidths[cp - 0x20]) / 100.0f;
    }
    return 1.0f;
}

// The byte length of the character at `i` (one for a malformed byte).
size_t Step(std::string_view text, size_t i, char32_t* cp) {
    size_t next = i;
    if (!NextCodePoint(text, &next, cp)) {
        *cp = 0xFFFD;
        return 1;
    }
    return next - i;
}

}  // namespace

NameProblem CheckName(std::string_view name) {
    switch (player_name::Check(name)) {
        case player_name::Problem::None:
            return NameProblem::None;
        case player_name::Problem::Empty:
            return NameProblem::Empty;
        case player_name::Problem::TooLong:
            return NameProblem::TooLong;
        case player_name::Problem::NotUtf8:
            return NameProblem::NotUtf8;
        case player_name::Problem::Unprintable:
            return NameProblem::Unprintable;
        case player_name::Problem::EdgeBlank:
            return NameProblem::EdgeBlank;
    }
    return NameProblem::None;
}

std::string NameProblemMessage(NameProblem problem, bool japanese) {
    switch (problem) {
        case NameProblem::None:
            return "";
        case NameProblem::Empty:
            return japanese ? "名前を入力してください" : "Please enter a name";
        case NameProblem::TooLong:
            return japanese ? "名前は20文字までです" : "A name is at most 20 characters";
        case NameProblem::NotUtf8:
        case NameProblem::Unprintable:
            return japanese ? "使えない文字が含まれています"
                            : "The name has a character that cannot be used";
        case NameProblem::EdgeBlank:
            return japanese ? "名前の最初と最後に空白は使えません"
                            : "A name cannot begin or end with a space";
    }
    return "";
}

int CharacterCount(std::string_view text) {
    int count = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        i += Step(text, i, &cp);
        ++count;
    }
    return count;
}

std::string DropLastCharacter(std::string_view text) {
    size_t last = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        last = i;
        i += Step(text, i, &cp);
    }
    return std::string(text.substr(0, last));
}

std::string PrintableOnly(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = Step(text, i, &cp);
        if (cp != 0xFFFD && !Unprintable(cp)) {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

float TextWidth(std::string_view text) {
    float width = 0.0f;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        i += Step(text, i, &cp);
        width += CharacterWidth(cp);
    }
    return width;
}

std::string FitWidth(std::string_view text, float widthInFontSizes) {
    if (TextWidth(text) <= widthInFontSizes) {
        return std::string(text);
    }
    const float room = widthInFontSizes - CharacterWidth(0x2026);
    float width = 0.0f;
    size_t cut = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = Step(text, i, &cp);
        if (width + CharacterWidth(cp) > room) {
            break;
        }
        width += CharacterWidth(cp);
        i += length;
        cut = i;
    }
    // No blank right before the ellipsis.
    while (cut > 0 && text[cut - 1] == ' ') --cut;
    return std::string(text.substr(0, cut)) + "…";
}

}  // namespace board_text
