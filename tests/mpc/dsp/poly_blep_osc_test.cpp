/*
 * Compares the oscillator's output with hand-worked values, then compares its block renderers with
 * process. Phase runs from 0 to 1 and advances by dt, the frequency divided by the sample rate;
 * saw and pulse edges are corrected within one step of the jump, and the triangle carries its
 * level in triState. The later tests run one copy sample by sample and an equal copy through
 * render or phases, so process is the reference that the faster paths have to reproduce exactly.
 */
#include "mpc/dsp/poly_blep_osc.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/same_bits.h"

using mpc::dsp::PolyBlepOsc;
using Shape = PolyBlepOsc::Shape;

namespace {

// Runs at 1000 Hz so that dt is the frequency divided by 1000.
PolyBlepOsc makeOsc(Shape shape, float dt, float width = 0.5f) {
    PolyBlepOsc osc;
    osc.shape = shape;
    osc.width = width;
    osc.setSampleRate(1000.0f);
    osc.setFrequency(dt * 1000.0f);
    return osc;
}

}  // namespace

TEST(PolyBlepOsc, EdgesAreSmoothedAroundTheJump) {
    struct Case {
        Shape shape;
        float width, phase, expected;
    };
    // With dt 0.1 a correction reaches 0.1 to either side of an edge. Saw at 0.05: the naive value
    // is 2 * 0.05 - 1 = -0.9, the distance is t = 0.5 steps, the correction is 2t - t*t - 1 =
    // -0.25, and -0.9 + 0.25 = -0.65. Pulse at 0.45: half a step before the fall the correction is
    // 0.25, so 1 - 0.25 = 0.75.
    const Case cases[] = {
        {Shape::Saw, 0.5f, 0.0f, 0.0f},     // naive -1, correction -1
        {Shape::Saw, 0.5f, 0.05f, -0.65f},  // just after the fall
        {Shape::Saw, 0.5f, 0.5f, 0.0f},     // away from the edge: the naive ramp
        {Shape::Saw, 0.5f, 0.95f, 0.65f},   // just before the fall
        {Shape::Pulse, 0.5f, 0.0f, 0.0f},   // rising edge
        {Shape::Pulse, 0.5f, 0.25f, 1.0f},
        {Shape::Pulse, 0.5f, 0.45f, 0.75f},
        {Shape::Pulse, 0.5f, 0.5f, 0.0f},  // falling edge
        {Shape::Pulse, 0.5f, 0.75f, -1.0f},
        {Shape::Pulse, 0.5f, 0.95f, -0.75f},
        {Shape::Pulse, 0.25f, 0.25f, 0.0f},  // the falling edge follows the width
        {Shape::Pulse, 0.25f, 0.5f, -1.0f},
        {Shape::Sine, 0.5f, 0.25f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(c.shape) << " width " << c.width
                                        << " phase " << c.phase);
        PolyBlepOsc osc = makeOsc(c.shape, 0.1f, c.width);
        osc.phase = c.phase;
        EXPECT_NEAR(osc.process(), c.expected, 1e-5f);
        // The sample is taken at the old phase, which then advances and wraps: 0.95 becomes 0.05.
        EXPECT_NEAR(osc.phase, std::fmod(c.phase + 0.1f, 1.0f), 1e-6f);
    }
}

TEST(PolyBlepOsc, NoStepPlaysTheNaiveWaveAndHoldsThePhase) {
    const float bad[] = {0.0f, -100.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float hz : bad) {
        SCOPED_TRACE(hz);
        PolyBlepOsc saw = makeOsc(Shape::Saw, 0.0f);
        saw.setFrequency(hz);
        EXPECT_EQ(saw.dt, 0.0f);
        // With an edge correction this would be 0, as in the table above. With no step there is
        // none, and the naive ramp starts at -1.
        EXPECT_EQ(saw.process(), -1.0f);
        EXPECT_EQ(saw.phase, 0.0f);

        PolyBlepOsc pulse = makeOsc(Shape::Pulse, 0.0f, 0.3f);
        pulse.setFrequency(hz);
        // The pulse is high only below the width, so a phase equal to it already reads low.
        pulse.phase = 0.3f;
        EXPECT_EQ(pulse.process(), -1.0f);
        EXPECT_EQ(pulse.phase, 0.3f);

        PolyBlepOsc tri = makeOsc(Shape::Triangle, 0.0f);
        tri.setFrequency(hz);
        // The triangle adds nothing to its state when the step is 0, so it repeats the stored
        // level.
        tri.triState = -0.4f;
        EXPECT_EQ(tri.process(), -0.4f);
    }
}

