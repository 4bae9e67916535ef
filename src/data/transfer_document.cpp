/*
 * Writes the player's settings as one JSON text and turns such a text back into settings entries.
 * Build joins stored values into the text by hand. On the way in, ReadLoadAnswer hands a
 * successful answer to Apply, which lets Check parse and validate the whole document before a
 * single Settings::SetAll call, so a refused document never reaches the store. The validators
 * report a fault by throwing Refusal, which Check turns into a problem text. Build and Entries
 * must agree on member names and value types, so a change to one needs the other.
 */
#include "data/transfer_document.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "data/DataMng.h"
#include "data/stored_keys.h"
#include "data/unlock_list.h"
#include "platform/system/log.h"

using engine::Settings;
using engine::SettingsEntry;
using nlohmann::json;

namespace TransferDocument {

namespace {

std::string K(std::string_view key) {
    return std::string(key);
}

// ---------------------------------------------------------------------------
// Building

std::string Member(std::string_view name, const std::string& value, bool last = false) {
    // `value` goes in verbatim, so strings must arrive already quoted. `last` leaves out the
    // comma, since JSON allows none before a closing brace.
    return "\"" + K(name) + "\": " + value + (last ? "\n" : ",\n");
}

std::string IntValue(std::string_view key) {
    return std::to_string(Settings::GetInt(K(key)));
}

// Stored strings hold only letters, digits and commas, so they go between
// quotes as they are.
std::string StringValue(const std::string& key) {
    return "\"" + Settings::GetString(key) + "\"";
}

// The member names are the bare stems; the stage number is carried by the line's position in the
// array. A line looks like
// {"recStageStep":12,"recStageTurn":3,"recStagePlay":1,"recStageLv":"not,not,not"}.
std::string StageLine(int stage) {
    auto field = [stage](std::string_view stem) {
        return "\"" + K(stem) + "\":" + std::to_string(Settings::GetInt(StageKey(stem, stage)));
    };
    return "{" + field(Key::recStageStep) + "," + field(Key::recStageTurn) + "," +
           field(Key::recStagePlay) + ",\"" + K(Key::recStageLv) +
           "\":" + StringValue(StageKey(Key::recStageLv, stage)) + "}";
}

// ---------------------------------------------------------------------------
// Checking

// Thrown inside Check only, and turned into its problem text.
struct Refusal {
    std::string what;
};

// Returns a reference into the parsed document, which must therefore outlive its use.
const json& Required(const json& object, std::string_view name) {
    const auto member = object.find(K(name));
    if (member == object.end()) {
        throw Refusal{"member " + K(name) + " is missing"};
    }
    return *member;
}

// Refuses a fraction such as 5.0 as well, because the parser holds that as a floating-point
// number.
int AsInt(const json& value, const std::string& name) {
    if (!value.is_number_integer()) {
        throw Refusal{"member " + name + " is not an integer"};
    }
    // The parser keeps non-negative integers as unsigned 64-bit values. Testing them as unsigned
    // keeps 18446744073709551615 from turning into -1 and passing the signed range check below.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(INT32_MAX)) {
            throw Refusal{"member " + name + " is out of range"};
        }
        return static_cast<int>(v);
    }
    const auto v = value.get<std::int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) {
        throw Refusal{"member " + name + " is out of range"};
    }
    return static_cast<int>(v);
}

const std::string& AsString(const json& value, const std::string& name) {
    if (!value.is_string()) {
        throw Refusal{"member " + name + " is not a string"};
    }
    return value.get_ref<const std::string&>();
}

