// Reading the launcher server's answers. Pure functions of the body text, so
// that the chain's routines stay small and every malformed answer can be
// tried on its own. A row that cannot be read ends the walk: the rows before
// it are returned and `failed` is set, because values already taken from
// earlier rows stay in force.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher {

// The country check: a body of exactly two characters is the code.
std::optional<std::string> CountryFromBody(std::string_view body);

struct CommonInfoAnswer {
    // In the order received; kinds other than the two known are skipped.
    std::vector<std::string> iPadModels;
    std::vector<std::pair<float, float>> iPhoneSizes;  // (width, height)
    bool failed = false;
};
CommonInfoAnswer ParseCommonInfo(std::string_view body);

struct PropertyRow {
    bool all = false;  // "Bundle" is "All"
    bool maintenance = false;
    // Only for the app's row:
    std::string appId;
    std::string version;
    std::string reviewVer;
    bool fullAd = false;
    bool fullAdVideo = false;
};
struct PropertyAnswer {
    std::vector<PropertyRow> rows;
    bool failed = false;
};
// `os` names the members of the app row ("Android" reads "AndroidID", ...).
PropertyAnswer ParseProperty(std::string_view body, std::string_view os);

struct Notice {
    std::string textJP;
    std::string textEN;
    std::optional<std::string> link;
};
struct NoticeAnswer {
    enum class Kind { None, Notices, Failed } kind = Kind::Failed;
    std::vector<Notice> notices;
};
NoticeAnswer ParseNotice(std::string_view body);

// True when `running` is older than `published` and not the version in
// review; versions compare as decimal integers with their dots removed, and
// a version that is not one never flags an update.
bool UpdatePublished(std::string_view running, std::string_view published,
                     std::string_view reviewVer);

}  // namespace launcher
