/*
 * Turns unlock lists from comma-joined text into flags and back, holding no state between calls.
 * Reading splits the text at its commas and judges each piece as a word, so a malformed entry
 * reads as locked without shifting the ones after it.
 */
#include "data/unlock_list.h"

#include <algorithm>
#include <cctype>

namespace UnlockList {

namespace {

std::string_view Trim(std::string_view text) {
    // The cast matters: std::isspace is undefined for a negative char, which bytes above 127 can
    // be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Calls `visit` with each comma-separated entry in order.
template <typename Visit>
void ForEachEntry(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // The last entry has no comma after it, so "true," still visits an empty second entry.
        if (comma == std::string_view::npos) {
            visit(text.substr(start));
            return;
        }
        visit(text.substr(start, comma - start));
        start = comma + 1;
    }
}

}  // namespace

bool ParseWord(std::string_view word) {
    word = Trim(word);
    constexpr std::string_view kTrue = "true";
    // Equal length must be settled first, as std::equal below reads as many characters of kTrue as
    // the word has.
    if (word.size() != kTrue.size()) {
        return false;
    }
    return std::equal(word.begin(), word.end(), kTrue.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

int CountEntries(std::string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), ',')) + 1;
}

std::vector<bool> Decode(std::string_view text, int count, int* openCount) {
    std::vector<bool> entries(static_cast<std::size_t>(std::max(count, 0)), false);
    int open = 0;
    int index = 0;
    ForEachEntry(text, [&](std::string_view word) {
        // The index test keeps surplus entries from writing past the vector and out of the open
        // count.
        if (index < count && ParseWord(word)) {
            entries[static_cast<std::size_t>(index)] = true;
            ++open;
        }
        ++index;
    });
    if (openCount != nullptr) {
        *openCount = open;
    }
    return entries;
}

std::string Encode(const std::vector<bool>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += entries[i] ? "True" : "False";
    }
    return text;
}

std::string FirstValue(int count, int openCount) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ',';
        }
        text += i < openCount ? "true" : "false";
    }
    return text;
}

std::string Lengthen(std::string_view text, int count) {
    std::string lengthened(text);
    // "true,true" with count 4 gains two entries; an empty text with count 3 becomes
    // ",false,false", still three entries.
    for (int have = CountEntries(text); have < count; ++have) {
        lengthened += ",false";
    }
    return lengthened;
}

}  // namespace UnlockList
