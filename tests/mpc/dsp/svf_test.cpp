/*
 * Tests the state variable filter by its coefficients g and k, its measured gain for sines, and
 * the relations between its modes. process takes one sample and updates the two memories ic1eq and
 * ic2eq, which carry the whole signal history. The helper run takes its filter by value, so the
 * caller's filter keeps its memories and several runs can start from the same state. The last
 * tests hold the block form and SVFLanes to the exact results of single steps.
 */
#include "mpc/dsp/svf.h"

#include "mpc/dsp/dsp_helpers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/same_bits.h"

using mpc::dsp::SVF;
using Mode = SVF::Mode;

namespace {

constexpr float kRate = 44100.0f;

SVF makeFilter(float cutoff, float resonance, float drive = 1.0f) {
    SVF f;
    f.setSampleRate(kRate);
    f.setup(cutoff, resonance);
    f.drive = drive;
    return f;
}

std::vector<float> noise(int n) {
    std::vector<float> v(n);
    uint32_t s = 12345;
    for (float& x : v) x = mpc::dsp::xorshift32::bipolar(s);
    return v;
}

std::vector<float> run(SVF f, const std::vector<float>& in, Mode mode) {
    std::vector<float> out;
    for (float x : in) out.push_back(f.process(x, mode));
    return out;
}

// Steady-state amplitude of a sine through the filter, from the RMS of the last 0.1 s.
float sineGain(SVF f, Mode mode, float hz) {
    // The first 0.3 s (13230 samples) let the start-up ringing die away. The 4410 measured samples
    // hold a whole number of half cycles at each tested frequency, 12.5 cycles at 125 Hz for
    // example, so the mean square is not skewed by a partial one.
    const int settle = static_cast<int>(0.3f * kRate), measure = static_cast<int>(0.1f * kRate);
    double sumSq = 0.0;
    for (int i = 0; i < settle + measure; ++i) {
        const float y = f.process(std::sin(2.0 * M_PI * hz * i / kRate), mode);
        if (i >= settle) sumSq += static_cast<double>(y) * y;
    }
    // A sine of amplitude A has a mean square of A * A / 2, hence the factor 2.
    return static_cast<float>(std::sqrt(2.0 * sumSq / measure));
}

}  // namespace

TEST(SVF, SetupClampsCutoffAndResonance) {
    struct Case {
        float cutoff, resonance, usedCutoff, k;
    };
    // k is 2 - 1.98 * resonance after clamping the resonance to 0..1: 0.5 gives 1.01 and 0.95
    // gives 0.119. It stays at 0.02 or more, so some damping is left at full resonance. The cutoff
    // is held between 5 Hz and 0.49 of the sample rate.
    const Case cases[] = {
        {2.0f, 0.0f, 5.0f, 2.0f},         {30000.0f, 0.5f, 0.49f * kRate, 1.01f},
        {1000.0f, -1.0f, 1000.0f, 2.0f},  {1000.0f, 0.95f, 1000.0f, 0.119f},
        {1000.0f, 1.0f, 1000.0f, 0.02f},  {1000.0f, 3.0f, 1000.0f, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cutoff << " Hz, resonance " << c.resonance);
        const SVF f = makeFilter(c.cutoff, c.resonance);
        EXPECT_FLOAT_EQ(f.g, std::tan(c.usedCutoff * 3.1415927f / kRate));
        EXPECT_NEAR(f.k, c.k, 1e-6f);
    }
    SVF f;
    EXPECT_FLOAT_EQ(f.maxCutoff, 21609.0f);
    // The upper limit follows the rate: 0.49 * 48000 = 23520.
    f.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(f.maxCutoff, 23520.0f);
}

