/*
 * Writes a date as a locale's date-and-time text, with the time fixed at midnight, and reads such
 * a text back to a date. Format and Parse walk the same pattern token by token, both taking it
 * from FormatFor, so a text is sure to read back only under the locale it was written for.
 * Changing a pattern therefore also affects texts already stored. Parse checks the time of day but
 * drops it.
 */
#include "data/date_text.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace DateText {

namespace {

// One locale's general date-and-time pattern. Tokens: yyyy, M/MM (month),
// d/dd (day), H/HH (24-hour), h/hh (12-hour), mm, ss, tt (the day-half word);
// every other character stands for itself.
struct LocaleFormat {
    std::string_view tag;  // lower case, '-' separated
    std::string_view pattern;
    // Used only where the pattern has tt, which here means en-us and ko-kr.
    std::string_view amWord;
    std::string_view pmWord;
};

// Order matters within a language: the first entry is its fallback. With en-us ahead of en-gb,
// "en" and "en-AU" both get the month-first pattern.
constexpr std::array<LocaleFormat, 7> kFormats = {{
    {"ja-jp", "yyyy/MM/dd H:mm:ss", "午前", "午後"},
    {"en-us", "M/d/yyyy h:mm:ss tt", "AM", "PM"},
    {"en-gb", "dd/MM/yyyy HH:mm:ss", "am", "pm"},
    {"de-de", "dd.MM.yyyy HH:mm:ss", "AM", "PM"},
    {"fr-fr", "dd/MM/yyyy HH:mm:ss", "AM", "PM"},
    {"zh-cn", "yyyy/M/d H:mm:ss", "上午", "下午"},
    {"ko-kr", "yyyy-MM-dd tt h:mm:ss", "오전", "오후"},
}};

// For a language without an entry, and for an empty locale.
constexpr LocaleFormat kNeutral = {"", "MM/dd/yyyy HH:mm:ss", "AM", "PM"};

// Brings system locale names to the form of the table's tags: "ja_JP.UTF-8" loses its encoding
// suffix and becomes "ja-jp".
std::string NormalTag(std::string_view locale) {
    const std::size_t dot = locale.find_first_of(".@");
    if (dot != std::string_view::npos) {
        locale = locale.substr(0, dot);
    }
    std::string tag;
    for (char c : locale) {
        tag += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return tag;
}

// Tries the full tag first, then the language alone. The returned reference points to a constant
// that lives as long as the program, so callers may hold on to it.
const LocaleFormat& FormatFor(std::string_view locale) {
    const std::string tag = NormalTag(locale);
    for (const LocaleFormat& format : kFormats) {
        if (format.tag == tag) {
            return format;
        }
    }
    // A bare language or an unlisted region takes the first entry of its language.
    const std::string language = tag.substr(0, tag.find('-'));
    for (const LocaleFormat& format : kFormats) {
        if (format.tag.substr(0, format.tag.find('-')) == language) {
            return format;
        }
    }
    return kNeutral;
}

// Length of the run of `c` starting at `pos`.
std::size_t RunLength(std::string_view pattern, std::size_t pos) {
    // For a position inside the pattern the result is at least 1, which is what keeps the loops of
    // Format and Parse moving.
    std::size_t end = pos;
    while (end < pattern.size() && pattern[end] == pattern[pos]) {
        ++end;
    }
    return end - pos;
}

// Case counts: M is the month and m the minute. A pattern cannot use one of these letters as plain
// text.
bool IsTokenLetter(char c) {
    return c == 'y' || c == 'M' || c == 'd' || c == 'H' || c == 'h' || c == 'm' || c == 's' ||
           c == 't';
}

std::string Number(int value, std::size_t width) {
    // The width is a minimum, padded with zeros: 5 at width 2 gives "05", while 12 at width 1
    // still gives "12".
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", static_cast<int>(width), value);
    return buffer;
}

// Reads 1 to `maxDigits` digits at `pos`.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits, int& value) {
    std::size_t digits = 0;
    // Without a digit the position stays put and the result is false. The callers' limit of at
    // most four digits keeps the value far from overflowing.
    value = 0;
    while (pos < text.size() && digits < maxDigits &&
           std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

bool ReadWord(std::string_view text, std::size_t& pos, std::string_view word) {
    // Near the end of the text the cut-out piece is shorter than the word, so this also keeps the
    // loop below within bounds.
    if (text.substr(pos, word.size()).size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[pos + i])) !=
            std::tolower(static_cast<unsigned char>(word[i]))) {
            return false;
        }
    }
    // Moves only after a full match, so Parse can try the second word at the same position after
    // the first has failed.
    pos += word.size();
    return true;
}

}  // namespace

