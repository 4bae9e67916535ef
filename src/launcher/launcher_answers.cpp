/*
 * Turns raw answer bodies into plain structs and tells whether a newer version is out. The three
 * list parsers share one path: ServerFailed screens the body, ReadArray parses it without
 * throwing, and the rows are read through Text and Word, which report a gap as null or an empty
 * optional. The parser alone decides what such a gap means and returns at the first row it cannot
 * accept. No state is kept between calls.
 */
#include "launcher/launcher_answers.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace launcher {

namespace {

using Json = nlohmann::json;

// The launcher server reports its own failures as a body that mentions
// "Error"; an empty body is no answer either.
bool ServerFailed(std::string_view body) {
    return body.empty() || body.find("Error") != std::string_view::npos;
}

// The body as a JSON array, or a discarded value when it is anything else.
Json ReadArray(std::string_view body) {
    // With exceptions off, broken text gives a discarded value, which is not an array either, so
    // one test covers both bad JSON and valid JSON of the wrong shape, such as {}.
    Json json = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) {
        return Json(Json::value_t::discarded);
    }
    return json;
}

// A member that must be a JSON string; null when it is missing or of another
// type.
const std::string* Text(const Json& row, const std::string& name) {
    // The pointer leads into the row itself, so it is good only while the parsed list lives; the
    // parsers copy the string before they return.
    auto it = row.find(name);
    if (it == row.end() || !it->is_string()) {
        return nullptr;
    }
    return it->get_ptr<const std::string*>();
}

