#include "server/points/point_admin.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>

#include "server/admin_words.h"
#include "server/points/credentials.h"
#include "server/points/point_store.h"
#include "server/server_log.h"
#include "server/store.h"

namespace srv::points {
namespace {

struct Command {
    std::string usage;
    size_t positionals;
    std::vector<std::string> options;
    std::function<int(PointStore&, const Words&)> run;
};

int Complain(const std::string& text) {
    std::fprintf(stderr, "tarnhill-points admin: %s\n", text.c_str());
    return 1;
}

std::string Option(const Words& w, const char* name, const std::string& fallback = "") {
    auto it = w.options.find(name);
    return it == w.options.end() ? fallback : it->second;
}

bool WholeOption(const Words& w, const char* name, int64_t least, int64_t* value,
                 std::string* error) {
    auto it = w.options.find(name);
    if (it == w.options.end()) {
        return true;
    }
    const std::string& text = it->second;
    int64_t parsed = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || err != std::errc() || end != text.data() + text.size() || parsed < least ||
        parsed > 1000000000) {
        *error = std::string("--") + name + " wants a whole number of at least " +
                 std::to_string(least) + ", got \"" + text + "\"";
        return false;
    }
    *value = parsed;
    return true;
}

int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

std::string Date(int64_t unix) {
    return UtcTimestamp(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(unix)));
}

// The secret given with --secret (checked), or a new random one.
bool TakeSecret(const Words& w, size_t length, std::string* secret, std::string* error) {
    *secret = Option(w, "secret");
    if (secret->empty()) {
        *secret = RandomAlphanumeric(length);
        return true;
    }
    if (!IsSecret(*secret, length)) {
        *error = "--secret wants " + std::to_string(length) + " ASCII letters and digits";
        return false;
    }
    return true;
}

std::string Hint(const std::string& secret) {
    return secret.substr(0, 4) + "...";
}

// A password from TARNHILL_POINTS_PASSWORD or the first line of stdin, so it
// never shows in the process list or the shell's history.
bool ReadPassword(std::string* password, std::string* error) {
    if (const char* env = std::getenv("TARNHILL_POINTS_PASSWORD")) {
        *password = env;
    } else {
        if (isatty(STDIN_FILENO)) {
            std::fprintf(stderr, "password: ");
        }
        std::getline(std::cin, *password);
    }
    if (password->size() < 8 || password->size() > 256) {
        *error = "the password needs 8 to 256 characters (TARNHILL_POINTS_PASSWORD or stdin)";
        return false;
    }
    return true;
}

std::optional<PointApp> FindApp(PointStore& store, const std::string& secret) {
    if (!IsSecret(secret, kAppSecretLength)) {
        return std::nullopt;
    }
    return store.App(Sha256Hex(secret));
}

