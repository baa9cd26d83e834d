#include "opengine/macro_fx.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using opengine::kMacroVoicing;
using opengine::MacroFx;

namespace {

constexpr double kRate = 48000.0;

enum Engine { kFm = 0, kPluck, kSub, kSampler, kDust, kVoid, kPulse, kOrbit };

std::vector<float> sine(int n, float hz, float amp = 0.5f) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = amp * std::sin(6.2831853f * hz * i / static_cast<float>(kRate));
    return v;
}

// A processor on the given row with the amounts in force from the start (no fade).
struct Macros {
    MacroFx fx;
    Macros(int engine, float texture, float space, float motion, float focus) {
        set(engine, texture, space, motion, focus);
        fx.prepare(kRate);
    }
    // As the owner does once per block: amounts, row, smoother targets.
    void set(int engine, float texture, float space, float motion, float focus) {
        fx.amounts[MacroFx::kTexture] = texture;
        fx.amounts[MacroFx::kSpace] = space;
        fx.amounts[MacroFx::kMotion] = motion;
        fx.amounts[MacroFx::kFocus] = focus;
        fx.engine = engine;
        fx.voicing = &kMacroVoicing[engine];
        fx.setTargets();
    }
    void run(std::vector<float>& l, std::vector<float>* r, int block = 64) {
        for (int pos = 0; pos < static_cast<int>(l.size()); pos += block) {
            const int n = std::min(block, static_cast<int>(l.size()) - pos);
            fx.process(l.data() + pos, r ? r->data() + pos : nullptr, n);
        }
    }
};

float peak(const std::vector<float>& v, int from, int to) {
    float p = 0.0f;
    for (int i = from; i < to; ++i) p = std::max(p, std::fabs(v[i]));
    return p;
}

bool allZero(const std::vector<float>& v) {
    for (float x : v)
        if (x != 0.0f) return false;
    return true;
}

}  // namespace

TEST(MacroVoicing, TableRowsAsGiven) {
    EXPECT_EQ(kMacroVoicing[kFm].focusOctaves, 5.6f);
    EXPECT_EQ(kMacroVoicing[kPluck].texBias, 0.3f);
    EXPECT_EQ(kMacroVoicing[kSub].motionDepth, 1.3f);
    EXPECT_EQ(kMacroVoicing[kSampler].motionVibrato, 2.0f);
    EXPECT_EQ(kMacroVoicing[kDust].spaceDamp, 0.75f);
    EXPECT_EQ(kMacroVoicing[kVoid].spaceFbHi, 0.97f);
    EXPECT_EQ(kMacroVoicing[kPulse].focusReso, 0.55f);
    EXPECT_EQ(kMacroVoicing[kOrbit].motionDelay, 1.1f);
    for (int row = 0; row < 8; ++row) {
        const bool crushes = row == kSampler || row == kDust;
        EXPECT_EQ(kMacroVoicing[row].texCrush > 0.0f, crushes) << row;
    }
}

TEST(MacroFx, BeforePrepareDoesNothing) {
    MacroFx fx;
    fx.amounts[MacroFx::kMotion] = 1.0f;
    fx.setTargets();
    std::vector<float> l = noise(64, 2024), r = noise(64, 3);
    const std::vector<float> l0 = l, r0 = r;
    fx.process(l.data(), r.data(), 64);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

// All amounts 0: untouched. After activity the processor fades back to
// bypass, clears its lines once and is transparent again.
TEST(MacroFx, RestingMacrosAreBitIdentical) {
    Macros m(kFm, 0.0f, 0.0f, 0.0f, 0.0f);
    const std::vector<float> inL = noise(4096, 2024), inR = noise(4096, 8);
    std::vector<float> l = inL, r = inR;
    m.run(l, &r);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);

    m.set(kFm, 0.5f, 0.5f, 0.5f, 0.5f);
    m.run(l, &r);
    EXPECT_FALSE(m.fx.bypassCleared);
    EXPECT_FALSE(allZero(m.fx.motionLineL.data));
    m.set(kFm, 0.0f, 0.0f, 0.0f, 0.0f);
    std::vector<float> tail(48000 / 2);
    m.run(tail, &tail);
    EXPECT_TRUE(m.fx.bypassCleared);
    EXPECT_TRUE(allZero(m.fx.motionLineL.data));
    EXPECT_TRUE(allZero(m.fx.motionLineR.data));
    EXPECT_EQ(m.fx.focusL.ic1eq, 0.0f);
    l = inL, r = inR;
    m.run(l, &r);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
    // Later idle blocks do no work: the lines are not cleared again.
    m.fx.motionLineL.data[5] = 1.0f;
    m.run(l, &r);
    EXPECT_EQ(m.fx.motionLineL.data[5], 1.0f);
}

