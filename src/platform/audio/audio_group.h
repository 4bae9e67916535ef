// The output groups a source can be routed to; each has its own volume on the
// mixer so that music and effects can be switched or faded independently.
#pragma once

#include <optional>
#include <string_view>

namespace engine {

enum class AudioGroup { Master = 0, Music = 1, SE = 2 };

inline constexpr int kAudioGroupCount = 3;

// "Music", "SE" and "Master" (case-sensitive); anything else is nullopt.
std::optional<AudioGroup> AudioGroupFromName(std::string_view name);
const char* AudioGroupName(AudioGroup group);

}  // namespace engine
