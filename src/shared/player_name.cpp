#include "shared/player_name.h"

namespace player_name {

bool NextCodePoint(std::string_view text, std::size_t* i, char32_t* out) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(*i);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        *out = lead;
        ++*i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return false;
    }
    if (*i + length > text.size()) {
        return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(*i + k) & 0xC0) != 0x80) {
            return false;
        }
        cp = (cp << 6) | (byte(*i + k) & 0x3F);
    }
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return false;
    }
    *out = cp;
    *i += length;
    return true;
}

bool Unprintable(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) ||  // control characters
           cp == 0x00AD ||                             // soft hyphen
           (cp >= 0x200B && cp <= 0x200F) ||           // zero-width, direction marks
           (cp >= 0x2028 && cp <= 0x202E) ||           // line separators, overrides
           (cp >= 0x2060 && cp <= 0x206F) ||           // invisible operators, isolates
           cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
           (cp & 0xFFFE) == 0xFFFE ||                                           // noncharacters
           (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp >= 0xE0000 && cp <= 0xE007F);  // tags
}

bool Blank(char32_t cp) {
    return cp == ' ' || cp == 0xA0 || cp == 0x3000 || (cp >= 0x2000 && cp <= 0x200A);
}

Problem Check(std::string_view name) {
    if (name.empty()) {
        return Problem::Empty;
    }
    std::size_t i = 0;
    int count = 0;
    char32_t first = 0;
    char32_t last = 0;
    while (i < name.size()) {
        char32_t cp = 0;
        if (!NextCodePoint(name, &i, &cp)) {
            return Problem::NotUtf8;
        }
        if (Unprintable(cp)) {
            return Problem::Unprintable;
        }
        if (++count > kMaxCharacters) {
            return Problem::TooLong;
        }
        if (count == 1) {
            first = cp;
        }
        last = cp;
    }
    if (Blank(first) || Blank(last)) {
        return Problem::EdgeBlank;
    }
    return Problem::None;
}

}  // namespace player_name