// "True" or "False" in any letter case.
std::optional<bool> Word(const Json& row, const std::string& name) {
    const std::string* text = Text(row, name);
    // Only texts of four or five bytes can match, so others are turned away before the copy. A
    // bare JSON true is refused as well, because Text accepts strings only.
    if (!text || (text->size() != 4 && text->size() != 5)) {
        return std::nullopt;
    }
    std::string lower;
    for (char c : *text) {
        lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (lower == "true") {
        return true;
    }
    if (lower == "false") {
        return false;
    }
    return std::nullopt;
}

// Digits only: no sign, no blanks, no empty text.
template <typename Int>
std::optional<Int> Decimal(std::string_view text) {
    // from_chars would take a leading minus for a signed type, so the first character is checked
    // by hand.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    Int value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: a number too large for Int sets the error, while "12a" parses as 12
    // without one and is caught because the end stops before the letter.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::string> CountryFromBody(std::string_view body) {
    // The size is in bytes. This test also turns away an empty body or one that says Error, so
    // ServerFailed is not needed here.
    if (body.size() != 2) {
        return std::nullopt;
    }
    return std::string(body);
}

CommonInfoAnswer ParseCommonInfo(std::string_view body) {
    CommonInfoAnswer answer;
    Json list = ServerFailed(body) ? Json(Json::value_t::discarded) : ReadArray(body);
    if (list.is_discarded()) {
        answer.failed = true;
        return answer;
    }
    for (const Json& row : list) {
        if (!row.is_object()) {
            answer.failed = true;
            return answer;
        }
        const std::string* kind = Text(row, "Kind");
        if (!kind) {
            answer.failed = true;
            return answer;
        }
        // Unknown kinds are passed over before Data is looked at, so a new kind without Data does
        // not fail the answer.
        if (*kind != "iPadModel" && *kind != "iPhoneSize") {
            continue;
        }
        const std::string* data = Text(row, "Data");
        if (!data || data->empty()) {
            answer.failed = true;
            return answer;
        }
        if (*kind == "iPadModel") {
            answer.iPadModels.push_back(*data);
            continue;
        }
        const std::string_view size = *data;
        const size_t comma = size.find(',');
        if (comma == std::string_view::npos) {
            answer.failed = true;
            return answer;
        }
        // "1125,2436" splits at index 4 into 1125 and 2436. A blank after the comma or a second
        // comma makes the height unreadable and fails the row.
        auto width = Decimal<int>(size.substr(0, comma));
        auto height = Decimal<int>(size.substr(comma + 1));
        if (!width || !height) {
            answer.failed = true;
            return answer;
        }
        answer.iPhoneSizes.emplace_back(static_cast<float>(*width), static_cast<float>(*height));
    }
    return answer;
}

PropertyAnswer ParseProperty(std::string_view body, std::string_view os) {
    PropertyAnswer answer;
    Json list = ServerFailed(body) ? Json(Json::value_t::discarded) : ReadArray(body);
    if (list.is_discarded()) {
        answer.failed = true;
        return answer;
    }
    const std::string prefix(os);
    for (const Json& row : list) {
        if (!row.is_object()) {
            answer.failed = true;
            return answer;
        }
        const std::string* bundle = Text(row, "Bundle");
        std::optional<bool> maintenance = Word(row, "Maintenance");
        if (!bundle || !maintenance) {
            answer.failed = true;
            return answer;
        }
        PropertyRow read;
        read.all = *bundle == "All";
        read.maintenance = *maintenance;
        // A row for "All" needs just the maintenance word; its app fields keep their defaults.
        if (!read.all) {
            // With os "Android" the names are AndroidID, AndroidVer, AndroidFullAd and
            // AndroidFullAdVideo; ReviewVer takes no prefix.
            const std::string* appId = Text(row, prefix + "ID");
            const std::string* version = Text(row, prefix + "Ver");
            const std::string* reviewVer = Text(row, "ReviewVer");
            std::optional<bool> fullAd = Word(row, prefix + "FullAd");
            std::optional<bool> fullAdVideo = Word(row, prefix + "FullAdVideo");
            if (!appId || !version || !reviewVer || !fullAd || !fullAdVideo) {
                answer.failed = true;
                return answer;
            }
            read.appId = *appId;
            read.version = *version;
            read.reviewVer = *reviewVer;
            read.fullAd = *fullAd;
            read.fullAdVideo = *fullAdVideo;
        }
        answer.rows.push_back(std::move(read));
    }
    return answer;
}

NoticeAnswer ParseNotice(std::string_view body) {
    NoticeAnswer answer;
    // A bare null is a proper answer with no notice. It has to be caught here, since ReadArray
    // would discard it as a non-array and the result would be Failed.
    if (body == "null") {
        answer.kind = NoticeAnswer::Kind::None;
        return answer;
    }
    Json list = ServerFailed(body) ? Json(Json::value_t::discarded) : ReadArray(body);
    if (list.is_discarded()) {
        answer.kind = NoticeAnswer::Kind::Failed;
        return answer;
    }
    for (const Json& row : list) {
        const std::string* jp = row.is_object() ? Text(row, "DiscriptJP") : nullptr;
        const std::string* en = row.is_object() ? Text(row, "DiscriptEN") : nullptr;
        if (!jp || !en) {
            answer.kind = NoticeAnswer::Kind::Failed;
            return answer;
        }
        Notice notice{*jp, *en, std::nullopt};
        if (auto link = row.find("LinkURL"); link != row.end() && !link->is_null()) {
            if (!link->is_string()) {
                answer.kind = NoticeAnswer::Kind::Failed;
                return answer;
            }
            // An empty address is no link: the "Check More" button would open nothing.
            if (!link->get_ref<const std::string&>().empty()) {
                notice.link = link->get<std::string>();
            }
        }
        answer.notices.push_back(std::move(notice));
    }
    // An empty list carries no notice: taking it for one would put up a notice
    // box with nothing in it, which never grows and so never gets its buttons.
    answer.kind = answer.notices.empty() ? NoticeAnswer::Kind::None : NoticeAnswer::Kind::Notices;
    return answer;
}

bool UpdatePublished(std::string_view running, std::string_view published,
                     std::string_view reviewVer) {
    if (running == reviewVer) {
        return false;
    }
    auto number = [](std::string_view version) {
        std::string digits;
        for (char c : version) {
            if (c != '.') {
                digits.push_back(c);
            }
        }
        // The dots are gone by now, so "1.2.3" is read as 123. Letters, an empty text or a value
        // past 64 bits give no number, and the comparison below is then false.
        return Decimal<uint64_t>(digits);
    };
    auto runningNumber = number(running);
    auto publishedNumber = number(published);
    return runningNumber && publishedNumber && *runningNumber < *publishedNumber;
}

}  // namespace launcher
