#pragma once
// Bit-for-bit float comparison, for block forms held to the per-sample code
// (it tells 0 from -0 and matches NaNs of the same pattern).
#include <cstring>

inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
