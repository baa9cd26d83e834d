/*
 * Checks the byte block that stores four base and four target values, both by writing it and by
 * reading it back from good and damaged input. The expected bytes are laid out by a separate
 * helper, so a mistake shared by writing and reading would still show. Reading reports no error:
 * input it can't use gives the defaults, bases 0 and targets 1.
 */
#include "instrument/extra_state.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using Quad = std::array<float, 4>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A block as another writer would lay it out: magic, then floats, little-endian.
std::vector<uint8_t> block(const char* magic, std::vector<float> floats, size_t size) {
    // Filler other than zero, so bytes that no float covers can't pass for a stored 0.
    std::vector<uint8_t> b(size, 0xEE);
    std::memcpy(b.data(), magic, std::min<size_t>(4, size));
    // Only floats that fit whole are written: at size 35 the eighth would end at byte 36 and is
    // left out.
    for (size_t i = 0; i < floats.size() && 4 + 4 * i + 4 <= size; ++i)
        std::memcpy(b.data() + 4 + 4 * i, &floats[i], 4);
    return b;
}

TEST(ExtraState, AppendsAfterExistingBytesAndReadsBack) {
    ExtraStateBlock s;
    s.base = {0.3f, 0.22f, 0.0f, 0.18f};
    s.target = {1.0f, 0.5f, 0.25f, 0.75f};
    std::vector<uint8_t> out = {1, 2, 3};
    s.appendTo(out);
    // 4 bytes of magic and 8 floats make 36, added after the 3 bytes already there.
    ASSERT_EQ(out.size(), 3 + ExtraStateBlock::kSize);
    EXPECT_EQ(std::string(out.begin() + 3, out.begin() + 7), "ZKX3");
    std::vector<uint8_t> expected = {1, 2, 3};
    const auto b = block("ZKX3", {0.3f, 0.22f, 0.0f, 0.18f, 1.0f, 0.5f, 0.25f, 0.75f}, 36);
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(out, expected);

    // Read from an odd address: the floats are unaligned there.
    const ExtraStateBlock r = ExtraStateBlock::read(out.data() + 3, out.size() - 3);
    EXPECT_EQ(r.base, s.base);
    EXPECT_EQ(r.target, s.target);
}

TEST(ExtraState, DefaultsSaveAsZerosAndOnes) {
    std::vector<uint8_t> out;
    ExtraStateBlock{}.appendTo(out);
    EXPECT_EQ(out, block("ZKX3", {0, 0, 0, 0, 1, 1, 1, 1}, 36));
}

// The magic sets the least size: ZKX3 needs 36 bytes, ZKX2 only 20 because it holds just the
// bases. Longer blocks are accepted, while shorter ones give the defaults for everything, even
// when the bases are complete. Finite values are limited to 0..1, but NaN and both infinities
// become the field's default: an infinite base gives 0, not 1, and a target of minus infinity
// gives 1, not 0.
TEST(ExtraState, LoadTable) {
    const Quad zeros{0, 0, 0, 0}, ones{1, 1, 1, 1}, base{0.3f, 0.22f, 0.0f, 0.18f};
    const Quad half{0.5f, 0.5f, 0.5f, 0.5f}, tgt{0.9f, 0.8f, 0.7f, 0.6f};
    const std::vector<float> full = {0.3f, 0.22f, 0.0f, 0.18f, 0.9f, 0.8f, 0.7f, 0.6f};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool null;
        Quad base, target;
    };
    const Case cases[] = {
        {"null pointer", {}, true, zeros, ones},
        {"size 0", {}, false, zeros, ones},
        {"ZKX3, 36 bytes", block("ZKX3", full, 36), false, base, tgt},
        {"ZKX3, 40 bytes", block("ZKX3", full, 40), false, base, tgt},
        {"ZKX3, 35 bytes", block("ZKX3", full, 35), false, zeros, ones},
        {"ZKX3, 20 bytes", block("ZKX3", full, 20), false, zeros, ones},
        {"ZKX2, 20 bytes", block("ZKX2", {0.5f, 0.5f, 0.5f, 0.5f}, 20), false, half, ones},
        {"ZKX2, 36 bytes", block("ZKX2", {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0}, 36), false, half, ones},
        {"ZKX2, 19 bytes", block("ZKX2", {0.5f, 0.5f, 0.5f, 0.5f}, 19), false, zeros, ones},
        {"other magic", block("ZKX4", full, 36), false, zeros, ones},
        {"bases NaN, -0.5, 1.5, inf", block("ZKX3", {kNaN, -0.5f, 1.5f, kInf, kNaN, kInf, -kInf, 2}, 36),
         false, {0, 0, 1, 0}, {1, 1, 1, 1}},
        {"targets -0.5, -inf, 0.25, 1", block("ZKX3", {-kInf, 1, 0.25f, 0, -0.5f, -kInf, 0.25f, 1}, 36),
         false, {0, 1, 0.25f, 0}, {0, 1, 0.25f, 1}},
        {"ZKX2 with NaN", block("ZKX2", {kNaN, 0.5f, -kInf, 7}, 20), false, {0, 0.5f, 0, 1}, ones},
    };
    for (const Case& c : cases) {
        // The null case claims 36 bytes, so a check of the size alone would not stop the read.
        const ExtraStateBlock r =
            ExtraStateBlock::read(c.null ? nullptr : c.bytes.data(), c.null ? 36 : c.bytes.size());
        EXPECT_EQ(r.base, c.base) << c.what;
        EXPECT_EQ(r.target, c.target) << c.what;
    }
}

}  // namespace
