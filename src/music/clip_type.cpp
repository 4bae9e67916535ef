/*
 * Turns the two music enums into text with one switch per type. A listed value returns its name
 * from inside the switch, and control runs past it only for a number outside the list.
 */
#include "music/clip_type.h"

// Values cast in from stored data may lie outside the list; they still need a text.
std::string ToString(ClipType type) {
    switch (type) {
        case ClipType::None:
            return "None";
        case ClipType::Loop:
            return "Loop";
        case ClipType::Through:
            return "Through";
        case ClipType::End:
            return "End";
    }
    // Reached only by a number with no name above: a ClipType cast from 7 gives "7".
    return std::to_string(static_cast<int>(type));
}

std::string ToString(SyncType type) {
    switch (type) {
        case SyncType::NextBeat:
            return "NextBeat";
        case SyncType::Next2Beat:
            return "Next2Beat";
        case SyncType::NextBar:
            return "NextBar";
        case SyncType::Next2Bar:
            return "Next2Bar";
        case SyncType::Next4Bar:
            return "Next4Bar";
        case SyncType::Next8Bar:
            return "Next8Bar";
        case SyncType::SectionEnd:
            return "SectionEnd";
    }
    return std::to_string(static_cast<int>(type));
}
