#include "server/launcher_answers.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <string_view>

namespace srv {

using Json = nlohmann::ordered_json;

static std::string Dump(const Json& json) {
    // Stored texts come from the operator; a stray invalid byte must not take the
    // whole answer down.
    std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The launcher takes a body that contains "Error" anywhere for a server failure,
    // so a notice that only mentions an error would lock the game behind its network
    // alert. "Error" can only stand inside a string here, where "\u0045" reads back
    // as the same "E"; the escapes the dump writes itself use lower-case hex digits
    // and so never spell it.
    constexpr std::string_view kWord = "Error";
    for (size_t at = text.find(kWord); at != std::string::npos; at = text.find(kWord, at)) {
        text.replace(at, 1, "\\u0045");
        at += 6;
    }
    return text;
}

static const char* Word(bool value) {
    return value ? "True" : "False";
}

std::string CommonInfoBody(const std::vector<CommonInfoRecord>& rows) {
    Json list = Json::array();
    for (const CommonInfoRecord& row : rows) {
        list.push_back({{"Kind", row.kind}, {"Data", row.data}});
    }
    return Dump(list);
}

std::string PropertyBody(const AppRecord& all, const std::optional<AppRecord>& app,
                         const std::vector<PlatformRecord>& platforms) {
    Json list = Json::array();
    list.push_back({{"Bundle", "All"}, {"Maintenance", Word(all.maintenance)}});
    if (app) {
        Json row = {{"Bundle", app->bundle},
                    {"Maintenance", Word(app->maintenance)},
                    {"ReviewVer", app->reviewVer}};
        // The request does not say which platform asks, so the row carries the
        // members of every platform the app is published on.
        for (const PlatformRecord& p : platforms) {
            row[p.os + "ID"] = p.storeId;
            row[p.os + "Ver"] = p.version;
            row[p.os + "FullAd"] = Word(p.fullAd);
            row[p.os + "FullAdVideo"] = Word(p.fullAdVideo);
        }
        list.push_back(std::move(row));
    }
    return Dump(list);
}

std::string NoticeBody(const std::vector<NoticeRecord>& notices) {
    if (notices.empty()) {
        return "null";
    }
    Json list = Json::array();
    for (const NoticeRecord& n : notices) {
        Json row = {{"DiscriptJP", n.textJp}, {"DiscriptEN", n.textEn}};
        if (n.linkUrl && !n.linkUrl->empty()) {
            row["LinkURL"] = *n.linkUrl;
        }
        list.push_back(std::move(row));
    }
    return Dump(list);
}

const std::vector<TuningName>& TuningNames() {
    static const std::vector<TuningName> names = {
        {"StoneRate0", 30, 1, "one step in N carries a stone in the Easy lane"},
        {"StoneRate1", 20, 1, "one step in N carries a stone in the Normal lane"},
        {"StoneRate2", 10, 1, "one step in N carries a stone in the Hard lane"},
        {"InstWaitCnt", 3, 0, "results skipped between interstitial ads"},
        {"RewardCnt", 3, 0, "stones given for one free-stone video"},
    };
    return names;
}

const TuningName* FindTuningName(const std::string& name) {
    for (const TuningName& t : TuningNames()) {
        if (name == t.name) {
            return &t;
        }
    }
    return nullptr;
}

std::string TuningBody(const std::map<std::string, int64_t>& values) {
    Json object = Json::object();
    for (const TuningName& t : TuningNames()) {
        auto it = values.find(t.name);
        object[t.name] = std::to_string(it != values.end() ? it->second : t.defaultValue);
    }
    return Dump(object);
}

static bool IsDecimal(std::string_view text, int* value) {
    if (text.empty()) {
        return false;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string CommonInfoProblem(const std::string& kind, const std::string& data) {
    if (kind == "iPadModel") {
        if (data.empty() || data.size() > 64) {
            return "a model name of 1 to 64 characters is needed";
        }
        return "";
    }
    if (kind == "iPhoneSize") {
        const size_t comma = data.find(',');
        int width = 0;
        int height = 0;
        if (comma == std::string::npos ||
            !IsDecimal(std::string_view(data).substr(0, comma), &width) ||
            !IsDecimal(std::string_view(data).substr(comma + 1), &height) || width <= 0 ||
            height <= 0) {
            return "a size is WIDTH,HEIGHT in pixels, for example 1170,2532";
        }
        return "";
    }
    return "unknown kind \"" + kind + "\" (use iPadModel or iPhoneSize)";
}

}  // namespace srv
