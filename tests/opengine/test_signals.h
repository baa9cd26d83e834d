#pragma once
// Deterministic test signals.
#include <cstdint>
#include <vector>

// White noise in -0.5..0.5 from a linear congruential generator.
inline std::vector<float> noise(int n, uint32_t seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return v;
}
