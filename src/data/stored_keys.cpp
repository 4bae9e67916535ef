/*
 * Builds per-stage key names by appending the stage number, unpadded.
 */
#include "data/stored_keys.h"

std::string StageKey(std::string_view stem, int stage) {
    return std::string(stem) + std::to_string(stage);
}