const std::map<std::string, Command>& Commands() {
    static const std::map<std::string, Command> commands = {
        {"apps add",
         {"apps add NAME [--store-id ID] [--secret SECRET]\n"
          "  Lists an app; prints its app secret (16 letters and digits, new unless given).\n"
          "  The secret is stored only as a hash: note it for the game's configuration.",
          1,
          {"store-id", "secret"},
          [](PointStore& store, const Words& w) {
              std::string secret;
              std::string error;
              if (!TakeSecret(w, kAppSecretLength, &secret, &error)) {
                  return Complain(error);
              }
              PointApp app{Sha256Hex(secret), Hint(secret), w.positional[0], Option(w, "store-id"),
                           Now()};
              if (!store.AddApp(app)) {
                  return Complain("an app with that secret exists");
              }
              std::printf("app secret %s\n", secret.c_str());
              return 0;
          }}},
        {"apps list",
         {"apps list\n  The apps: secret hint, name, store id.",
          0,
          {},
          [](PointStore& store, const Words&) {
              for (const PointApp& app : store.Apps()) {
                  std::printf("%s  %s  store=%s  missions=%zu\n", app.hint.c_str(),
                              app.name.c_str(), app.storeId.empty() ? "-" : app.storeId.c_str(),
                              store.Missions(app.secretHash).size());
              }
              return 0;
          }}},
        {"apps remove",
         {"apps remove APP_SECRET\n  Removes the app with its missions and their progress.",
          1,
          {},
          [](PointStore& store, const Words& w) {
              const auto app = FindApp(store, w.positional[0]);
              if (!app || !store.DeleteApp(app->secretHash)) {
                  return Complain("no such app");
              }
              std::printf("removed %s\n", app->name.c_str());
              return 0;
          }}},
        {"missions add",
         {"missions add APP_SECRET TITLE [--actions N] [--points N] [--position N] [--secret S]\n"
          "  A daily mission of the app: complete after N actions in a day (default 1; every\n"
          "  report the game sends counts as max(Count, 1) actions), worth --points (default\n"
          "  10). Prints its mission secret (32 letters and digits, new unless given).",
          2,
          {"actions", "points", "position", "secret"},
          [](PointStore& store, const Words& w) {
              const auto app = FindApp(store, w.positional[0]);
              if (!app) {
                  return Complain("no such app");
              }
              std::string secret;
              std::string error;
              PointMission m;
              m.points = 10;
              m.position = static_cast<int64_t>(store.Missions(app->secretHash).size());
              if (!TakeSecret(w, kMissionSecretLength, &secret, &error) ||
                  !WholeOption(w, "actions", 1, &m.actions, &error) ||
                  !WholeOption(w, "points", 0, &m.points, &error) ||
                  !WholeOption(w, "position", 0, &m.position, &error)) {
                  return Complain(error);
              }
              m.secretHash = Sha256Hex(secret);
              m.appHash = app->secretHash;
              m.hint = Hint(secret);
              m.title = w.positional[1];
              if (!store.AddMission(m)) {
                  return Complain("a mission with that secret exists");
              }
              std::printf("mission secret %s\n", secret.c_str());
              return 0;
          }}},
        {"missions list",
         {"missions list APP_SECRET\n  The app's missions in order.",
          1,
          {},
          [](PointStore& store, const Words& w) {
              const auto app = FindApp(store, w.positional[0]);
              if (!app) {
                  return Complain("no such app");
              }
              for (const PointMission& m : store.Missions(app->secretHash)) {
                  std::printf("%s  %s  actions=%lld  points=%lld\n", m.hint.c_str(),
                              m.title.c_str(), static_cast<long long>(m.actions),
                              static_cast<long long>(m.points));
              }
              return 0;
          }}},
        {"missions remove",
         {"missions remove MISSION_SECRET\n  Removes the mission and its progress.",
          1,
          {},
          [](PointStore& store, const Words& w) {
              if (!IsSecret(w.positional[0], kMissionSecretLength) ||
                  !store.DeleteMission(Sha256Hex(w.positional[0]))) {
                  return Complain("no such mission");
              }
              std::printf("removed\n");
              return 0;
          }}},
        {"players add",
         {"players add LOGIN\n"
          "  An account; the password comes from TARNHILL_POINTS_PASSWORD or the first line\n"
          "  of stdin. Prints the player's user id.",
          1,
          {},
          [](PointStore& store, const Words& w) {
              std::string password;
              std::string error;
              if (!ReadPassword(&password, &error)) {
                  return Complain(error);
              }
              const auto hash = HashPassword(password, PasswordCost::Interactive());
              if (!hash) {
                  return Complain("not enough memory to hash the password");
              }
              PointPlayer player{RandomAlphanumeric(16), w.positional[0], *hash, Now()};
              if (!store.AddPlayer(player)) {
                  return Complain("that login is taken");
              }
              std::printf("user id %s\n", player.id.c_str());
              return 0;
          }}},
        {"players list",
         {"players list [--limit N]\n  Players, oldest first: user id, login, created.",
          0,
          {"limit"},
          [](PointStore& store, const Words& w) {
              int64_t limit = 100;
              std::string error;
              if (!WholeOption(w, "limit", 1, &limit, &error)) {
                  return Complain(error);
              }
              for (const PointPlayer& p : store.Players(static_cast<int>(limit))) {
                  std::printf("%s  %s  %s\n", p.id.c_str(), p.login.c_str(),
                              Date(p.createdAt).c_str());
              }
              return 0;
          }}},
        {"players show",
         {"players show USER_ID\n"
          "  The player's login, signed-in devices and points earned, collected and not yet\n"
          "  collected.",
          1,
          {},
          [](PointStore& store, const Words& w) {
              const auto p = store.Player(w.positional[0]);
              if (!p) {
                  return Complain("no such player");
              }
              const PointTotals t = store.Totals(p->id);
              std::printf(
                  "user id    %s\nlogin      %s\ncreated    %s\nsigned in  %lld\n"
                  "earned     %lld\ncollected  %lld\nuncollected %lld\n",
                  p->id.c_str(), p->login.c_str(), Date(p->createdAt).c_str(),
                  static_cast<long long>(store.LiveTokens(p->id)), static_cast<long long>(t.earned),
                  static_cast<long long>(t.collected), static_cast<long long>(t.uncollected));
              return 0;
          }}},
        {"players revoke",
         {"players revoke USER_ID\n"
          "  Signs the player out everywhere: every sign-in token stops working at once.",
          1,
          {},
          [](PointStore& store, const Words& w) {
              if (!store.Player(w.positional[0])) {
                  return Complain("no such player");
              }
              std::printf("revoked %lld tokens\n",
                          static_cast<long long>(store.RevokePlayerTokens(w.positional[0], Now())));
              return 0;
          }}},
        {"players password",
         {"players password USER_ID\n"
          "  Sets a new password (TARNHILL_POINTS_PASSWORD or stdin) and revokes every token.",
          1,
          {},
          [](PointStore& store, const Words& w) {
              if (!store.Player(w.positional[0])) {
                  return Complain("no such player");
              }
              std::string password;
              std::string error;
              if (!ReadPassword(&password, &error)) {
                  return Complain(error);
              }
              const auto hash = HashPassword(password, PasswordCost::Interactive());
              if (!hash) {
                  return Complain("not enough memory to hash the password");
              }
              store.SetPassword(w.positional[0], *hash);
              store.RevokePlayerTokens(w.positional[0], Now());
              std::printf("password changed\n");
              return 0;
          }}},
    };
    return commands;
}

