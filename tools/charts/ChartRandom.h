// A small random source whose sequence depends on nothing but its seed, so that the
// chart generator writes the same files on every machine and library (the standard
// distributions are free to differ between implementations).
#pragma once

#include <cstdint>
#include <span>

class ChartRandom {
  public:
    explicit ChartRandom(uint64_t seed) : state_(seed) {}

    // splitmix64: good enough mixing for content decisions, and trivially portable.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A number from 0 up to but excluding `n` (n > 0).
    int64_t Below(int64_t n) { return static_cast<int64_t>(Next() % static_cast<uint64_t>(n)); }

    // True with a chance of `percent` in 100.
    bool Chance(int64_t percent) { return Below(100) < percent; }

    // An index drawn with the given weights; -1 when every weight is 0.
    int Pick(std::span<const int64_t> weights) {
        int64_t total = 0;
        for (int64_t w : weights) total += w > 0 ? w : 0;
        if (total <= 0)
            return -1;
        int64_t r = Below(total);
        for (size_t i = 0; i < weights.size(); ++i) {
            if (weights[i] <= 0)
                continue;
            if (r < weights[i])
                return static_cast<int>(i);
            r -= weights[i];
        }
        return -1;
    }

  private:
    uint64_t state_;
};
