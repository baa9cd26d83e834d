#include "opengine/comb_allpass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using opengine::CombAllpass;

// A block call gives exactly what single calls give: across line wraps, with
// pieces longer than 64 frames, and at a rate whose lines are shorter than a piece.
TEST(CombAllpass, BlockCallsMatchSingleCalls) {
    struct Case {
        float rate;
        int block;
    };
    const Case cases[] = {{44100.0f, 64}, {48000.0f, 37}, {44100.0f, 150}, {2000.0f, 64}, {100.0f, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block);
        CombAllpass single, block;
        single.prepare(c.rate);
        block.prepare(c.rate);
        uint32_t seed = 7;
        std::vector<float> in(size_t(c.block)), l(in.size()), r(in.size());
        for (int b = 0; b < 200; ++b) {
            for (float& x : in) {
                seed = seed * 1664525u + 1013904223u;
                x = b < 60 ? static_cast<float>(seed >> 8) / 16777216.0f - 0.5f : 0.0f;
            }
            const float feedback = b % 2 ? 0.84f : 0.9f, damp = 0.3f;
            block.process(in.data(), l.data(), r.data(), c.block, feedback, damp);
            for (int i = 0; i < c.block; ++i) {
                float sl, sr;
                single.process(in[size_t(i)], feedback, damp, sl, sr);
                ASSERT_EQ(l[size_t(i)], sl) << "block " << b << " frame " << i;
                ASSERT_EQ(r[size_t(i)], sr) << "block " << b << " frame " << i;
            }
        }
    }
}

}  // namespace
