#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace opengine {

// Power-of-two circular buffer addressed through a mask, so that write
// counters may simply wrap.
struct DelayLine {
    std::vector<float> data;
    uint32_t mask = 1023;

    // Length starts at `start` and doubles while below `minimum`; zeroed.
    void allocate(uint32_t start, float minimum) {
        uint32_t n = start;
        while (static_cast<float>(n) < minimum) n *= 2;
        data.assign(n, 0.0f);
        mask = n - 1;
    }

    bool empty() const { return data.empty(); }
    void clear() { std::fill(data.begin(), data.end(), 0.0f); }

    float& operator[](uint32_t pos) { return data[pos & mask]; }

    // n cells from position `from` on, wrapping round the end.
    void write(uint32_t from, const float* values, int n) {
        const uint32_t at = from & mask;
        const int first = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(n), mask + 1 - at));
        std::copy_n(values, first, data.data() + at);
        std::copy_n(values + first, n - first, data.data());
    }
    void readRun(uint32_t from, float* values, int n) const {
        const uint32_t at = from & mask;
        const int first = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(n), mask + 1 - at));
        std::copy_n(data.data() + at, first, values);
        std::copy_n(data.data(), n - first, values + first);
    }

    // Linear interpolation d samples behind the write position w (d >= 1).
    float read(uint32_t w, float d) const {
        const auto n = static_cast<uint32_t>(d);
        const float f = d - static_cast<float>(n);
        const float a = data[(w - n) & mask];
        const float b = data[(w - n - 1) & mask];
        return a + (b - a) * f;
    }
};

}  // namespace opengine
