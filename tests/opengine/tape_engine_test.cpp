#include "opengine/tape_engine.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using opengine::TapeEngine;

namespace {

// Settings with no pitch wander, everything else as given.
TapeSettings steady(float timeMs, float mix, float feedback = 0.5f) {
    TapeSettings s;
    s.timeMs = timeMs;
    s.mix = mix;
    s.feedback = feedback;
    s.wow = 0.0f;
    s.flutter = 0.0f;
    return s;
}

TapeEngine prepared(const TapeSettings& s, double rate = 44100.0) {
    TapeEngine tape;
    tape.setSettings(s);
    tape.prepare(rate);
    return tape;
}

int firstNonZero(const std::vector<float>& v, int from = 0) {
    for (int i = from; i < static_cast<int>(v.size()); ++i)
        if (v[i] != 0.0f) return i;
    return -1;
}

}  // namespace

TEST(TapeEngine, NewEchoHoldsDefaultsAndDoesNothingBeforePrepare) {
    TapeEngine tape;
    const TapeSettings& s = tape.settings();
    EXPECT_EQ(s.timeMs, 300.0f);
    EXPECT_EQ(s.feedback, 0.4f);
    EXPECT_EQ(s.tone, 0.5f);
    EXPECT_EQ(s.drive, 0.3f);
    EXPECT_EQ(s.wow, 0.2f);
    EXPECT_EQ(s.flutter, 0.2f);
    EXPECT_EQ(s.mix, 0.3f);
    EXPECT_EQ(s.outputGain, 1.0f);
    std::vector<float> l = noise(64, 4321), r = noise(64, 9);
    const std::vector<float> l0 = l, r0 = r;
    tape.process(l.data(), r.data(), l.data(), r.data(), 64);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

// Mix 0 passes input x output gain exactly, while the line keeps filling.
TEST(TapeEngine, MixZeroIsInputTimesGain) {
    TapeSettings s = steady(50.0f, 0.0f, 0.8f);
    s.outputGain = 0.5f;
    s.wow = s.flutter = 1.0f;
    TapeEngine tape = prepared(s);
    const std::vector<float> inL = noise(4096, 4321), inR = noise(4096, 77);
    std::vector<float> outL(4096), outR(4096);
    tape.process(inL.data(), inR.data(), outL.data(), outR.data(), 4096);
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(outL[i], inL[i] * 0.5f) << i;
        ASSERT_EQ(outR[i], inR[i] * 0.5f) << i;
    }
    float sum = 0.0f;
    for (float v : tape.left.line.data) sum += std::fabs(v);
    EXPECT_GT(sum, 100.0f);

    // One channel: the second pass re-processes the left output, so the gain applies twice.
    std::vector<float> mono = inL;
    tape.process(mono.data(), nullptr, mono.data(), nullptr, 4096);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(mono[i], inL[i] * 0.5f * 0.5f) << i;
}

// Without wow and flutter the read position is the smoothed length itself:
// an impulse returns exactly that many samples later, the same on both sides.
TEST(TapeEngine, SteadyEchoArrivesAtTheLengthOnBothSides) {
    struct Case {
        double rate;
        float timeMs;
        int expected;
    };
    const Case cases[] = {
        {44100.0, 300.0f, 13230},
        {48000.0, 20.0f, 960},
        {44100.0, 0.1f, 8},  // below 8 samples
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeMs << " ms at " << c.rate);
        TapeEngine tape = prepared(steady(c.timeMs, 1.0f), c.rate);
        EXPECT_FLOAT_EQ(tape.length.value, static_cast<float>(c.expected));
        const int n = c.expected * 3 + 10;
        std::vector<float> l(n, 0.0f), r(n, 0.0f);
        l[0] = r[0] = 0.5f;
        tape.process(l.data(), r.data(), l.data(), r.data(), n);
        EXPECT_EQ(firstNonZero(l, 1), c.expected);
        EXPECT_EQ(l, r);
    }
}

// Beyond the line the length stops at maximum delay - 4 - 0.00425 x rate;
// a change glides through the 80 ms smoother instead of jumping.
TEST(TapeEngine, LengthLimitAndGlide) {
    TapeEngine tape = prepared(steady(5000.0f, 1.0f), 8000.0);
    EXPECT_EQ(tape.left.maxDelay, 16001);
    EXPECT_EQ(tape.left.line.data.size(), 16384u);
    EXPECT_FLOAT_EQ(tape.length.value, 16001.0f - 4.0f - 34.0f);

    tape.setSettings(steady(1000.0f, 1.0f));
    std::vector<float> buf(16000, 0.0f);
    tape.process(buf.data(), nullptr, buf.data(), nullptr, 1);
    const float step = 15963.0f - tape.length.value;
    EXPECT_NEAR(step, (15963.0f - 8000.0f) * (1.0f - std::exp(-1.0f / 640.0f)), 0.01f);
    tape.process(buf.data(), nullptr, buf.data(), nullptr, 16000);
    // Settles near, not on, the target: the last steps fall below float resolution.
    EXPECT_NEAR(tape.length.value, 8000.0f, 0.25f);
}

