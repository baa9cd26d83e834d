#pragma once
// Plain parameter values in the forms the instrument uses them.
#include <cmath>
#include <cstdint>

#include "mpc/plugin.h"

// Rounded to the nearest whole number, halves away from zero.
inline int32_t roundedParam(const mpc::Plugin& p, int32_t index) {
    const float v = p.get(index);
    if (!(std::fabs(v) < 1e9f)) return static_cast<int32_t>(std::lround(v));
    // As lround, without the library call: v - t is exact.
    const int32_t t = static_cast<int32_t>(v);
    const float f = v - static_cast<float>(t);
    return t + (f >= 0.5f ? 1 : 0) - (f <= -0.5f ? 1 : 0);
}
// 0..100 % as 0..1.
inline float percentParam(const mpc::Plugin& p, int32_t index) { return p.get(index) * 0.01f; }
// A switch (or choice) whose rounded value is 1.
inline bool isOnParam(const mpc::Plugin& p, int32_t index) { return roundedParam(p, index) == 1; }