// Sampler row at Texture 1: fully wet, held for 8 samples, quantised to 2^-5.
// The FM row never crushes at any amount.
TEST(MacroFx, TextureCrushesOnlyOnCrushingRows) {
    Macros m(kSampler, 1.0f, 0.0f, 0.0f, 0.0f);
    std::vector<float> l = sine(4096, 93.0f), r = sine(4096, 71.0f);
    m.run(l, &r);
    EXPECT_EQ(m.fx.holdLength, 8);
    EXPECT_FLOAT_EQ(m.fx.crushStep, 1.0f / 32.0f);
    for (const auto* ch : {&l, &r}) {
        for (int i = 0; i < 4096; ++i) {
            const float q = (*ch)[i] * 32.0f;
            ASSERT_NEAR(q, std::round(q), 1e-4f) << i;
            if (i % 8 != 0) {
                ASSERT_NEAR((*ch)[i], (*ch)[i - 1], 1e-6f) << i;
            }
        }
    }

    for (float amount : {0.1f, 0.5f, 1.0f}) {
        SCOPED_TRACE(amount);
        Macros fm(kFm, amount, 0.0f, 0.0f, 0.0f);
        std::vector<float> ramp(512);
        for (int i = 0; i < 512; ++i) ramp[i] = -0.5f + static_cast<float>(i) / 512.0f;
        fm.run(ramp, nullptr);
        EXPECT_EQ(fm.fx.crushAmount, 0.0f);
        for (int i = 1; i < 512; ++i) ASSERT_GT(ramp[i], ramp[i - 1]) << i;  // smooth, rising
    }
}

// Focus 1 on the FM row: cutoff 20000 x 2^-5.6, about 412.3 Hz, where the
// low-pass gain is 1 / k with k = 2 - 1.98 x 0.35.
TEST(MacroFx, FocusClosesToTheRowCutoff) {
    auto level = [](float hz) {
        Macros m(kFm, 0.0f, 0.0f, 0.0f, 1.0f);
        std::vector<float> l = sine(48000, hz, 1.0f), r = l;
        m.run(l, &r);
        EXPECT_EQ(l, r);
        return peak(l, 24000, 48000);
    };
    EXPECT_NEAR(level(412.3f), 1.0f / (2.0f - 1.98f * 0.35f), 0.005f);
    EXPECT_NEAR(level(50.0f), 1.0f, 0.02f);
    EXPECT_LT(level(5000.0f), 0.01f);
}

// Motion 1 on the FM row: sweep 1.45 Hz, base 9 ms, sweep depth 3.04 ms,
// vibrato 0.06 ms at 5.3 Hz; the sweep moves the sides in opposite directions.
TEST(MacroFx, MotionSweepsTheSidesApart) {
    Macros m(kFm, 0.0f, 0.0f, 1.0f, 0.0f);
    std::vector<float> l(2048, 0.0f), r(2048, 0.0f);
    l[0] = r[0] = 1.0f;
    m.run(l, &r);
    const float ms = static_cast<float>(kRate) * 0.001f;
    EXPECT_NEAR(m.fx.sweep.freq, 1.45f, 1e-5f);
    EXPECT_NEAR(m.fx.vibrato.freq, 5.3f, 1e-5f);
    EXPECT_NEAR(m.fx.motionBase, 9.0f * ms, 1e-2f);
    EXPECT_NEAR(m.fx.sweepDepth, 3.04f * ms, 1e-2f);
    EXPECT_NEAR(m.fx.vibratoDepth, 0.06f * ms, 1e-3f);
    EXPECT_EQ(m.fx.motionWet, 1.0f);
    // Dry at 0.6; the echo near 9 ms, later on the left than on the right as
    // the sweep rises.
    EXPECT_FLOAT_EQ(l[0], 0.6f);
    auto arrival = [](const std::vector<float>& v) {
        for (int i = 1; i < static_cast<int>(v.size()); ++i)
            if (v[i] != 0.0f) return i;
        return -1;
    };
    const int al = arrival(l), ar = arrival(r);
    EXPECT_NEAR(al, 432, 30);
    EXPECT_NEAR(ar, 432, 30);
    EXPECT_GT(al, ar);
}

// Space 1 on the Void row: feedback 0.97, wet 3.12, dry 0.8; the network's
// first echo after 1116 (left) and 1139 (right) samples at 44.1 kHz scale.
TEST(MacroFx, SpaceOnTheVoidRow) {
    MacroFx fx;
    fx.amounts[MacroFx::kSpace] = 1.0f;
    fx.voicing = &kMacroVoicing[kVoid];
    fx.setTargets();
    fx.prepare(44100.0);
    std::vector<float> l(2048, 0.0f), r(2048, 0.0f);
    l[0] = r[0] = 1.0f;
    fx.process(l.data(), r.data(), 2048);
    EXPECT_FLOAT_EQ(fx.spaceFeedback, 0.97f);
    EXPECT_FLOAT_EQ(fx.spaceWet, 3.12f);
    EXPECT_FLOAT_EQ(fx.spaceDry, 0.8f);
    EXPECT_FLOAT_EQ(l[0], 0.8f);
    int firstL = -1, firstR = -1;
    for (int i = 1; i < 2048; ++i) {
        if (firstL < 0 && l[i] != 0.0f) firstL = i;
        if (firstR < 0 && r[i] != 0.0f) firstR = i;
    }
    EXPECT_EQ(firstL, 1116);
    EXPECT_EQ(firstR, 1139);
}

