#pragma once
// The instrument's extra state: the macro base and target amounts, which no
// parameter holds. Stored as "ZKX3" and 8 little-endian floats (36 bytes);
// the older "ZKX2" form (20 bytes) carries the bases only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct ExtraStateBlock {
    static constexpr size_t kSize = 36;
    static constexpr size_t kOldSize = 20;

    std::array<float, 4> base{0.0f, 0.0f, 0.0f, 0.0f};    // Texture, Space, Motion, Focus
    std::array<float, 4> target{1.0f, 1.0f, 1.0f, 1.0f};

    // Appends the 36-byte block to the end of out.
    void appendTo(std::vector<uint8_t>& out) const;
    // Any input is accepted: a null pointer, a short block or another magic give
    // the defaults; non-finite values give the defaults, the rest is clamped to 0..1.
    static ExtraStateBlock read(const uint8_t* data, size_t size);
};
