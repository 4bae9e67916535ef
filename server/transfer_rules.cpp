#include "server/transfer_rules.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace srv {

bool IsValidTransferId(const std::string& id) {
    if (id.size() < 6 || id.size() > 10) {
        return false;
    }
    for (char c : id) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

namespace {

using Json = nlohmann::json;

struct Refusal {
    std::string what;
};

const Json& Required(const Json& object, const std::string& name, const std::string& where = "") {
    const auto member = object.find(name);
    if (member == object.end()) {
        throw Refusal{"member " + where + name + " is missing"};
    }
    return *member;
}

// Whole numbers as the game stores them: 32-bit.
void Integer(const Json& value, const std::string& name) {
    const bool fits = value.is_number_integer() &&
                      (value.is_number_unsigned() ? value.get<uint64_t>() <= uint64_t{INT32_MAX}
                                                  : value.get<int64_t>() >= INT32_MIN &&
                                                        value.get<int64_t>() <= INT32_MAX);
    if (!fits) {
        throw Refusal{"member " + name + " is not a 32-bit whole number"};
    }
}

bool IsWord(std::string_view word, std::string_view lower) {
    if (word.size() != lower.size()) {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + 32) : word[i];
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        words.push_back(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) {
            return words;
        }
        start = comma + 1;
    }
}

const std::string& Text(const Json& value, const std::string& name) {
    if (!value.is_string()) {
        throw Refusal{"member " + name + " is not a string"};
    }
    return value.get_ref<const std::string&>();
}

// An unlock list: "True"/"False" words (any letter case) separated by commas.
void UnlockList(const Json& document, const std::string& name) {
    const auto words = Words(Text(Required(document, name), name));
    if (words.size() > kMaxListEntries) {
        throw Refusal{"member " + name + " has more than " + std::to_string(kMaxListEntries) +
                      " entries"};
    }
    for (std::string_view word : words) {
        if (!IsWord(word, "true") && !IsWord(word, "false")) {
            throw Refusal{"member " + name + " holds an entry that is not true or false"};
        }
    }
}

void Choice(const Json& value, const std::string& name) {
    Integer(value, name);
    const int64_t choice = value.get<int64_t>();
    if (choice < 0 || choice > kMaxLookChoice) {
        throw Refusal{"member " + name + " is not a choice from 0 to " +
                      std::to_string(kMaxLookChoice)};
    }
}

void Stage(const Json& entry, size_t index) {
    const std::string where = "recStageData[" + std::to_string(index) + "].";
    if (!entry.is_object()) {
        throw Refusal{"recStageData[" + std::to_string(index) + "] is not an object"};
    }
    for (const char* count : {"recStageStep", "recStageTurn", "recStagePlay"}) {
        Integer(Required(entry, count, where), where + count);
    }
    const std::string name = where + "recStageLv";
    const auto marks = Words(Text(Required(entry, "recStageLv", where), name));
    if (marks.size() != 3) {
        throw Refusal{"member " + name + " does not hold three lane marks"};
    }
    for (std::string_view mark : marks) {
        if (mark != "not" && mark != "clear") {
            throw Refusal{"member " + name + " holds a lane mark that is not not or clear"};
        }
    }
}

void TransferDocument(const Json& document) {
    for (const char* total : {"recTotalStep", "recTotalTurn", "recStoneCnt"}) {
        Integer(Required(document, total), total);
    }
    UnlockList(document, "setStageOpen");
    const Json& stages = Required(document, "recStageData");
    if (!stages.is_array() || stages.empty() || stages.size() > kMaxDocumentStages) {
        throw Refusal{"member recStageData is not an array of 1 to " +
                      std::to_string(kMaxDocumentStages) + " stages"};
    }
    for (size_t i = 0; i < stages.size(); ++i) {
        Stage(stages[i], i);
    }
    for (const char* list : {"setCharaBodyOpen", "setCharaEyeOpen", "setCharaPartsOpen"}) {
        UnlockList(document, list);
    }
    for (const char* look : {"setCharaBody", "setCharaEye", "setCharaParts"}) {
        Choice(Required(document, look), look);
    }
    // The colours and the palette flag came with the palette: older versions
    // write none of them.
    for (const char* colour : {"setColorBody", "setColorEye", "setColorParts"}) {
        if (const auto member = document.find(colour); member != document.end()) {
            Choice(*member, colour);
        }
    }
    if (const auto member = document.find("setColorPalleteOpen"); member != document.end()) {
        const std::string& flag = Text(*member, "setColorPalleteOpen");
        if (!IsWord(flag, "true") && !IsWord(flag, "false")) {
            throw Refusal{"member setColorPalleteOpen is not true or false"};
        }
    }
}

}  // namespace

std::string DocumentProblem(const std::string& document) {
    if (document.empty()) {
        return "empty document";
    }
    if (document.size() > kMaxDocumentBytes) {
        return "document larger than 64 KiB";
    }
    // The parser rejects invalid UTF-8 inside strings, and a document that is not
    // an object could never be read back into the settings store.
    const auto parsed = nlohmann::json::parse(document, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return "document is not a JSON object";
    }
    try {
        TransferDocument(parsed);
    } catch (const Refusal& refusal) {
        return "not a transfer document: " + refusal.what;
    }
    return "";
}

}  // namespace srv
