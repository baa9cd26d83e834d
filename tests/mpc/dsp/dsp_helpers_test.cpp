/*
 * Pins down the small math helpers: the tanh approximation, the xorshift generator, the smoothing
 * coefficient and the flush of tiny values. The generator's scalar calls serve as the reference
 * for its SSE and multi-lane forms. Each comparison starts both sides from equal seeds and checks
 * the final states as well as the samples, since a state that drifted would only spoil the next
 * block.
 */
#include "mpc/dsp/dsp_helpers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace mpc::dsp;

TEST(FastTanh, ClipsAndApproximates) {
    EXPECT_EQ(fastTanh(6.0f), 1.0f);
    EXPECT_EQ(fastTanh(-6.0f), -1.0f);
    // The value expected at 4.97 below belongs to the approximation: true tanh is about 0.9999036
    // there, outside the tolerance.
    EXPECT_NEAR(fastTanh(0.5f), 0.4621172f, 1e-6f);
    // The clip joins the curve without a visible step.
    EXPECT_NEAR(fastTanh(4.97f), 0.9999994f, 1e-6f);
    EXPECT_EQ(fastTanh(0.0f), 0.0f);
}

TEST(Xorshift32, SequenceAndRanges) {
    uint32_t s = 1;
    // From 1, shifts of 13, 17 and 5 give 1 ^ 8192 = 8193, then no change, then 8193 ^ 262176 =
    // 270369.
    EXPECT_EQ(xorshift32::next(s), 270369u);
    uint32_t a = 2654435769u, b = 2654435769u;
    for (int i = 0; i < 10000; ++i) {
        const float u = xorshift32::uniform(a);
        const float v = xorshift32::bipolar(b);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
    }
    // Zero is a fixed point of shifts and xors, so a generator seeded with 0 stays stuck there.
    uint32_t zero = 0;
    EXPECT_EQ(xorshift32::next(zero), 0u);
}

TEST(OnePoleCoef, NoSmoothingAtOrBelowOneSample) {
    // 0.01 s at 50 Hz is half a sample, so the coefficient is 1; at 44100 Hz it is 441 samples.
    EXPECT_EQ(onePoleCoef(0.01f, 50.0f), 1.0f);
    EXPECT_EQ(onePoleCoef(0.0f, 44100.0f), 1.0f);
    EXPECT_NEAR(onePoleCoef(0.01f, 44100.0f), 1.0f - std::exp(-1.0f / 441.0f), 1e-7f);
}

TEST(FlushTiny, Threshold) {
    EXPECT_EQ(flushTiny(1e-16f), 0.0f);
    EXPECT_EQ(flushTiny(-2e-15f), -2e-15f);
    EXPECT_EQ(flushTiny(0.25f), 0.25f);
}

#if defined(__SSE2__)
TEST(Xorshift32, FourLanesFollowTheirOwnSequences) {
    uint32_t seeds[4] = {1u, 0x9E3779B9u, 12345u, 0xFFFFFFFFu};
    alignas(16) uint32_t lanes[4];
    for (int l = 0; l < 4; ++l) lanes[l] = seeds[l];
    __m128i state = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    for (int i = 0; i < 100; ++i) {
        alignas(16) float u[4];
        _mm_store_ps(u, xorshift32::uniform(state));
        for (int l = 0; l < 4; ++l) ASSERT_EQ(u[l], xorshift32::uniform(seeds[l])) << i << " " << l;
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), state);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(lanes[l], seeds[l]);
}
#endif

TEST(Xorshift32, BipolarLanesFollowEachGenerator) {
    for (int count = 1; count <= 9; ++count) {
        for (int n : {1, 6, 64}) {
            std::vector<uint32_t> a, b;
            // The multiplier is odd, so the products for 1 to 9 are distinct and nonzero modulo
            // 2^32.
            for (int c = 0; c < count; ++c) a.push_back(0x85EBCA6Bu * static_cast<uint32_t>(c + 1));
            b = a;
            std::vector<std::vector<float>> out(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(n)));
            std::vector<uint32_t*> states;
            std::vector<float*> outs;
            for (int c = 0; c < count; ++c) {
                states.push_back(&b[static_cast<size_t>(c)]);
                outs.push_back(out[static_cast<size_t>(c)].data());
            }
            xorshift32::bipolarLanes(states.data(), outs.data(), count, n);
            for (int c = 0; c < count; ++c) {
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(out[size_t(c)][size_t(i)], xorshift32::bipolar(a[size_t(c)])) << count << " " << c << " " << i;
                EXPECT_EQ(a[size_t(c)], b[size_t(c)]);
            }
        }
    }
}
