// The transfer document: every record, unlock list and look choice of this
// installation as one JSON text, which the save sends to the maker's server
// under the player's ID and a load on another device writes back.
//
// Loading is all or nothing. The whole answer is parsed and checked before
// anything is written; only a document that passes goes into the settings
// store, in one transaction, so a cut, a wrong-typed or a foreign answer can
// never leave the player with half of another device's progress.
//
// Documents written by older versions stay loadable: they may hold fewer
// stages and shorter item lists (stages and items were added over time) and
// may lack the colour choices and the palette flag (the palette came later).
// What they lack is written with its first-run value, so nothing of this
// device's own progress is mixed in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/http.h"
#include "platform/system/settings.h"

namespace TransferDocument {

// A document is a little over a kilobyte; the server refuses to keep one
// larger than this, and an answer larger than this is not a document.
inline constexpr std::size_t kMaxBytes = 64 * 1024;

// Reasons of a refused answer begin with this, so the transfer screen can tell
// them from transport errors.
inline constexpr std::string_view kInvalidPrefix = "invalid document: ";

// The document of the current settings store, line by line: the opening
// brace, one line per member, the stage array with one line per stage, and the
// closing brace without a line break after it (29 lines).
std::string Build();

struct Checked {
    // The settings-store entries in the order they are written, when valid.
    std::vector<engine::SettingsEntry> entries;
    // Why the answer is not a loadable document; empty when it is.
    std::string problem;

    bool Valid() const { return problem.empty(); }
};

// Parses and checks an answer: a JSON object with every required member of
// its type, at most one stage entry per stage, unlock lists of boolean words
// no longer than their tables, clear marks of "not"/"clear" words, and look
// choices inside the tables. Members this version does not know are ignored.
Checked Check(std::string_view body);

struct LoadOutcome {
    bool success = false;
    // "success", or why nothing was written (kInvalidPrefix + what is wrong,
    // or the settings store's failure).
    std::string reason;
};

// Checks an answer that is neither a transport error nor "nothing" and, when
// it is a valid document, writes it into the settings store in one
// transaction. The unlock arrays are not rebuilt here (DataMng::DataLoad).
LoadOutcome Apply(std::string_view body);

// The whole handling of a load's answer: a transport error or an HTTP error
// status fails with its text, "nothing" fails with "nothing", anything else
// goes through Apply. Nothing is written unless the outcome is a success.
LoadOutcome ReadLoadAnswer(const engine::HttpResult& result);

}  // namespace TransferDocument
