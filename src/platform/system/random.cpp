#include "platform/system/random.h"

#include <chrono>
#include <random>

namespace engine {

namespace {

std::mt19937& Generator() {
    static std::mt19937 generator(std::random_device{}());
    return generator;
}

}  // namespace

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) {
        return min;
    }
    const std::uint64_t span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
    // Rejection sampling: draws in the incomplete last block of 2^32 are
    // redrawn, so every value in the range is equally likely.
    const std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % span);
    std::uint64_t draw = 0;
    do {
        draw = Generator()();
    } while (draw >= limit);
    return static_cast<int>(static_cast<std::int64_t>(min) +
                            static_cast<std::int64_t>(draw % span));
}

float Random::Value() {
    // 24 random bits give every float in [0, 1) that is a multiple of 2^-24.
    return static_cast<float>(Generator()() >> 8) / 16777216.0f;
}

void Random::Seed(std::uint32_t seed) {
    Generator().seed(seed);
}

void Random::SeedFromTime() {
    std::random_device device;
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    Generator().seed(device() ^ static_cast<std::uint32_t>(now));
}

}  // namespace engine