// Without a right channel Texture and Focus give the left channel of the
// stereo result; every macro runs on the left buffer alone.
TEST(MacroFx, SingleChannel) {
    for (int engine : {kSampler, kSub}) {
        Macros stereo(engine, 0.7f, 0.0f, 0.0f, 0.6f), mono(engine, 0.7f, 0.0f, 0.0f, 0.6f);
        std::vector<float> l = noise(2048, 2024), r = l, m = l;
        stereo.run(l, &r);
        mono.run(m, nullptr);
        EXPECT_EQ(m, l) << engine;
    }
    Macros all(kDust, 1.0f, 1.0f, 1.0f, 1.0f);
    std::vector<float> buf = noise(4096, 2024);
    const std::vector<float> in = buf;
    all.run(buf, nullptr);
    EXPECT_NE(buf, in);
}

// Amounts glide in over 30 ms; reset starts at the held amounts with no fade.
TEST(MacroFx, FadeInAndResetWithoutFade) {
    Macros m(kFm, 0.0f, 0.0f, 0.0f, 0.0f);
    m.set(kFm, 0.0f, 0.0f, 0.0f, 1.0f);
    std::vector<float> l(1440), r(1440);  // 30 ms
    m.run(l, &r);
    EXPECT_NEAR(m.fx.focus.value, 1.0f - std::exp(-1.0f), 1e-3f);
    EXPECT_EQ(m.fx.texture.value, 0.0f);
    EXPECT_EQ(m.fx.space.value, 0.0f);

    m.set(kFm, 0.2f, 0.4f, 0.6f, 0.8f);
    m.fx.reset();
    EXPECT_EQ(m.fx.texture.value, 0.2f);
    EXPECT_EQ(m.fx.space.value, 0.4f);
    EXPECT_EQ(m.fx.motion.value, 0.6f);
    EXPECT_EQ(m.fx.focus.value, 0.8f);
}

// An inactive Motion or Space is cleared once its smoother has come to rest,
// while the other macros keep the processor running.
TEST(MacroFx, RestingMacroClearsItsLines) {
    Macros m(kOrbit, 0.0f, 1.0f, 1.0f, 0.3f);
    std::vector<float> l = noise(4800, 2024), r = noise(4800, 1);
    m.run(l, &r);
    m.set(kOrbit, 0.0f, 0.0f, 0.0f, 0.3f);
    std::vector<float> tail(48000);
    m.run(tail, &tail);
    EXPECT_FALSE(m.fx.bypassCleared);
    EXPECT_TRUE(allZero(m.fx.motionLineL.data));
    EXPECT_EQ(m.fx.motionWrite, 0u);
    // Space back on: no old reverb in the network.
    m.set(kOrbit, 0.0f, 1.0f, 0.0f, 0.0f);
    std::vector<float> silence(4800);
    m.run(silence, &silence);
    EXPECT_TRUE(allZero(silence));
}

// The macros work a piece of frames at a time; however the same audio is cut
// into blocks, the output is the same to the bit: every row, stereo and one
// channel, the amounts gliding in, and at a rate where the motion delay is
// shorter than a piece (read frame by frame).
TEST(MacroFx, BlockSizeDoesNotChangeTheOutput) {
    for (double rate : {2000.0, 48000.0}) {
        for (int engine = 0; engine < 8; ++engine) {
            for (bool stereo : {true, false}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, row " << engine << (stereo ? "" : ", one channel"));
                std::vector<float> first;
                for (int block : {1, 64, 37, 200}) {
                    MacroFx fx;
                    fx.engine = engine;
                    fx.voicing = &kMacroVoicing[engine];
                    fx.prepare(rate);
                    for (int k = 0; k < 4; ++k) fx.amounts[k] = 0.3f + 0.15f * static_cast<float>(k);
                    fx.setTargets();
                    std::vector<float> l = noise(6000, 5), r = noise(6000, 6);
                    for (int pos = 0; pos < 6000; pos += block) {
                        const int n = std::min(block, 6000 - pos);
                        fx.process(l.data() + pos, stereo ? r.data() + pos : nullptr, n);
                    }
                    if (stereo) l.insert(l.end(), r.begin(), r.end());
                    if (first.empty()) {
                        first = l;
                        continue;
                    }
                    for (size_t i = 0; i < l.size(); ++i)
                        ASSERT_EQ(l[i], first[i]) << "block " << block << " frame " << i;
                }
            }
        }
    }
}
