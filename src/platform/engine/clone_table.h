// The old-to-new id table a clone in progress fills before copying components.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/engine/entity.h"

namespace engine {

struct CloneRemap::Table {
    std::unordered_map<std::uint64_t, EntityId> map;
};

}  // namespace engine
