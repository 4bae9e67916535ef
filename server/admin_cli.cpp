#include "server/admin_cli.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "server/ad_rules.h"
#include "server/ad_service.h"
#include "server/admin_rules.h"
#include "server/admin_words.h"
#include "server/board_rules.h"
#include "server/db_url.h"
#include "server/launcher_answers.h"
#include "server/open_store.h"
#include "server/seed.h"
#include "server/server_config.h"
#include "server/server_log.h"
#include "server/store.h"
#include "server/transfer_rules.h"

namespace srv {
namespace {

struct Command {
    std::string usage;
    size_t positionals;  // how many words follow the command
    std::vector<std::string> allowedOptions;
    std::function<int(Store&, const Words&)> run;
    bool needsStore = true;
};

int Complain(const std::string& text) {
    std::fprintf(stderr, "tarnhill-server admin: %s\n", text.c_str());
    return 1;
}

const char* YesNo(bool value) {
    return value ? "yes" : "no";
}

// Applies "--name value" to a boolean field; false with a message when the word
// is not a boolean.
bool TakeBool(const Words& w, const char* name, bool* field, std::string* error) {
    auto it = w.options.find(name);
    if (it == w.options.end()) {
        return true;
    }
    if (!ParseBool(it->second, field)) {
        *error = std::string("--") + name + " wants true or false, got \"" + it->second + "\"";
        return false;
    }
    return true;
}

bool TakeText(const Words& w, const char* name, std::string* field,
              const std::function<std::string(const std::string&)>& check, std::string* error) {
    auto it = w.options.find(name);
    if (it == w.options.end()) {
        return true;
    }
    if (check) {
        if (std::string problem = check(it->second); !problem.empty()) {
            *error = std::string("--") + name + ": " + problem;
            return false;
        }
    }
    *field = it->second;
    return true;
}

std::string TextCheck(const std::string& text) {
    return TextProblem(text, "the text");
}

void PrintApp(Store& store, const AppRecord& app) {
    std::printf("%s\n  maintenance: %s\n", app.bundle.c_str(), YesNo(app.maintenance));
    if (app.bundle == "All") {
        return;
    }
    std::printf("  review version: %s\n  page folder: %s\n  name: %s / %s\n  listed: %s\n",
                app.reviewVer.c_str(), app.path.empty() ? "(none)" : app.path.c_str(),
                app.nameJp.c_str(), app.nameEn.c_str(), YesNo(app.listed));
    if (!app.descriptionJp.empty() || !app.descriptionEn.empty()) {
        std::printf("  description: %s / %s\n", app.descriptionJp.c_str(),
                    app.descriptionEn.c_str());
    }
    for (const PlatformRecord& p : store.Platforms(app.bundle)) {
        std::printf("  %s: store id %s, version %s, full ad %s, full ad video %s\n", p.os.c_str(),
                    p.storeId.empty() ? "(none)" : p.storeId.c_str(),
                    p.version.empty() ? "(none)" : p.version.c_str(), YesNo(p.fullAd),
                    YesNo(p.fullAdVideo));
    }
}

// The ad networks and the kinds each serves, in the order they are listed.
const std::vector<std::pair<std::string, std::string>>& AdUnits() {
    static const std::vector<std::pair<std::string, std::string>> units = {
        {"full", "banner"},  {"full", "rectangle"},  {"full", "interstitial"},  {"full", "video"},
        {"basic", "banner"}, {"basic", "rectangle"}, {"basic", "interstitial"}, {"video", "video"},
    };
    return units;
}

// --delay MS, 0 when absent; false with a message when it is not a whole
// number of milliseconds within the service's limit.
bool TakeDelay(const Words& w, int64_t* delayMs, std::string* error) {
    auto it = w.options.find("delay");
    if (it == w.options.end()) {
        return true;
    }
    char* end = nullptr;
    const long long value = std::strtoll(it->second.c_str(), &end, 10);
    if (it->second.empty() || *end != '\0' || value < 0 || value > AdService::kMaxDelayMs) {
        *error = "--delay wants milliseconds from 0 to " + std::to_string(AdService::kMaxDelayMs);
        return false;
    }
    *delayMs = value;
    return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Checks and stores one creative file; prints its number or the reason.
int AddCreative(Store& store, const std::string& bundle, const std::string& kind,
                const std::string& path) {
    if (!store.App(bundle) || bundle == "All") {
        return Complain("no app \"" + bundle + "\" (see app list)");
    }
    const auto data = ReadWholeFile(path);
    if (!data) {
        return Complain("cannot read " + path);
    }
    if (std::string problem = AdCreativeProblem(kind, *data); !problem.empty()) {
        return Complain(path + ": " + problem);
    }
    const CreativeSniff sniff = *SniffCreative(*data);
    AdCreativeRecord creative{0, bundle, kind, sniff.mime, sniff.width, sniff.height};
    if (kind == "video") {
        const auto seconds = OggTheoraSeconds(*data);
        if (!seconds) {
            return Complain(path + ": the video's length cannot be read");
        }
        creative.seconds = *seconds;
    }
    const int64_t id = store.AddAdCreative(creative, *data);
    std::printf("creative #%lld: %s %s %s %dx%d%s\n", static_cast<long long>(id), bundle.c_str(),
                kind.c_str(), sniff.mime.c_str(), sniff.width, sniff.height,
                kind == "video" ? (" " + std::to_string(creative.seconds) + " s").c_str() : "");
    return 0;
}

int SetAdFill(Store& store, const Words& w, const std::string& mode) {
    const std::string& network = w.positional[0];
    const std::string& kind = w.positional[1];
    if (std::string problem = AdUnitProblem(network, kind); !problem.empty()) {
        return Complain(problem);
    }
    AdFillRecord fill{network, kind, mode};
    std::string error;
    if (!TakeDelay(w, &fill.delayMs, &error)) {
        return Complain(error);
    }
    if (mode == "fail") {
        fill.message = kNoFillMessage;
        if (!TakeText(w, "message", &fill.message, TextCheck, &error)) {
            return Complain(error);
        }
    }
    store.PutAdFill(fill);
    std::printf("%s %s: %s%s, answered after %lld ms\n", network.c_str(), kind.c_str(),
                mode.c_str(), mode == "fail" ? (" \"" + fill.message + "\"").c_str() : "",
                static_cast<long long>(fill.delayMs));
    return 0;
}

// Where the development seed that ships with the server is, for the seed
// command's help. It is named rather than loaded by default: applying it to a
// production database by a slip would overwrite real tuning values.
std::string SeedFileNote() {
    const std::string file = DefaultSeedFile();
    return file.empty() ? "" : "\n  The development seed shipped with this server: " + file;
}

void PrintBoard(Store& store, const BoardRecord& board) {
    std::printf("%s\n  title: %s\n  highest score accepted: %lld\n  players with a score: %lld\n",
                board.id.c_str(), board.title.empty() ? "(none)" : board.title.c_str(),
                static_cast<long long>(board.maxScore),
                static_cast<long long>(store.CountScores(board.id)));
}

const std::map<std::string, Command>& Commands() {
    static const std::map<std::string, Command> commands = {
        {"migrate",
         {"migrate\n  Brings the database layout up to date (the server also does this at start).",
          0,
          {},
          [](Store&, const Words&) {
              std::printf("database is up to date\n");
              return 0;
          }}},
        {"seed",
         {"seed FILE\n  Loads apps, platforms, tuning values, common-info rows, notices and\n"
          "  leaderboards from a JSON seed file. Running it twice changes nothing the second "
          "time." +
              SeedFileNote(),
          1,
          {},
          [](Store& store, const Words& w) {
              std::string summary, error;
              if (!ApplySeed(store, w.positional[0], &summary, &error)) {
                  return Complain(error);
              }
              std::printf("%s\n", summary.c_str());
              return 0;
          }}},
        {"app list",
         {"app list\n  Lists every app with its properties; \"All\" holds what applies to every "
          "app.",
          0,
          {},
          [](Store& store, const Words&) {
              for (const AppRecord& app : store.Apps()) {
                  PrintApp(store, app);
              }
              return 0;
          }}},
        {"app show",
         {"app show BUNDLE\n  Shows one app's properties.",
          1,
          {},
          [](Store& store, const Words& w) {
              auto app = store.App(w.positional[0]);
              if (!app) {
                  return Complain("no app \"" + w.positional[0] + "\"");
              }
              PrintApp(store, *app);
              return 0;
          }}},
        {"app set",
         {"app set BUNDLE [--maintenance true|false] [--review-ver VERSION] [--path FOLDER]\n"
          "        [--name-jp TEXT] [--name-en TEXT] [--description-jp TEXT]\n"
          "        [--description-en TEXT] [--listed true|false]\n"
          "  Creates or changes an app. BUNDLE \"All\" is the row for every app; only its\n"
          "  maintenance flag means anything. Options left out keep their value.",
          1,
          {"maintenance", "review-ver", "path", "name-jp", "name-en", "description-jp",
           "description-en", "listed"},
          [](Store& store, const Words& w) {
              const std::string& bundle = w.positional[0];
              if (std::string problem = BundleProblem(bundle); !problem.empty()) {
                  return Complain(problem);
              }
              AppRecord app = store.App(bundle).value_or(AppRecord{bundle});
              std::string error;
              if (!TakeBool(w, "maintenance", &app.maintenance, &error) ||
                  !TakeBool(w, "listed", &app.listed, &error) ||
                  !TakeText(w, "review-ver", &app.reviewVer, VersionProblem, &error) ||
                  !TakeText(w, "path", &app.path, PathProblem, &error) ||
                  !TakeText(w, "name-jp", &app.nameJp, TextCheck, &error) ||
                  !TakeText(w, "name-en", &app.nameEn, TextCheck, &error) ||
                  !TakeText(w, "description-jp", &app.descriptionJp, TextCheck, &error) ||
                  !TakeText(w, "description-en", &app.descriptionEn, TextCheck, &error)) {
                  return Complain(error);
              }
              store.PutApp(app);
              PrintApp(store, app);
              return 0;
          }}},
        {"app delete",
         {"app delete BUNDLE\n  Removes an app with its platforms (not \"All\").",
          1,
          {},
          [](Store& store, const Words& w) {
              if (w.positional[0] == "All") {
                  return Complain("the row \"All\" stays; set its maintenance flag instead");
              }
              if (!store.DeleteApp(w.positional[0])) {
                  return Complain("no app \"" + w.positional[0] + "\"");
              }
              std::printf("deleted %s\n", w.positional[0].c_str());
              return 0;
          }}},
        {"platform set",
         {"platform set BUNDLE OS [--store-id ID] [--version VERSION] [--full-ad true|false]\n"
          "        [--full-ad-video true|false]\n"
          "  Sets what BUNDLE publishes on platform OS (for example Android): the store id,\n"
          "  the newest version and which ad network serves full-screen ads and videos.",
          2,
          {"store-id", "version", "full-ad", "full-ad-video"},
          [](Store& store, const Words& w) {
              const std::string& bundle = w.positional[0];
              const std::string& os = w.positional[1];
              auto app = store.App(bundle);
              if (!app || bundle == "All") {
                  return Complain("no app \"" + bundle + "\" (create it with app set first)");
              }
              if (std::string problem = OsProblem(os); !problem.empty()) {
                  return Complain(problem);
              }
              PlatformRecord platform{bundle, os};
              for (const PlatformRecord& p : store.Platforms(bundle)) {
                  if (p.os == os) {
                      platform = p;
                  }
              }
              std::string error;
              if (!TakeText(w, "store-id", &platform.storeId, TextCheck, &error) ||
                  !TakeText(w, "version", &platform.version, VersionProblem, &error) ||
                  !TakeBool(w, "full-ad", &platform.fullAd, &error) ||
                  !TakeBool(w, "full-ad-video", &platform.fullAdVideo, &error)) {
                  return Complain(error);
              }
              store.PutPlatform(platform);
              PrintApp(store, *app);
              return 0;
          }}},
        {"platform delete",
         {"platform delete BUNDLE OS\n  Removes one platform of an app.",
          2,
          {},
          [](Store& store, const Words& w) {
              if (!store.DeletePlatform(w.positional[0], w.positional[1])) {
                  return Complain("no platform " + w.positional[1] + " for " + w.positional[0]);
              }
              std::printf("deleted %s of %s\n", w.positional[1].c_str(), w.positional[0].c_str());
              return 0;
          }}},
        {"ads show",
         {"ads show\n  Shows how each ad network answers each kind of unit, and the creatives.",
          0,
          {},
          [](Store& store, const Words&) {
              const auto fills = store.AdFills();
              for (const auto& [network, kind] : AdUnits()) {
                  AdFillRecord fill{network, kind};
                  for (const AdFillRecord& f : fills) {
                      if (f.network == network && f.kind == kind) {
                          fill = f;
                      }
                  }
                  std::printf("%-6s %-13s %s%s, after %lld ms\n", network.c_str(), kind.c_str(),
                              fill.mode.c_str(),
                              fill.mode == "fail" ? (" \"" + fill.message + "\"").c_str() : "",
                              static_cast<long long>(fill.delayMs));
              }
              for (const AdCreativeRecord& c : store.AdCreatives("")) {
                  std::printf("creative #%lld: %s %s %s %dx%d %lld bytes\n",
                              static_cast<long long>(c.id), c.bundle.c_str(), c.kind.c_str(),
                              c.mime.c_str(), c.width, c.height, static_cast<long long>(c.bytes));
              }
              return 0;
          }}},
        {"ads fill",
         {"ads fill NETWORK KIND [--delay MS]\n  NETWORK (full, basic or video) answers KIND "
          "(banner, rectangle,\n  interstitial or video) with a house ad, after MS milliseconds.",
          2,
          {"delay"},
          [](Store& store, const Words& w) { return SetAdFill(store, w, "fill"); }}},
        {"ads fail",
         {"ads fail NETWORK KIND [--message TEXT] [--delay MS]\n  NETWORK answers every request "
          "for KIND with a failure and TEXT\n  (default \"No fill\"), after MS milliseconds.",
          2,
          {"message", "delay"},
          [](Store& store, const Words& w) { return SetAdFill(store, w, "fail"); }}},
        {"ads reset",
         {"ads reset NETWORK KIND\n  NETWORK answers KIND with a house ad at once again.",
          2,
          {},
          [](Store& store, const Words& w) {
              if (std::string problem = AdUnitProblem(w.positional[0], w.positional[1]);
                  !problem.empty()) {
                  return Complain(problem);
              }
              store.DeleteAdFill(w.positional[0], w.positional[1]);
              std::printf("%s %s: fill, answered at once\n", w.positional[0].c_str(),
                          w.positional[1].c_str());
              return 0;
          }}},
        {"ads add",
         {"ads add BUNDLE KIND FILE\n  Adds a creative of app BUNDLE: a PNG or JPEG picture for a "
          "banner,\n  rectangle or interstitial, an Ogg Theora video for a video.",
          3,
          {},
          [](Store& store, const Words& w) {
              return AddCreative(store, w.positional[0], w.positional[1], w.positional[2]);
          }}},
        {"ads import",
         {"ads import FOLDER\n  Adds every creative in FOLDER named BUNDLE.KIND.png, .jpg or "
          ".ogv\n  (as the build makes them from the app list).",
          1,
          {},
          [](Store& store, const Words& w) {
              std::error_code ec;
              std::vector<std::filesystem::path> files;
              for (const auto& entry : std::filesystem::directory_iterator(w.positional[0], ec)) {
                  if (entry.is_regular_file()) {
                      files.push_back(entry.path());
                  }
              }
              if (ec) {
                  return Complain("cannot read the folder " + w.positional[0]);
              }
              std::sort(files.begin(), files.end());
              int failures = 0;
              for (const auto& file : files) {
                  // BUNDLE.KIND.EXT; a bundle may itself hold dots.
                  const std::string stem = file.stem().string();
                  const size_t dot = stem.rfind('.');
                  if (dot == std::string::npos) {
                      continue;
                  }
                  failures += AddCreative(store, stem.substr(0, dot), stem.substr(dot + 1),
                                          file.string()) != 0;
              }
              return failures == 0 ? 0 : 1;
          }}},
        {"ads remove",
         {"ads remove ID\n  Removes a creative (see ads show for the IDs).",
          1,
          {},
          [](Store& store, const Words& w) {
              char* end = nullptr;
              const long long id = std::strtoll(w.positional[0].c_str(), &end, 10);
              if (*end != '\0' || !store.DeleteAdCreative(id)) {
                  return Complain("no creative #" + w.positional[0]);
              }
              std::printf("removed creative #%lld\n", id);
              return 0;
          }}},
        {"ads stats",
         {"ads stats\n  Impressions, clicks and completed videos per ad unit.",
          0,
          {},
          [](Store& store, const Words&) {
              std::printf("%-6s %-13s %-24s %11s %7s %9s\n", "net", "kind", "unit", "impressions",
                          "clicks", "completed");
              for (const AdCountRecord& c : store.AdCounts()) {
                  std::printf("%-6s %-13s %-24s %11lld %7lld %9lld\n", c.network.c_str(),
                              c.kind.c_str(), c.unit.c_str(), static_cast<long long>(c.impressions),
                              static_cast<long long>(c.clicks),
                              static_cast<long long>(c.completions));
              }
              return 0;
          }}},
        {"tuning show",
         {"tuning show\n  Shows the values the game's property check receives.",
          0,
          {},
          [](Store& store, const Words&) {
              const auto values = store.Tuning();
              for (const TuningName& t : TuningNames()) {
                  auto it = values.find(t.name);
                  std::printf(
                      "%-12s %6lld  %s\n", t.name,
                      static_cast<long long>(it != values.end() ? it->second : t.defaultValue),
                      t.meaning);
              }
              return 0;
          }}},
        {"tuning set",
         {"tuning set NAME VALUE\n  Sets one tuning value: StoneRate0, StoneRate1, StoneRate2 (one "
          "step in N\n"
          "  carries a stone, at least 1), InstWaitCnt (results between interstitials),\n"
          "  RewardCnt (stones per free-stone video).",
          2,
          {},
          [](Store& store, const Words& w) {
              const TuningName* name = FindTuningName(w.positional[0]);
              if (!name) {
                  return Complain("unknown tuning value \"" + w.positional[0] +
                                  "\" (see tuning show)");
              }
              char* end = nullptr;
              const long long value = std::strtoll(w.positional[1].c_str(), &end, 10);
              if (w.positional[1].empty() || *end != '\0' || value < name->minimum ||
                  value > 1000000) {
                  return Complain(std::string(name->name) + " wants a whole number from " +
                                  std::to_string(name->minimum) + " to 1000000");
              }
              store.SetTuning(name->name, value);
              std::printf("%s = %lld\n", name->name, value);
              return 0;
          }}},
        {"board list",
         {"board list\n  Lists the leaderboards the game may report to.",
          0,
          {},
          [](Store& store, const Words&) {
              const auto boards = store.Boards();
              for (const BoardRecord& board : boards) {
                  PrintBoard(store, board);
              }
              if (boards.empty()) {
                  std::printf("no boards (add them with board add)\n");
              }
              return 0;
          }}},
        {"board add",
         {"board add BOARD [--title TEXT] [--max N]\n"
          "  Lists a leaderboard under the ID the game's configuration gives it, or changes\n"
          "  one. --max is the highest score accepted (default " +
              std::to_string(kDefaultBoardMax) +
              "); reports to boards\n"
              "  that are not listed are refused. Options left out keep their value.",
          1,
          {"title", "max"},
          [](Store& store, const Words& w) {
              const std::string& id = w.positional[0];
              if (std::string problem = BoardIdProblem(id); !problem.empty()) {
                  return Complain(problem);
              }
              BoardRecord board = store.Board(id).value_or(BoardRecord{id, "", kDefaultBoardMax});
              std::string error;
              if (!TakeText(w, "title", &board.title, TextCheck, &error)) {
                  return Complain(error);
              }
              if (auto it = w.options.find("max"); it != w.options.end()) {
                  int64_t max = 0;
                  if (!ParseScore(it->second, kLargestBoardMax, &max) || max < 1) {
                      return Complain("--max wants a whole number from 1 to " +
                                      std::to_string(kLargestBoardMax));
                  }
                  board.maxScore = max;
              }
              store.PutBoard(board);
              PrintBoard(store, board);
              return 0;
          }}},
        {"board show",
         {"board show BOARD [--limit N]\n  Shows a board and its top entries (default 10, at "
          "most " +
              std::to_string(kMaxTopCount) + ").",
          1,
          {"limit"},
          [](Store& store, const Words& w) {
              auto board = store.Board(w.positional[0]);
              if (!board) {
                  return Complain("no board \"" + w.positional[0] + "\"");
              }
              int64_t limit = kDefaultTopCount;
              if (auto it = w.options.find("limit");
                  it != w.options.end() &&
                  (!ParseScore(it->second, kMaxTopCount, &limit) || limit < 1)) {
                  return Complain("--limit wants a number from 1 to " +
                                  std::to_string(kMaxTopCount));
              }
              PrintBoard(store, *board);
              for (const BoardEntry& e : store.TopScores(board->id, static_cast<int>(limit))) {
                  std::printf("  %4lld. %-20s %lld\n", static_cast<long long>(e.rank),
                              e.name.c_str(), static_cast<long long>(e.score));
              }
              return 0;
          }}},
        {"board delete",
         {"board delete BOARD\n  Removes a leaderboard with every score reported to it.",
          1,
          {},
          [](Store& store, const Words& w) {
              const int64_t scores = store.CountScores(w.positional[0]);
              if (!store.DeleteBoard(w.positional[0])) {
                  return Complain("no board \"" + w.positional[0] + "\"");
              }
              std::printf("deleted %s with %lld scores\n", w.positional[0].c_str(),
                          static_cast<long long>(scores));
              return 0;
          }}},
        {"notice list",
         {"notice list\n  Lists the notices the launcher shows.",
          0,
          {},
          [](Store& store, const Words&) {
              for (const NoticeRecord& n : store.AllNotices()) {
                  std::printf("#%lld for %s on %s\n  JP: %s\n  EN: %s\n",
                              static_cast<long long>(n.id), n.bundle.c_str(),
                              n.os.empty() ? "every platform" : n.os.c_str(), n.textJp.c_str(),
                              n.textEn.c_str());
                  if (n.linkUrl) {
                      std::printf("  link: %s\n", n.linkUrl->c_str());
                  }
              }
              return 0;
          }}},
        {"notice add",
         {"notice add --bundle BUNDLE --jp TEXT --en TEXT [--os OS] [--link URL]\n"
          "  Adds a notice for one app (or \"All\"), on one platform or on every platform.",
          0,
          {"bundle", "jp", "en", "os", "link"},
          [](Store& store, const Words& w) {
              NoticeRecord notice;
              std::string error;
              auto required = [&](const char* name) { return w.options.count(name) > 0; };
              if (!required("bundle") || !required("jp") || !required("en")) {
                  return Complain("notice add needs --bundle, --jp and --en");
              }
              notice.bundle = w.options.at("bundle");
              if (std::string problem = BundleProblem(notice.bundle); !problem.empty()) {
                  return Complain(problem);
              }
              std::string link;
              if (!TakeText(w, "jp", &notice.textJp, TextCheck, &error) ||
                  !TakeText(w, "en", &notice.textEn, TextCheck, &error) ||
                  !TakeText(w, "os", &notice.os, OsProblem, &error) ||
                  !TakeText(w, "link", &link, LinkProblem, &error)) {
                  return Complain(error);
              }
              if (notice.textJp.empty() || notice.textEn.empty()) {
                  return Complain("a notice needs a Japanese and an English text");
              }
              if (!link.empty()) {
                  notice.linkUrl = link;
              }
              std::printf("added notice #%lld\n", static_cast<long long>(store.AddNotice(notice)));
              return 0;
          }}},
        {"notice delete",
         {"notice delete ID\n  Removes a notice (see notice list for the IDs).",
          1,
          {},
          [](Store& store, const Words& w) {
              char* end = nullptr;
              const long long id = std::strtoll(w.positional[0].c_str(), &end, 10);
              if (*end != '\0' || !store.DeleteNotice(id)) {
                  return Complain("no notice #" + w.positional[0]);
              }
              std::printf("deleted notice #%lld\n", id);
              return 0;
          }}},
        {"commoninfo list",
         {"commoninfo list\n  Lists the tablet models and phone sizes sent to every app.",
          0,
          {},
          [](Store& store, const Words&) {
              for (const CommonInfoRecord& row : store.CommonInfo()) {
                  std::printf("#%lld %s %s\n", static_cast<long long>(row.id), row.kind.c_str(),
                              row.data.c_str());
              }
              return 0;
          }}},
        {"commoninfo add",
         {"commoninfo add KIND DATA\n  Adds a row: KIND iPadModel with a model name, or iPhoneSize "
          "with\n"
          "  WIDTH,HEIGHT in pixels (for example 1170,2532).",
          2,
          {},
          [](Store& store, const Words& w) {
              if (std::string problem = CommonInfoProblem(w.positional[0], w.positional[1]);
                  !problem.empty()) {
                  return Complain(problem);
              }
              std::printf("row #%lld\n", static_cast<long long>(store.AddCommonInfo(
                                             w.positional[0], w.positional[1])));
              return 0;
          }}},
        {"commoninfo delete",
         {"commoninfo delete ID\n  Removes a row (see commoninfo list for the IDs).",
          1,
          {},
          [](Store& store, const Words& w) {
              char* end = nullptr;
              const long long id = std::strtoll(w.positional[0].c_str(), &end, 10);
              if (*end != '\0' || !store.DeleteCommonInfo(id)) {
                  return Complain("no row #" + w.positional[0]);
              }
              std::printf("deleted row #%lld\n", id);
              return 0;
          }}},
        {"transfer list",
         {"transfer list [--limit N]\n  Lists stored transfer documents, newest first (default "
          "50).",
          0,
          {"limit"},
          [](Store& store, const Words& w) {
              int limit = 50;
              if (auto it = w.options.find("limit"); it != w.options.end()) {
                  limit = std::atoi(it->second.c_str());
                  if (limit <= 0) {
                      return Complain("--limit wants a positive number");
                  }
              }
              const auto list = store.ListTransfers(limit);
              for (const TransferInfo& t : list) {
                  std::printf(
                      "%-10s  %s  %lld bytes\n", t.id.c_str(),
                      UtcTimestamp(std::chrono::system_clock::from_time_t(t.createdAt)).c_str(),
                      static_cast<long long>(t.bytes));
              }
              std::printf("%zu shown of %lld stored\n", list.size(),
                          static_cast<long long>(store.CountTransfers()));
              return 0;
          }}},
        {"transfer delete",
         {"transfer delete ID\n  Deletes one transfer document, for example at a player's request.",
          1,
          {},
          [](Store& store, const Words& w) {
              if (!IsValidTransferId(w.positional[0]) || !store.DeleteTransfer(w.positional[0])) {
                  return Complain("no transfer \"" + w.positional[0] + "\"");
              }
              std::printf("deleted %s\n", w.positional[0].c_str());
              return 0;
          }}},
        {"transfer purge",
         {"transfer purge [--expiry DURATION]\n  Deletes documents older than DURATION (default "
          "30d);\n"
          "  the server also does this on its own every hour.",
          0,
          {"expiry"},
          [](Store& store, const Words& w) {
              int64_t expiry = 30 * 86400;
              if (auto it = w.options.find("expiry");
                  it != w.options.end() && !ParseDuration(it->second, &expiry)) {
                  return Complain("--expiry wants a duration such as 30d or 12h");
              }
              const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
              std::printf("deleted %lld expired documents\n",
                          static_cast<long long>(store.PurgeTransfers(now - expiry)));
              return 0;
          }}},
    };
    return commands;
}

std::string Overview() {
    std::string text =
        "Usage: tarnhill-server admin [--db URL] COMMAND ...\n\n"
        "Changes what the server answers. --db defaults to $TARNHILL_SERVER_DB, else\n"
        "sqlite:tarnhill-server.db. Commands (each with --help):\n";
    for (const auto& [name, command] : Commands()) {
        const std::string usage = command.usage;
        text += "  " + usage.substr(0, usage.find('\n')) + "\n";
    }
    return text;
}

}  // namespace

int AdminMain(const std::vector<std::string>& args) {
    Words words;
    std::string error;
    if (!SplitAdminWords(args, {"help", "yes"}, &words, &error)) {
        return Complain(error);
    }
    std::string db = "sqlite:tarnhill-server.db";
    if (const char* env = std::getenv("TARNHILL_SERVER_DB")) {
        db = env;
    }
    if (auto it = words.options.find("db"); it != words.options.end()) {
        db = it->second;
        words.options.erase(it);
    }
    // Commands are one word or two ("seed", "app set").
    const Command* command = nullptr;
    size_t used = 0;
    if (words.positional.size() >= 2) {
        auto it = Commands().find(words.positional[0] + " " + words.positional[1]);
        if (it != Commands().end()) {
            command = &it->second;
            used = 2;
        }
    }
    if (!command && !words.positional.empty()) {
        auto it = Commands().find(words.positional[0]);
        if (it != Commands().end()) {
            command = &it->second;
            used = 1;
        }
    }
    if (!command) {
        if (words.help || words.positional.empty()) {
            std::fputs(Overview().c_str(), words.help ? stdout : stderr);
            return words.help ? 0 : 2;
        }
        std::string topic = words.positional[0];
        std::string matches;
        for (const auto& [name, c] : Commands()) {
            if (name.rfind(topic + " ", 0) == 0) {
                matches += "  " + c.usage.substr(0, c.usage.find('\n')) + "\n";
            }
        }
        if (!matches.empty()) {
            std::fprintf(words.help ? stdout : stderr, "Commands for %s:\n%s", topic.c_str(),
                         matches.c_str());
            return words.help ? 0 : 2;
        }
        std::fprintf(stderr, "tarnhill-server admin: unknown command \"%s\"\n\n%s", topic.c_str(),
                     Overview().c_str());
        return 2;
    }
    if (words.help) {
        std::printf("Usage: tarnhill-server admin [--db URL] %s\n", command->usage.c_str());
        return 0;
    }
    words.positional.erase(words.positional.begin(),
                           words.positional.begin() + static_cast<long>(used));
    if (words.positional.size() != command->positionals) {
        std::fprintf(stderr, "Usage: tarnhill-server admin [--db URL] %s\n",
                     command->usage.c_str());
        return 2;
    }
    for (const auto& [name, value] : words.options) {
        bool allowed = false;
        for (const std::string& option : command->allowedOptions) {
            allowed = allowed || option == name;
        }
        if (!allowed) {
            std::fprintf(stderr, "tarnhill-server admin: unknown option --%s\nUsage: %s\n",
                         name.c_str(), command->usage.c_str());
            return 2;
        }
    }
    auto url = DbUrl::Parse(db, &error);
    if (!url) {
        return Complain(error);
    }
    try {
        auto store = OpenStore(*url, 1);
        return command->run(*store, words);
    } catch (const StoreError& e) {
        return Complain(e.what());
    }
}

}  // namespace srv