// Only `word` is lowered, so `lowerWord` must be in lower case already. The sizes are compared
// first because std::equal here takes its length from `word` alone and could read past a shorter
// `lowerWord`.
bool EqualsIgnoringCase(std::string_view word, std::string_view lowerWord) {
    return word.size() == lowerWord.size() &&
           std::equal(word.begin(), word.end(), lowerWord.begin(), [](char a, char b) {
               // std::tolower is undefined for negative values other than EOF, which a plain char
               // can hold for non-ASCII bytes; hence the cast.
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Keeps empty words: "a,,b" gives three, and an empty text gives one empty word, which the
// callers' word checks then refuse. The views point into `text`, so it has to outlive them.
std::vector<std::string_view> SplitCommas(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        words.push_back(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) {
            return words;
        }
        start = comma + 1;
    }
}

// An unlock list: 1 to `count` boolean words ("true"/"false" in any letter
// case, as the store reads them). A shorter list comes from a version with
// fewer entries; it is lengthened with locked entries, as a start does for
// the item lists.
std::string UnlockListValue(const json& object, std::string_view name, int count) {
    const std::string& text = AsString(Required(object, name), K(name));
    const std::vector<std::string_view> words = SplitCommas(text);
    // Extra entries are refused rather than dropped, as they would stand for items this version
    // does not know.
    if (static_cast<int>(words.size()) > count) {
        throw Refusal{"member " + K(name) + " has " + std::to_string(words.size()) +
                      " entries, more than the " + std::to_string(count) + " this version has"};
    }
    for (std::string_view word : words) {
        if (!EqualsIgnoringCase(word, "true") && !EqualsIgnoringCase(word, "false")) {
            throw Refusal{"member " + K(name) + " holds an entry that is not true or false"};
        }
    }
    // Reached only with valid words and no more than `count` of them, so lengthening is all that
    // can remain to be done.
    return UnlockList::Lengthen(text, count);
}

// A choice among `count` entries of a table (a body, a palette colour).
int ChoiceValue(const json& value, std::string_view name, int count) {
    const int choice = AsInt(value, K(name));
    // Valid choices run from 0 to count - 1: with a count of 6, 5 passes and 6 is refused.
    if (choice < 0 || choice >= count) {
        throw Refusal{"member " + K(name) + " is " + std::to_string(choice) +
                      ", outside the table of " + std::to_string(count)};
    }
    return choice;
}

// The clear marks of the three lanes: "not" or "clear" each.
const std::string& ClearMarks(const json& value, const std::string& name) {
    // The marks are compared with their letter case, unlike the unlock words, so "Clear" is
    // refused.
    const std::string& text = AsString(value, name);
    const std::vector<std::string_view> words = SplitCommas(text);
    if (words.size() != 3) {
        throw Refusal{"member " + name + " does not hold three lane marks"};
    }
    for (std::string_view word : words) {
        if (word != "not" && word != "clear") {
            throw Refusal{"member " + name + " holds a lane mark that is not \"not\" or \"clear\""};
        }
    }
    return text;
}

// Collects the entries in memory and writes nothing. The first fault throws and abandons the whole
// list, so a caller gets either a complete set or none. Members with names not looked up here are
// ignored.
std::vector<SettingsEntry> Entries(const json& document) {
    if (!document.is_object()) {
        throw Refusal{"not a JSON object"};
    }
    std::vector<SettingsEntry> out;
    auto integer = [&](std::string_view name) {
        out.push_back({K(name), AsInt(Required(document, name), K(name))});
    };
    integer(Key::recTotalStep);
    integer(Key::recTotalTurn);
    integer(Key::recStoneCnt);
    out.push_back(
        {K(Key::setStageOpen), UnlockListValue(document, Key::setStageOpen, DataMng::StageCnt)});

    const json& stages = Required(document, "recStageData");
    if (!stages.is_array()) {
        throw Refusal{"member recStageData is not an array"};
    }
    // At least one stage is needed; fewer than this version has is accepted and filled up below,
    // more is refused.
    if (stages.empty() || stages.size() > static_cast<std::size_t>(DataMng::StageCnt)) {
        throw Refusal{"member recStageData has " + std::to_string(stages.size()) +
                      " stages; this version has " + std::to_string(DataMng::StageCnt)};
    }
    // Runs over this version's stages, not the document's, so each stage key gets a value and no
    // old progress remains in the store. With 11 stages here and 9 in the document, stages 9 and
    // 10 are written as unplayed.
    for (int stage = 0; stage < DataMng::StageCnt; ++stage) {
        // Prefix for the problem texts, so that a fault reads "recStageData[3].recStageStep" and
        // names the stage as well as the member.
        const std::string at = "recStageData[" + std::to_string(stage) + "].";
        if (static_cast<std::size_t>(stage) >= stages.size()) {
            // A stage the older version did not have: never played there.
            out.push_back({StageKey(Key::recStageStep, stage), 0});
            out.push_back({StageKey(Key::recStageTurn, stage), 0});
            out.push_back({StageKey(Key::recStagePlay, stage), 0});
            out.push_back({StageKey(Key::recStageLv, stage), std::string("not,not,not")});
            continue;
        }
        const json& entry = stages[static_cast<std::size_t>(stage)];
        if (!entry.is_object()) {
            throw Refusal{"recStageData[" + std::to_string(stage) + "] is not an object"};
        }
        for (std::string_view stem : {Key::recStageStep, Key::recStageTurn, Key::recStagePlay}) {
            out.push_back({StageKey(stem, stage), AsInt(Required(entry, stem), at + K(stem))});
        }
        out.push_back({StageKey(Key::recStageLv, stage),
                       ClearMarks(Required(entry, Key::recStageLv), at + K(Key::recStageLv))});
    }

    out.push_back({K(Key::setCharaBodyOpen),
                   UnlockListValue(document, Key::setCharaBodyOpen, DataMng::BodyCnt)});
    out.push_back({K(Key::setCharaEyeOpen),
                   UnlockListValue(document, Key::setCharaEyeOpen, DataMng::EyeCnt)});
    out.push_back({K(Key::setCharaPartsOpen),
                   UnlockListValue(document, Key::setCharaPartsOpen, DataMng::PartsCnt)});

    // Unlike the colours below, these members are required: a document without one is refused.
    auto choice = [&](std::string_view name, int count) {
        out.push_back({K(name), ChoiceValue(Required(document, name), name, count)});
    };
    choice(Key::setCharaBody, DataMng::BodyCnt);
    choice(Key::setCharaEye, DataMng::EyeCnt);
    choice(Key::setCharaParts, DataMng::PartsCnt);

    // The colours and the palette flag came with the palette; a document
    // from before it has the first-run values.
    auto colour = [&](std::string_view name) {
        // Only absence gives 0; a colour that is present but no integer, or outside the table,
        // still refuses the document.
        const auto member = document.find(K(name));
        const int value =
            member == document.end() ? 0 : ChoiceValue(*member, name, DataMng::ColorCnt);
        out.push_back({K(name), value});
    };
    colour(Key::setColorBody);
    colour(Key::setColorEye);
    colour(Key::setColorParts);
    std::string palette = "False";
    if (const auto member = document.find(K(Key::setColorPalleteOpen)); member != document.end()) {
        // The check ignores letter case but the text is kept as it came: "TRUE" is stored as
        // "TRUE".
        palette = AsString(*member, K(Key::setColorPalleteOpen));
        if (!EqualsIgnoringCase(palette, "true") && !EqualsIgnoringCase(palette, "false")) {
            throw Refusal{"member setColorPalleteOpen is not true or false"};
        }
    }
    out.push_back({K(Key::setColorPalleteOpen), palette});
    return out;
}

}  // namespace

// The commas are placed by hand, so a new member must go before the palette flag, the one written
// with `last` set.
std::string Build() {
    std::string text = "{\n";
    text += Member(Key::recTotalStep, IntValue(Key::recTotalStep));
    text += Member(Key::recTotalTurn, IntValue(Key::recTotalTurn));
    text += Member(Key::recStoneCnt, IntValue(Key::recStoneCnt));
    text += Member(Key::setStageOpen, StringValue(K(Key::setStageOpen)));
    text += "\"recStageData\": [\n";
    for (int stage = 0; stage < DataMng::StageCnt; ++stage) {
        // A comma follows each stage line except the last, which keeps the array valid JSON.
        text += StageLine(stage) + (stage + 1 < DataMng::StageCnt ? ",\n" : "\n");
    }
    text += "],\n";
    text += Member(Key::setCharaBodyOpen, StringValue(K(Key::setCharaBodyOpen)));
    text += Member(Key::setCharaEyeOpen, StringValue(K(Key::setCharaEyeOpen)));
    text += Member(Key::setCharaPartsOpen, StringValue(K(Key::setCharaPartsOpen)));
    text += Member(Key::setCharaBody, IntValue(Key::setCharaBody));
    text += Member(Key::setCharaEye, IntValue(Key::setCharaEye));
    text += Member(Key::setCharaParts, IntValue(Key::setCharaParts));
    text += Member(Key::setColorBody, IntValue(Key::setColorBody));
    text += Member(Key::setColorEye, IntValue(Key::setColorEye));
    text += Member(Key::setColorParts, IntValue(Key::setColorParts));
    text += Member(Key::setColorPalleteOpen, StringValue(K(Key::setColorPalleteOpen)), true);
    text += "}";
    return text;
}

Checked Check(std::string_view body) {
    Checked result;
    // Tested before parsing, so an oversized body costs no parsing work or memory.
    if (body.size() > kMaxBytes) {
        result.problem = K(kInvalidPrefix) + "larger than " + std::to_string(kMaxBytes / 1024) +
                         " KiB (" + std::to_string(body.size()) + " bytes)";
        return result;
    }
    // Exceptions are off, so broken text comes back as a discarded value and is told apart from
    // valid JSON of the wrong shape, which Entries refuses.
    const json document = json::parse(body, nullptr, false);
    if (document.is_discarded()) {
        result.problem = K(kInvalidPrefix) + "not JSON (cut short or damaged)";
        return result;
    }
    // Catches just Refusal: the validators test a value's type before reading it, so the JSON
    // library's own type errors do not arise from a badly typed member.
    try {
        result.entries = Entries(document);
    } catch (const Refusal& refusal) {
        result.entries.clear();
        result.problem = K(kInvalidPrefix) + refusal.what;
    }
    return result;
}

LoadOutcome Apply(std::string_view body) {
    const Checked checked = Check(body);
    if (!checked.Valid()) {
        return {false, checked.problem};
    }
    // The whole list goes over in one call, after the last check; writing entries one by one
    // during checking could leave half of a bad document in the store.
    if (!Settings::SetAll(checked.entries)) {
        return {false, "the settings store could not take the document"};
    }
    return {true, "success"};
}

// A failed request passes its own error on as the reason, and its body is not looked at.
LoadOutcome ReadLoadAnswer(const engine::HttpResult& result) {
    if (!result.ok) {
        return {false, result.error};
    }
    // Has to be tested before Apply: the bare word is not JSON and would otherwise be reported as
    // a damaged document.
    if (result.body == "nothing") {
        return {false, "nothing"};
    }
    return Apply(result.body);
}

}  // namespace TransferDocument
