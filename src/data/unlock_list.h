// Unlock lists as the settings store keeps them: one boolean word per entry, in
// index order, joined by single commas without blanks ("true,false,false").
// First-run values are written in lower case, saves write "True"/"False", and
// reading takes either, so lists written by older saves and by a transfer load
// read the same.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace UnlockList {

// True only for the word "true" in any letter case (blanks around it allowed).
// Anything else, an empty entry included, reads as locked.
bool ParseWord(std::string_view word);

// Number of comma-separated entries; an empty text is one empty entry.
int CountEntries(std::string_view text);

// `count` entries, all false except those the text marks true. Entries beyond
// `count` are ignored; missing ones stay false. `openCount` (optional) receives
// the number of true entries read.
std::vector<bool> Decode(std::string_view text, int count, int* openCount = nullptr);

// Every entry as "True" or "False", comma-joined.
std::string Encode(const std::vector<bool>& entries);

// The first-run text: `openCount` times "true", then "false" up to `count`.
std::string FirstValue(int count, int openCount);

// The text with ",false" appended once for each entry it lacks below `count`;
// unchanged when it already has `count` or more.
std::string Lengthen(std::string_view text, int count);

}  // namespace UnlockList