TEST(SVF, ResponseAroundTheCutoff) {
    struct Case {
        float resonance;
        Mode mode;
        float hz, lo, hi;
    };
    // This is 0.119, so the gain at the cutoff is about 8.4, and about 16.8 for the peak mode.
    const float k95 = 2.0f - 1.98f * 0.95f;
    // Resonance 0 gives k = 2, so 1/k is 0.5 and the bounds leave 1 percent either way. Three
    // octaves above the cutoff the low pass falls to about 1 / (1 + 64) = 0.015, within the 0.02
    // allowed. Mode 7 is no enumerator and has to meet the low pass bound.
    const Case cases[] = {
        // At the cutoff: low, band and high pass give 1/k, the notch nothing, the peak 2/k.
        {0.0f, Mode::LowPass, 1000.0f, 0.495f, 0.505f},
        {0.0f, Mode::BandPass, 1000.0f, 0.495f, 0.505f},
        {0.0f, Mode::HighPass, 1000.0f, 0.495f, 0.505f},
        {0.0f, Mode::Notch, 1000.0f, 0.0f, 0.001f},
        {0.0f, Mode::Peak, 1000.0f, 0.99f, 1.01f},
        {0.95f, Mode::LowPass, 1000.0f, 0.99f / k95, 1.01f / k95},
        {0.95f, Mode::BandPass, 1000.0f, 0.99f / k95, 1.01f / k95},
        {0.95f, Mode::Peak, 1000.0f, 1.98f / k95, 2.02f / k95},
        // Far from it.
        {0.0f, Mode::LowPass, 125.0f, 0.95f, 1.0f},
        {0.0f, Mode::LowPass, 8000.0f, 0.0f, 0.02f},
        {0.0f, Mode::HighPass, 125.0f, 0.0f, 0.02f},
        {0.0f, Mode::HighPass, 8000.0f, 0.95f, 1.0f},
        {0.0f, Mode::Notch, 8000.0f, 0.95f, 1.0f},
        {0.0f, static_cast<Mode>(7), 8000.0f, 0.0f, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " at " << c.hz
                                        << " Hz, resonance " << c.resonance);
        const float gain = sineGain(makeFilter(1000.0f, c.resonance), c.mode, c.hz);
        EXPECT_GE(gain, c.lo);
        EXPECT_LE(gain, c.hi);
    }
}

TEST(SVF, ModesAreViewsOfOneState) {
    const std::vector<float> in = noise(2000);
    const SVF f = makeFilter(2500.0f, 0.7f);
    const auto low = run(f, in, Mode::LowPass);
    const auto band = run(f, in, Mode::BandPass);
    const auto high = run(f, in, Mode::HighPass);
    const auto notch = run(f, in, Mode::Notch);
    const auto peak = run(f, in, Mode::Peak);
    const auto other = run(f, in, static_cast<Mode>(7));
    for (size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        // The input splits into low + k * band + high. The notch is therefore low + high, and the
        // peak is low - high, written here without the high output. The runs round differently,
        // hence the tolerance, while an unknown mode must equal the low pass exactly.
        EXPECT_NEAR(high[i], in[i] - f.k * band[i] - low[i], 1e-5f);
        EXPECT_NEAR(notch[i], in[i] - f.k * band[i], 1e-5f);
        EXPECT_NEAR(peak[i], 2.0f * low[i] - in[i] + f.k * band[i], 1e-5f);
        ASSERT_EQ(other[i], low[i]);
    }
}

TEST(SVF, DriveShapesTheInput) {
    const std::vector<float> in = noise(500);
    const SVF plain = makeFilter(3000.0f, 0.3f);
    const auto reference = run(plain, in, Mode::BandPass);

    // 1 or less leaves the input alone.
    EXPECT_EQ(run(makeFilter(3000.0f, 0.3f, 0.5f), in, Mode::BandPass), reference);

    // Above the clip point the divisor is 1.
    std::vector<float> shaped10, shaped2;
    for (float x : in) {
        shaped10.push_back(mpc::dsp::fastTanh(10.0f * x));
        // The drive is divided by the shaper's value at full scale, so an input of 1 maps back to
        // 1. For drive 10 that value is already 1, which is why the line above has no division.
        shaped2.push_back(mpc::dsp::fastTanh(2.0f * x) / mpc::dsp::fastTanh(2.0f));
    }
    EXPECT_EQ(run(makeFilter(3000.0f, 0.3f, 10.0f), in, Mode::HighPass), run(plain, shaped10, Mode::HighPass));
    EXPECT_EQ(run(makeFilter(3000.0f, 0.3f, 2.0f), in, Mode::Notch), run(plain, shaped2, Mode::Notch));

    // A full-scale input stays full scale.
    SVF driven = makeFilter(3000.0f, 0.0f, 3.0f);
    float y = 0.0f;
    // A constant input of 1 settles to the low pass gain at 0 Hz, which is 1; 4410 samples are 0.1
    // s.
    for (int i = 0; i < 4410; ++i) y = driven.process(1.0f, Mode::LowPass);
    EXPECT_NEAR(y, 1.0f, 1e-4f);
}

