/*
 * Converts between output groups and their text names by exact comparison.
 */
#include "platform/audio/audio_group.h"

namespace engine {

std::optional<AudioGroup> AudioGroupFromName(std::string_view name) {
    if (name == "Master") {
        return AudioGroup::Master;
    }
    if (name == "Music") {
        return AudioGroup::Music;
    }
    if (name == "SE") {
        return AudioGroup::SE;
    }
    return std::nullopt;
}

const char* AudioGroupName(AudioGroup group) {
    switch (group) {
        case AudioGroup::Music:
            return "Music";
        case AudioGroup::SE:
            return "SE";
        case AudioGroup::Master:
            break;
    }
    // Reached for Master and for a value outside the enum, so callers never get null.
    return "Master";
}

}  // namespace engine
