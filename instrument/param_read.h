#pragma once
// Plain parameter values in the forms the instrument uses them.
#include <cmath>
#include <cstdint>

#include "mpc/plugin.h"

// Rounded to the nearest whole number, halves away from zero.
inline int32_t roundedParam(const mpc::Plugin& p, int32_t index) {
    return static_cast<int32_t>(std::lround(p.get(index)));
}
// 0..100 % as 0..1.
inline float percentParam(const mpc::Plugin& p, int32_t index) { return p.get(index) * 0.01f; }
// A switch (or choice) whose rounded value is 1.
inline bool isOnParam(const mpc::Plugin& p, int32_t index) { return roundedParam(p, index) == 1; }