TEST(SVF, ResetClearsTheMemories) {
    const std::vector<float> in = noise(300);
    SVF f = makeFilter(800.0f, 0.9f);
    const auto fresh = run(f, in, Mode::LowPass);
    // run() worked on a copy, so f has to be driven directly to fill its memories before the
    // reset.
    for (float x : in) f.process(x, Mode::LowPass);
    EXPECT_NE(f.ic1eq, 0.0f);
    f.reset();
    EXPECT_EQ(run(f, in, Mode::LowPass), fresh);
}

namespace {

std::vector<float> noise(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    for (float& x : v) x = mpc::dsp::xorshift32::bipolar(seed);
    return v;
}

}  // namespace

TEST(SVF, BlockGivesTheSamplesAndMemoriesOfProcess) {
    const Mode modes[] = {Mode::LowPass, Mode::BandPass, Mode::HighPass, Mode::Notch, Mode::Peak, Mode(9)};
    for (const Mode mode : modes) {
        for (const float drive : {1.0f, 3.0f}) {
            SVF a = makeFilter(900.0f, 0.8f, drive);
            // Nonzero memories show that the block form starts from the filter's state and not
            // from silence.
            a.ic1eq = 0.3f;
            a.ic2eq = -0.2f;
            SVF b = a;
            // 67 is not a multiple of 4, so a block loop working in groups would also have to
            // handle a remainder.
            const std::vector<float> in = noise(67, 5);
            std::vector<float> out(in.size());
            b.process(in.data(), out.data(), static_cast<int>(in.size()), mode);
            for (size_t i = 0; i < in.size(); ++i) ASSERT_TRUE(sameBits(a.process(in[i], mode), out[i])) << i;
            EXPECT_TRUE(sameBits(a.ic1eq, b.ic1eq));
            EXPECT_TRUE(sameBits(a.ic2eq, b.ic2eq));
        }
    }
}

TEST(SVFLanes, FiltersSideBySideMatchProcessWithTheirChanges) {
    for (int lanes = 1; lanes <= mpc::dsp::SVFLanes::kLanes; ++lanes) {
        for (const int n : {1, 3, 16, 37, 64}) {
            std::vector<SVF> a, b;
            std::vector<std::vector<float>> in, out;
            mpc::dsp::SVFLanes run;
            for (int l = 0; l < lanes; ++l) {
                a.push_back(makeFilter(200.0f + 500.0f * static_cast<float>(l), 0.1f * static_cast<float>(l)));
                a.back().ic1eq = 0.01f * static_cast<float>(l);
                in.push_back(noise(static_cast<size_t>(n), static_cast<uint32_t>(l + 1)));
                out.emplace_back(static_cast<size_t>(n));
            }
            b = a;
            // Lane l changes its coefficients at samples l, l + 16, ... (one at 0 twice).
            auto cutoffAt = [](int l, int s) { return 300.0f + 97.0f * static_cast<float>(l + s); };
            // add() comes before any setup() on the filter: samples before the lane's first change
            // must still use the coefficients it had then. change() has to record the coefficients
            // at once, because the next setup() overwrites them long before run() renders. With n
            // = 37, lane 3 changes at 3, 19 and 35; with n = 1 only lane 0 changes.
            for (int l = 0; l < lanes; ++l) {
                const int lane = run.add(b[size_t(l)], in[size_t(l)].data(), out[size_t(l)].data());
                if (l == 0) {
                    // The second change at sample 0 has to replace this one, so the 5000 Hz
                    // setting must never be heard. The reference below leaves it out.
                    b[size_t(l)].setup(5000.0f, 0.0f);
                    run.change(lane, 0);
                }
                for (int s = l; s < n; s += 16) {
                    b[size_t(l)].setup(cutoffAt(l, s), 0.5f);
                    run.change(lane, s);
                }
            }
            run.run(n);
            for (int l = 0; l < lanes; ++l) {
                SVF& f = a[size_t(l)];
                for (int s = 0; s < n; ++s) {
                    // A change at sample s already applies to sample s, so setup comes before
                    // process.
                    if (s >= l && (s - l) % 16 == 0) f.setup(cutoffAt(l, s), 0.5f);
                    ASSERT_TRUE(sameBits(f.process(in[size_t(l)][size_t(s)], Mode::LowPass), out[size_t(l)][size_t(s)]))
                        << lanes << " " << n << " " << l << " " << s;
                }
                // run() also has to write the memories back to each filter, or the next block
                // would start from stale state.
                EXPECT_TRUE(sameBits(f.ic1eq, b[size_t(l)].ic1eq));
                EXPECT_TRUE(sameBits(f.ic2eq, b[size_t(l)].ic2eq));
            }
        }
    }
}
