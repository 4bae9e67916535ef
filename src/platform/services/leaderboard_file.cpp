/*
 * Holds the boards in a map and stores them as one JSON object keyed by board id. The constructor
 * loads the file; after that Record() changes memory only, and the caller must call Save() to get
 * the change onto disk. Reading is tolerant: a missing or wrongly typed number falls back to a
 * default instead of rejecting the whole file.
 */
#include "platform/services/leaderboard_file.h"

#include <nlohmann/json.hpp>

#include "platform/system/files.h"
#include "platform/system/log.h"

namespace engine {
namespace {

using Json = nlohmann::json;

// Keeps "absent" apart from 0: a missing field, 3.5 and "3" all give nullopt, while 0 gives 0.
std::optional<std::int64_t> OptionalInt(const Json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

std::int64_t Int(const Json& object, const char* name, std::int64_t fallback) {
    return OptionalInt(object, name).value_or(fallback);
}

BoardView ReadView(const std::string& board, const Json& json) {
    BoardView view;
    view.board = board;
    view.rank = OptionalInt(json, "rank");
    view.best = OptionalInt(json, "best");
    view.players = Int(json, "players", 0);
    if (auto top = json.find("top"); top != json.end() && top->is_array()) {
        for (const Json& row : *top) {
            // value() yields null for a missing name, so missing and non-text names are skipped
            // alike. The row is const, and row["name"] below requires the key to exist.
            if (!row.is_object() || !row.value("name", Json()).is_string())
                continue;
            view.top.push_back(
                {Int(row, "rank", 0), row["name"].get<std::string>(), Int(row, "score", 0)});
        }
    }
    return view;
}

Json WriteView(const BoardView& view) {
    Json top = Json::array();
    for (const BoardRow& row : view.top) {
        top.push_back({{"rank", row.rank}, {"name", row.name}, {"score", row.score}});
    }
    Json json = {{"top", top}, {"players", view.players}};
    // An absent rank or best is left out rather than written as 0, so ReadView() finds it absent
    // again.
    if (view.rank)
        json["rank"] = *view.rank;
    if (view.best)
        json["best"] = *view.best;
    return json;
}

}  // namespace

LeaderboardFile::LeaderboardFile(std::filesystem::path file) : file_(std::move(file)) {
    Load();
}

LeaderboardEntry& LeaderboardFile::Record(const std::string& board, std::int64_t score) {
    LeaderboardEntry& entry = entries_[board];
    entry.last = score;
    // The first report sets the best even below the default 0: -5 gives best -5, and a following
    // -8 changes only `last`.
    if (entry.reports == 0 || score > entry.best)
        entry.best = score;
    ++entry.reports;
    return entry;
}

const LeaderboardEntry* LeaderboardFile::Find(const std::string& board) const {
    auto it = entries_.find(board);
    return it == entries_.end() ? nullptr : &it->second;
}

void LeaderboardFile::Load() {
    std::string text;
    if (!Files::ReadFile(file_, text))
        return;
    // With exceptions turned off, a syntax error gives a discarded value, which fails the
    // is_object() test below.
    const auto json = Json::parse(text, nullptr, false);
    if (!json.is_object()) {
        LogWarning("Failed: leaderboard file " + file_.string() + " is unreadable; starting empty");
        return;
    }
    for (const auto& [id, value] : json.items()) {
        if (!value.is_object())
            continue;
        LeaderboardEntry entry;
        entry.best = Int(value, "best", 0);
        entry.last = Int(value, "last", 0);
        entry.reports = static_cast<int>(Int(value, "reports", 0));
        // Without a stored value, nothing counts as taken by a server.
        entry.sent = Int(value, "sent", -1);
        if (auto seen = value.find("seen"); seen != value.end() && seen->is_object()) {
            entry.seen = ReadView(id, *seen);
        }
        entries_[id] = std::move(entry);
    }
}

bool LeaderboardFile::Save() const {
    Json json = Json::object();
    for (const auto& [id, entry] : entries_) {
        Json value = {{"best", entry.best}, {"last", entry.last}, {"reports", entry.reports}};
        if (entry.sent >= 0)
            value["sent"] = entry.sent;
        if (entry.seen)
            value["seen"] = WriteView(*entry.seen);
        json[id] = std::move(value);
    }
    if (file_.has_parent_path())
        Files::EnsureDirectory(file_.parent_path());
    // Invalid UTF-8 in an id or a name is written as the replacement character; the default
    // handler would throw instead.
    const std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    if (!Files::WriteFileAtomic(file_, text)) {
        LogError("Failed: cannot write " + file_.string());
        return false;
    }
    return true;
}

}  // namespace engine
