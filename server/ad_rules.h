// The house-ad service's rules, apart from HTTP and storage: which networks
// serve which kinds of unit, what a creative file may be, and the answers'
// JSON. The maker's own apps stand in for the ad networks' inventory on the
// desktop, so that every path of the game's ad code (fill, failure, fall-back,
// reward) can be made to happen for real by the operator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store.h"

namespace srv {

// "full" serves banner, rectangle, interstitial and video; "basic" banner,
// rectangle and interstitial; "video" video. Empty when the pair is served,
// else the reason.
std::string AdUnitProblem(const std::string& network, const std::string& kind);
bool KnownAdKind(const std::string& kind);
// "impression", "click", "complete"; "complete" only for videos.
std::string AdEventProblem(const std::string& kind, const std::string& event);
// A unit ID as the game sends it: 1 to 64 letters, digits, "-", "_", ".", "/".
bool ValidAdUnit(std::string_view unit);

// The largest creative the service stores, by kind.
int64_t AdCreativeLimit(const std::string& kind);

// What a creative file is, read from its first bytes (never from its name):
// PNG and JPEG pictures with their size, Ogg videos (Theora) with their
// length when the caller gives it. Nothing when the bytes are none of them.
struct CreativeSniff {
    std::string mime;
    int width = 0;
    int height = 0;
};
std::optional<CreativeSniff> SniffCreative(std::string_view data);
// The length of an Ogg Theora video in whole seconds (rounded up), read from
// its frame rate and its last page's position. Nothing when unreadable.
std::optional<int> OggTheoraSeconds(std::string_view data);
// Empty when `data` may be stored as a creative of `kind`, else the reason
// (wrong type for the kind, too large, unreadable).
std::string AdCreativeProblem(const std::string& kind, std::string_view data);

std::string Base64Encode(std::string_view data);
// Nothing when the text is not Base64.
std::optional<std::string> Base64Decode(std::string_view text);

// The JSON answer of an ad request. A fill names the creative's address
// (relative to the server), its type and size, the advertised app and its
// store id on the platform, so the game can open the app's store page with
// its own configured store address.
std::string AdFillAnswer(const std::string& network, const std::string& kind,
                         const std::string& unit, const AdCreativeRecord& creative,
                         const std::string& appName, const std::string& storeId);
std::string AdFailAnswer(const std::string& network, const std::string& kind,
                         const std::string& unit, const std::string& message);

// The creative served for request number `turn` among `candidates`: the ads
// of other apps than `requestingBundle` when there are any, in turn.
std::optional<AdCreativeRecord> PickCreative(const std::vector<AdCreativeRecord>& candidates,
                                             const std::string& requestingBundle, uint64_t turn);

// The message of a network with no creative of the kind.
inline constexpr const char* kNoFillMessage = "No fill";

}  // namespace srv
