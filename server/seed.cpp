#include "server/seed.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "server/admin_rules.h"
#include "server/board_rules.h"
#include "server/launcher_answers.h"
#include "server/store.h"

namespace srv {

using Json = nlohmann::json;

namespace {

// Reads an optional member of the expected type; a member of another type is an
// error rather than silently ignored.
template <typename T>
bool Member(const Json& object, const char* name, T* field, const std::string& where,
            std::string* error) {
    auto it = object.find(name);
    if (it == object.end()) {
        return true;
    }
    try {
        *field = it->get<T>();
        return true;
    } catch (const Json::exception&) {
        *error = where + ": \"" + name + "\" has the wrong type";
        return false;
    }
}

bool Check(const std::string& problem, const std::string& where, std::string* error) {
    if (!problem.empty()) {
        *error = where + ": " + problem;
        return false;
    }
    return true;
}

}  // namespace

bool ApplySeed(Store& store, const std::string& path, std::string* summary, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open seed file " + path;
        return false;
    }
    const Json seed = Json::parse(in, nullptr, false);
    if (seed.is_discarded() || !seed.is_object()) {
        *error = path + " is not a JSON object";
        return false;
    }
    int apps = 0, platforms = 0, tuning = 0, rows = 0, notices = 0, boards = 0;

    for (const Json& entry : seed.value("apps", Json::array())) {
        const std::string where = path + ": apps[" + std::to_string(apps) + "]";
        if (!entry.is_object() || !entry.contains("bundle") || !entry["bundle"].is_string()) {
            *error = where + ": needs a \"bundle\"";
            return false;
        }
        AppRecord app{entry["bundle"].get<std::string>()};
        if (auto existing = store.App(app.bundle)) {
            app = *existing;
        }
        if (!Check(BundleProblem(app.bundle), where, error) ||
            !Member(entry, "maintenance", &app.maintenance, where, error) ||
            !Member(entry, "review_ver", &app.reviewVer, where, error) ||
            !Member(entry, "path", &app.path, where, error) ||
            !Member(entry, "name_jp", &app.nameJp, where, error) ||
            !Member(entry, "name_en", &app.nameEn, where, error) ||
            !Member(entry, "description_jp", &app.descriptionJp, where, error) ||
            !Member(entry, "description_en", &app.descriptionEn, where, error) ||
            !Member(entry, "listed", &app.listed, where, error) ||
            !Check(VersionProblem(app.reviewVer), where, error) ||
            !Check(PathProblem(app.path), where, error)) {
            return false;
        }
        store.PutApp(app);
        ++apps;
        int index = 0;
        for (const Json& p : entry.value("platforms", Json::array())) {
            const std::string at = where + ".platforms[" + std::to_string(index++) + "]";
            if (!p.is_object() || !p.contains("os") || !p["os"].is_string()) {
                *error = at + ": needs an \"os\"";
                return false;
            }
            PlatformRecord platform{app.bundle, p["os"].get<std::string>()};
            if (!Check(OsProblem(platform.os), at, error) ||
                !Member(p, "store_id", &platform.storeId, at, error) ||
                !Member(p, "version", &platform.version, at, error) ||
                !Member(p, "full_ad", &platform.fullAd, at, error) ||
                !Member(p, "full_ad_video", &platform.fullAdVideo, at, error) ||
                (!platform.version.empty() &&
                 !Check(VersionProblem(platform.version), at, error))) {
                return false;
            }
            store.PutPlatform(platform);
            ++platforms;
        }
    }

    if (seed.contains("tuning")) {
        if (!seed["tuning"].is_object()) {
            *error = path + ": \"tuning\" is an object of name: value";
            return false;
        }
        for (const auto& [name, value] : seed["tuning"].items()) {
            const TuningName* known = FindTuningName(name);
            if (!known || !value.is_number_integer() || value.get<int64_t>() < known->minimum) {
                *error = path + ": tuning \"" + name + "\" is unknown or out of range";
                return false;
            }
            store.SetTuning(name, value.get<int64_t>());
            ++tuning;
        }
    }

    for (const Json& row : seed.value("common_info", Json::array())) {
        const std::string where = path + ": common_info[" + std::to_string(rows) + "]";
        if (!row.is_object() || !row.value("kind", Json()).is_string() ||
            !row.value("data", Json()).is_string()) {
            *error = where + ": needs \"kind\" and \"data\" strings";
            return false;
        }
        const std::string kind = row["kind"], data = row["data"];
        if (!Check(CommonInfoProblem(kind, data), where, error)) {
            return false;
        }
        store.AddCommonInfo(kind, data);
        ++rows;
    }

    const auto existing = store.AllNotices();
    int index = 0;
    for (const Json& entry : seed.value("notices", Json::array())) {
        const std::string where = path + ": notices[" + std::to_string(index++) + "]";
        NoticeRecord notice;
        std::string link;
        if (!entry.is_object() || !Member(entry, "bundle", &notice.bundle, where, error) ||
            !Member(entry, "os", &notice.os, where, error) ||
            !Member(entry, "jp", &notice.textJp, where, error) ||
            !Member(entry, "en", &notice.textEn, where, error) ||
            !Member(entry, "link", &link, where, error) ||
            !Check(BundleProblem(notice.bundle), where, error) ||
            (!notice.os.empty() && !Check(OsProblem(notice.os), where, error)) ||
            (!link.empty() && !Check(LinkProblem(link), where, error))) {
            if (error->empty()) {
                *error = where + ": not an object";
            }
            return false;
        }
        if (notice.textJp.empty() || notice.textEn.empty()) {
            *error = where + ": needs \"jp\" and \"en\" texts";
            return false;
        }
        if (!link.empty()) {
            notice.linkUrl = link;
        }
        bool known = false;
        for (const NoticeRecord& n : existing) {
            known = known ||
                    (n.bundle == notice.bundle && n.os == notice.os && n.textJp == notice.textJp &&
                     n.textEn == notice.textEn && n.linkUrl == notice.linkUrl);
        }
        if (!known) {
            store.AddNotice(notice);
            ++notices;
        }
    }
    for (const Json& entry : seed.value("boards", Json::array())) {
        const std::string where = path + ": boards[" + std::to_string(boards) + "]";
        if (!entry.is_object() || !entry.value("id", Json()).is_string()) {
            *error = where + ": needs an \"id\"";
            return false;
        }
        BoardRecord board{entry["id"].get<std::string>(), "", kDefaultBoardMax};
        if (auto listed = store.Board(board.id)) {
            board = *listed;
        }
        if (!Check(BoardIdProblem(board.id), where, error) ||
            !Member(entry, "title", &board.title, where, error) ||
            !Member(entry, "max_score", &board.maxScore, where, error) ||
            !Check(TextProblem(board.title, "the title"), where, error)) {
            return false;
        }
        if (board.maxScore < 1 || board.maxScore > kLargestBoardMax) {
            *error = where + ": \"max_score\" is from 1 to " + std::to_string(kLargestBoardMax);
            return false;
        }
        store.PutBoard(board);
        ++boards;
    }

    *summary = "seeded " + std::to_string(apps) + " apps, " + std::to_string(platforms) +
               " platforms, " + std::to_string(tuning) + " tuning values, " + std::to_string(rows) +
               " common-info rows, " + std::to_string(notices) + " new notices, " +
               std::to_string(boards) + " boards";
    return true;
}

}  // namespace srv