TEST(PolyBlepOsc, StepIsLimitedButFrequencyKept) {
    PolyBlepOsc osc;
    // The defaults are 440 Hz at 44100 Hz.
    EXPECT_FLOAT_EQ(osc.dt, 0.009977324f);
    osc.setFrequency(30000.0f);
    EXPECT_EQ(osc.freq, 30000.0f);
    // 30000 / 44100 is about 0.68, which is cut to 0.49. The next rate gives 30000 / 100000 = 0.3,
    // which only works because the requested frequency was kept and not the limited one.
    EXPECT_FLOAT_EQ(osc.dt, 0.49f);
    osc.setSampleRate(100000.0f);
    EXPECT_FLOAT_EQ(osc.dt, 0.3f);

    // A step of 0.49 still wraps the phase into 0..1.
    osc.setSampleRate(44100.0f);
    for (int i = 0; i < 1000; ++i) {
        osc.process();
        ASSERT_GE(osc.phase, 0.0f);
        ASSERT_LT(osc.phase, 1.0f);
    }
}

TEST(PolyBlepOsc, PulseMeanFollowsWidth) {
    for (float width : {0.1f, 0.25f, 0.5f, 0.8f}) {
        SCOPED_TRACE(width);
        PolyBlepOsc osc = makeOsc(Shape::Pulse, 0.001f, width);
        double sum = 0.0;
        const int n = 10000;  // ten cycles
        for (int i = 0; i < n; ++i) sum += osc.process();
        // The wave is 1 for the width and -1 for the rest, so a width of 0.25 averages 0.25 - 0.75
        // = -0.5.
        EXPECT_NEAR(sum / n, 2.0 * width - 1.0, 2e-3);
    }
}

TEST(PolyBlepOsc, TriangleSwingsBetweenMinusOneAndOne) {
    // Codes outside the enumeration play the triangle too.
    for (Shape shape : {Shape::Triangle, static_cast<Shape>(7)}) {
        SCOPED_TRACE(static_cast<int>(shape));
        PolyBlepOsc osc = makeOsc(shape, 0.001f);
        // A cycle is 1000 samples, so each loop of 500 covers half of it. Starting at -1 puts the
        // state on the wave at phase 0, leaving no start offset to die away.
        osc.triState = -1.0f;
        float out = 0.0f;
        for (int i = 0; i < 500; ++i) out = osc.process();
        EXPECT_NEAR(out, 1.0f, 0.02f);
        for (int i = 0; i < 500; ++i) out = osc.process();
        EXPECT_NEAR(out, -1.0f, 0.02f);
    }
}

TEST(PolyBlepOsc, TriangleForgetsAStartValueOffTheWave) {
    PolyBlepOsc a = makeOsc(Shape::Triangle, 0.01f);
    PolyBlepOsc b = a;
    a.triState = -1.0f;
    b.triState = 0.5f;
    float da = 0.0f, db = 0.0f;
    // The states start 1.5 apart and get the same input. For the gap to fall below 1e-4 in 30
    // cycles, the state has to leak a little at each sample.
    for (int i = 0; i < 3000; ++i) {
        da = a.process();
        db = b.process();
    }
    EXPECT_NEAR(da, db, 1e-4f);
}

