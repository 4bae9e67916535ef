// The game's random numbers. One generator for the whole game, so that a test
// (or --seed on the command line) that seeds it replays every draw exactly. The
// draws are computed by our own code from a 32-bit Mersenne Twister, so a seed
// gives the same sequence with every compiler and standard library.
#pragma once

#include <cstdint>

namespace engine {

class Random {
  public:
    // Uniform in [min, maxExclusive); returns min when the range is empty.
    static int Range(int min, int maxExclusive);
    // Uniform in [0, 1).
    static float Value();
    static void Seed(std::uint32_t seed);
    // Seeds from the system's entropy (what the game does at start-up).
    static void SeedFromTime();
};

}  // namespace engine