// The right wow LFO starts a quarter cycle, the right flutter 0.37 cycle ahead;
// the drift generators carry on through a reset.
TEST(TapeEngine, ResetRestartsLfosButNotDrifts) {
    TapeEngine tape = prepared(TapeSettings{});
    auto checkPhases = [&] {
        EXPECT_EQ(tape.left.wow.phase, 0.0f);
        EXPECT_EQ(tape.right.wow.phase, 0.25f);
        EXPECT_EQ(tape.left.flutter.phase, 0.0f);
        EXPECT_FLOAT_EQ(tape.right.flutter.phase, 0.37f);
    };
    checkPhases();
    EXPECT_EQ(tape.left.slow.state, 4122470071u);
    EXPECT_EQ(tape.right.fast.state, 2195538881u);

    std::vector<float> buf = noise(30000, 4321);
    tape.process(buf.data(), nullptr, buf.data(), nullptr, 30000);
    const TapeEngine::Drift slow = tape.left.slow, fast = tape.right.fast;
    EXPECT_NE(slow.state, 4122470071u);
    tape.reset();
    checkPhases();
    EXPECT_EQ(tape.left.slow.state, slow.state);
    EXPECT_EQ(tape.left.slow.pos, slow.pos);
    EXPECT_EQ(tape.right.fast.to, fast.to);
    for (float v : tape.right.line.data) ASSERT_EQ(v, 0.0f);

    // prepare restarts the drifts.
    tape.prepare(44100.0);
    EXPECT_EQ(tape.left.slow.state, 4122470071u);
    EXPECT_EQ(tape.left.slow.pos, 0.9598373f);
}

// The echo never exceeds 1 / G (G = 0.15 at drive 0, 6 at drive 1), whatever
// the feedback and input level.
TEST(TapeEngine, DriveBoundsTheRepeats) {
    for (float drive : {0.0f, 1.0f}) {
        SCOPED_TRACE(drive);
        const float bound = 1.0f / (0.15f + 5.85f * drive);
        TapeSettings s = steady(30.0f, 1.0f, 1.0f);
        s.drive = drive;
        s.tone = 1.0f;
        s.wow = s.flutter = 1.0f;
        TapeEngine tape = prepared(s);
        std::vector<float> l = noise(44100, 4321), r = noise(44100, 5);
        for (int i = 0; i < 44100; ++i) l[i] *= 200.0f, r[i] *= 200.0f;
        tape.process(l.data(), r.data(), l.data(), r.data(), 44100);
        float peak = 0.0f;
        for (int i = 0; i < 44100; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
        EXPECT_LE(peak, bound + 1e-5f);  // mix 1 leaves in + (y - in), rounded
        EXPECT_GT(peak, bound * 0.5f);
    }
}

TEST(TapeEngine, WowBendsTheEchoAndSidesDiffer) {
    TapeSettings s = steady(100.0f, 1.0f, 0.0f);
    s.wow = 1.0f;
    s.flutter = 1.0f;
    TapeEngine tape = prepared(s);
    std::vector<float> l(44100), r(44100);
    for (int i = 0; i < 44100; ++i) l[i] = r[i] = std::sin(6.2831853f * 440.0f * i / 44100.0f);
    tape.process(l.data(), r.data(), l.data(), r.data(), 44100);
    float diff = 0.0f;
    for (int i = 4410; i < 44100; ++i) diff = std::max(diff, std::fabs(l[i] - r[i]));
    EXPECT_GT(diff, 0.1f);
}

// The echo works a piece of frames at a time; however the same audio is cut
// into blocks, the output is the same to the bit: with delays shorter than a
// piece (read frame by frame) and longer, while the settings glide and settled.
TEST(TapeEngine, BlockSizeDoesNotChangeTheOutput) {
    for (float timeMs : {0.4f, 1.0f, 300.0f}) {
        SCOPED_TRACE(testing::Message() << timeMs << " ms");
        TapeSettings s;
        s.timeMs = timeMs;
        s.feedback = 0.7f;
        s.drive = 0.6f;
        s.wow = 1.0f;
        s.flutter = 1.0f;
        s.mix = 0.5f;
        std::vector<float> first;
        for (int block : {1, 64, 37, 200}) {
            TapeEngine tape = prepared(s);
            TapeSettings next = s;
            next.mix = 0.9f;
            next.drive = 0.2f;
            next.timeMs = timeMs * 1.5f;
            tape.setSettings(next);  // everything glides from here
            std::vector<float> l = noise(20000, 3), r = noise(20000, 4);
            for (int pos = 0; pos < 20000; pos += block) {
                const int n = std::min(block, 20000 - pos);
                tape.process(l.data() + pos, r.data() + pos, l.data() + pos, r.data() + pos, n);
            }
            l.insert(l.end(), r.begin(), r.end());
            if (first.empty()) {
                first = l;
                continue;
            }
            for (size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i], first[i]) << "block " << block << " frame " << i;
        }
    }
}