namespace {

PolyBlepOsc randomOsc(uint32_t& seed, int i) {
    auto next = [&seed] {
        // The multiply and add wrap modulo 2^32. The upper 24 bits fit a float exactly, so the
        // result lies in 0..1 with 1 excluded.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    PolyBlepOsc o;
    o.shape = static_cast<Shape>(i % 5);  // 4 plays the triangle
    o.setSampleRate(48000.0f);
    // Now and then no step (no edges) or the largest step.
    const float pick = next();
    // 30000 Hz at 48 kHz would be 0.625, so it lands on the 0.49 limit. The last branch gives 20
    // to 8020 Hz and is the only one that draws another number.
    o.setFrequency(pick < 0.1f ? 0.0f : pick < 0.2f ? 30000.0f : 20.0f + 8000.0f * next());
    o.phase = next() < 0.999f ? next() : 0.0f;
    o.width = 0.05f + 0.9f * next();
    o.triState = 2.0f * next() - 1.0f;
    return o;
}

}  // namespace

TEST(PolyBlepOsc, RenderGivesTheSamplesAndStateOfProcess) {
    uint32_t seed = 7;
    for (int i = 0; i < 400; ++i) {
        PolyBlepOsc a = randomOsc(seed, i);
        PolyBlepOsc b = a;
        const int n = 1 + i % 70;
        std::vector<float> block(static_cast<size_t>(n));
        b.render(block.data(), n);
        for (int s = 0; s < n; ++s) ASSERT_TRUE(sameBits(a.process(), block[static_cast<size_t>(s)])) << i << " " << s;
        EXPECT_TRUE(sameBits(a.phase, b.phase));
        EXPECT_TRUE(sameBits(a.triState, b.triState));
    }
}

TEST(PolyBlepOsc, OscillatorsRenderedSideBySideMatchProcess) {
    uint32_t seed = 11;
    for (int count = 1; count <= 37; ++count) {
        std::vector<PolyBlepOsc> a, b;
        for (int c = 0; c < count; ++c) a.push_back(randomOsc(seed, c + count));
        b = a;
        // Lengths vary with the count: 1 gives 8 samples, 9 gives 64 and 10 gives 7.
        const int n = 1 + (count * 7) % 64;
        std::vector<std::vector<float>> bufs(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(n)));
        std::vector<PolyBlepOsc*> oscs;
        std::vector<float*> outs;
        for (int c = 0; c < count; ++c) {
            oscs.push_back(&b[static_cast<size_t>(c)]);
            outs.push_back(bufs[static_cast<size_t>(c)].data());
        }
        PolyBlepOsc::render(oscs.data(), outs.data(), count, n);
        for (int c = 0; c < count; ++c) {
            PolyBlepOsc& o = a[static_cast<size_t>(c)];
            for (int s = 0; s < n; ++s)
                ASSERT_TRUE(sameBits(o.process(), bufs[static_cast<size_t>(c)][static_cast<size_t>(s)])) << count << " " << c;
            EXPECT_TRUE(sameBits(o.phase, b[static_cast<size_t>(c)].phase));
        }
    }
}

TEST(PolyBlepOsc, PhasesThenShapedInRunsMatchProcessWithAWidthChange) {
    PolyBlepOsc a = makeOsc(Shape::Pulse, 0.043f, 0.3f);
    PolyBlepOsc b = a;
    float buf[64];
    PolyBlepOsc* osc = &b;
    float* out = buf;
    // First buf receives 64 phases, then shapePhases turns them into samples in place. Phases do
    // not depend on the width, so the width may change between two shaped runs, here after 21
    // samples.
    PolyBlepOsc::phases(&osc, &out, 1, 64);
    b.shapePhases(buf, 21);
    b.width = 0.7f;
    b.shapePhases(buf + 21, 43);
    for (int s = 0; s < 64; ++s) {
        // The reference must switch before it computes sample 21, the first sample of the second
        // run.
        if (s == 21) a.width = 0.7f;
        ASSERT_TRUE(sameBits(a.process(), buf[s])) << s;
    }
}
