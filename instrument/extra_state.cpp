/*
 * Writes the macro bases and targets as a fixed block of bytes and reads them back. Reading starts
 * from the defaults, overwrites what the recognised form carries, then cleans every value, so both
 * forms and rejected input leave by the same path.
 */
#include "instrument/extra_state.h"

#include <bit>
#include <cmath>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the block's floats are little-endian");

namespace {

constexpr char kMagic[4] = {'Z', 'K', 'X', '3'};
constexpr char kOldMagic[4] = {'Z', 'K', 'X', '2'};

bool hasMagic(const uint8_t* data, size_t size, const char (&magic)[4], size_t needed) {
    return data && size >= needed && std::memcmp(data, magic, 4) == 0;
}

// The floats sit at unaligned offsets.
void readFloats(const uint8_t* at, std::array<float, 4>& out) {
    std::memcpy(out.data(), at, sizeof(float) * out.size());
}

float sanitised(float v, float nonFinite) {
    // Tested first because NaN fails both comparisons below and would pass the clamp unchanged.
    if (!std::isfinite(v)) return nonFinite;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

void ExtraStateBlock::appendTo(std::vector<uint8_t>& out) const {
    const size_t at = out.size();
    out.resize(at + kSize);
    // Taken after the resize, which may move the buffer.
    uint8_t* p = out.data() + at;
    std::memcpy(p, kMagic, 4);
    std::memcpy(p + 4, base.data(), 16);
    std::memcpy(p + 20, target.data(), 16);
}

ExtraStateBlock ExtraStateBlock::read(const uint8_t* data, size_t size) {
    ExtraStateBlock b;
    if (hasMagic(data, size, kMagic, kSize)) {
        readFloats(data + 4, b.base);
        readFloats(data + 20, b.target);
    } else if (hasMagic(data, size, kOldMagic, kOldSize)) {
        // The targets keep their default of 1.0.
        readFloats(data + 4, b.base);
    }
    for (float& v : b.base) v = sanitised(v, 0.0f);
    for (float& v : b.target) v = sanitised(v, 1.0f);
    return b;
}