// For 5 March 2024, en-us gives "3/5/2024 12:00:00 AM" and de-de gives "05.03.2024 00:00:00".
std::string Format(std::chrono::year_month_day date, std::string_view locale) {
    const LocaleFormat& format = FormatFor(locale);
    const std::string_view pattern = format.pattern;
    std::string text;
    for (std::size_t pos = 0; pos < pattern.size();) {
        const char c = pattern[pos];
        if (!IsTokenLetter(c)) {
            text += c;
            ++pos;
            continue;
        }
        const std::size_t run = RunLength(pattern, pos);
        switch (c) {
            case 'y':
                text += Number(static_cast<int>(date.year()), run);
                break;
            case 'M':
                text += Number(static_cast<int>(static_cast<unsigned>(date.month())), run);
                break;
            case 'd':
                text += Number(static_cast<int>(static_cast<unsigned>(date.day())), run);
                break;
            case 'h':
                // Midnight on a 12-hour clock is 12 AM.
                text += Number(12, run);
                break;
            case 't':
                // The time is midnight, so the morning word is the only one needed.
                text += format.amWord;
                break;
            default:  // H, m, s: midnight
                text += Number(0, run);
                break;
        }
        pos += run;
    }
    return text;
}

std::optional<std::chrono::year_month_day> Parse(std::string_view text, std::string_view locale) {
    const LocaleFormat& format = FormatFor(locale);
    const std::string_view pattern = format.pattern;
    int year = 0;
    int month = 0;
    int day = 0;
    // Position in the text, while pos is the position in the pattern. They advance separately
    // because a number's length may differ from its token's.
    std::size_t at = 0;
    for (std::size_t pos = 0; pos < pattern.size();) {
        const char c = pattern[pos];
        if (!IsTokenLetter(c)) {
            if (c == ' ') {
                // Any run of blanks stands for one.
                if (at >= text.size() || text[at] != ' ') {
                    return std::nullopt;
                }
                while (at < text.size() && text[at] == ' ') {
                    ++at;
                }
            } else if (at >= text.size() || text[at++] != c) {
                // The comparison above has already stepped past the character, so a match needs no
                // further advance.
                return std::nullopt;
            }
            ++pos;
            continue;
        }
        const std::size_t run = RunLength(pattern, pos);
        int value = 0;
        bool read = false;
        switch (c) {
            case 'y':
                // The limits here are maximum lengths, not the token's width: "3/5/2024" and
                // "03/05/2024" both fit M/d/yyyy.
                read = ReadNumber(text, at, 4, year);
                break;
            case 'M':
                read = ReadNumber(text, at, 2, month);
                break;
            case 'd':
                read = ReadNumber(text, at, 2, day);
                break;
            case 'H':
                // The hour, minute and second go into a scratch value that is only range-checked,
                // so 23:59:59 yields the same date as midnight.
                read = ReadNumber(text, at, 2, value) && value <= 23;
                break;
            case 'h':
                read = ReadNumber(text, at, 2, value) && value >= 1 && value <= 12;
                break;
            case 'm':
            case 's':
                read = ReadNumber(text, at, 2, value) && value <= 59;
                break;
            case 't':
                read = ReadWord(text, at, format.amWord) || ReadWord(text, at, format.pmWord);
                break;
        }
        if (!read) {
            return std::nullopt;
        }
        pos += run;
    }
    // Anything left over, even a trailing blank, makes the text invalid.
    if (at != text.size()) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    // The digits alone allow month 0 or 30 February; such dates are refused here.
    if (!date.ok()) {
        return std::nullopt;
    }
    return date;
}

std::chrono::year_month_day DayBefore(std::chrono::year_month_day date) {
    // Going through a day count carries across months and years: 1 March 2024 gives 29 February,
    // and 1 January gives 31 December of the year before.
    return std::chrono::year_month_day{std::chrono::sys_days{date} - std::chrono::days{1}};
}

}  // namespace DateText