std::string Overview() {
    std::string text =
        "Usage: tarnhill-points admin [--db URL] TOPIC ACTION ...\n\n"
        "The database is --db, else TARNHILL_POINTS_DB, else sqlite:tarnhill-points.db.\n\n"
        "Commands:\n";
    for (const auto& [name, c] : Commands()) {
        text += "  " + c.usage.substr(0, c.usage.find('\n')) + "\n";
    }
    text += "\nRun \"tarnhill-points admin TOPIC ACTION --help\" for one command.\n";
    return text;
}

}  // namespace

int PointAdminMain(const std::vector<std::string>& args) {
    Words words;
    std::string error;
    if (!SplitAdminWords(args, {"help"}, &words, &error)) {
        return Complain(error);
    }
    std::string db = "sqlite:tarnhill-points.db";
    if (const char* env = std::getenv("TARNHILL_POINTS_DB")) {
        db = env;
    }
    if (auto it = words.options.find("db"); it != words.options.end()) {
        db = it->second;
        words.options.erase(it);
    }
    const Command* command = nullptr;
    if (words.positional.size() >= 2) {
        auto it = Commands().find(words.positional[0] + " " + words.positional[1]);
        if (it != Commands().end()) {
            command = &it->second;
        }
    }
    if (!command) {
        const bool asked = words.help || words.positional.empty();
        std::fputs(Overview().c_str(), asked && words.help ? stdout : stderr);
        return asked && words.help ? 0 : 2;
    }
    if (words.help) {
        std::printf("Usage: tarnhill-points admin %s\n", command->usage.c_str());
        return 0;
    }
    words.positional.erase(words.positional.begin(), words.positional.begin() + 2);
    if (words.positional.size() != command->positionals) {
        std::fprintf(stderr, "Usage: tarnhill-points admin %s\n", command->usage.c_str());
        return 2;
    }
    for (const auto& [name, value] : words.options) {
        if (std::find(command->options.begin(), command->options.end(), name) ==
            command->options.end()) {
            return Complain("unknown option --" + name + " for this command");
        }
    }
    try {
        PointStore store(OpenPointDatabase(db, 1));
        return command->run(store, words);
    } catch (const StoreError& e) {
        return Complain(e.what());
    }
}

}  // namespace srv::points
