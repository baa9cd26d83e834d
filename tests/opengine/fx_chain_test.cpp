#include "opengine/fx_chain.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

using opengine::FxChain;

namespace {

constexpr int kBlock = 64;

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(int n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    int size() const { return static_cast<int>(l.size()); }
};

Stereo stereoNoise(int n, uint32_t seed = 12345) {
    Stereo s;
    s.l = noise(n, seed);
    s.r = noise(n, seed + 1);
    return s;
}

Stereo impulse(int n, float l = 1.0f, float r = 1.0f) {
    Stereo s(n);
    s.l[0] = l;
    s.r[0] = r;
    return s;
}

Stereo constant(int n, float v) {
    Stereo s(n);
    std::fill(s.l.begin(), s.l.end(), v);
    std::fill(s.r.begin(), s.r.end(), v);
    return s;
}

using Processor = void (FxChain::*)(float*, float*, int);

// Runs the processors in the owner's order over the buffer, block by block.
void run(FxChain& fx, Stereo& s, std::initializer_list<Processor> stages, int block = kBlock) {
    for (int pos = 0; pos < s.size(); pos += block) {
        const int n = std::min(block, s.size() - pos);
        for (Processor p : stages) (fx.*p)(s.l.data() + pos, s.r.data() + pos, n);
    }
}

const std::initializer_list<Processor> kEveryBlock = {&FxChain::chorus, &FxChain::delay, &FxChain::reverb};

int firstNonZero(const std::vector<float>& v, int from = 0) {
    for (int i = from; i < static_cast<int>(v.size()); ++i)
        if (v[i] != 0.0f) return i;
    return -1;
}

float peak(const std::vector<float>& v, int from, int to) {
    float p = 0.0f;
    for (int i = from; i < to; ++i) p = std::max(p, std::fabs(v[i]));
    return p;
}

}  // namespace

TEST(FxChain, NewRackHoldsDefaultsAndProcessesNothingBeforePrepare) {
    FxChain fx;
    EXPECT_FALSE(fx.settings.reverbOn);
    EXPECT_EQ(fx.settings.filterCutoffHz, 1200.0f);
    EXPECT_EQ(fx.settings.delayTimeMs, 375.0f);
    EXPECT_EQ(fx.settings.sampleRate, 44100.0f);
    FxSettings& s = fx.settings;
    s.filterOn = s.gateOn = s.compOn = s.chorusOn = s.delayOn = s.reverbOn = true;
    s.compMakeupDb = 12.0f;
    const Stereo in = stereoNoise(256);
    Stereo out = in;
    run(fx, out, {&FxChain::filter, &FxChain::gate, &FxChain::comp, &FxChain::chorus, &FxChain::delay,
                  &FxChain::reverb});
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
}

TEST(FxChain, AllOffIsBitIdenticalAndClearsOnceAfterTheFade) {
    FxChain fx;
    fx.prepare(44100.0);
    const Stereo in = stereoNoise(4096);
    Stereo out = in;
    run(fx, out, kEveryBlock);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);

    // On, then off again: once the fades end the rack is transparent again.
    fx.settings.chorusOn = fx.settings.delayOn = fx.settings.reverbOn = true;
    Stereo wet = stereoNoise(4096, 7);
    run(fx, wet, kEveryBlock);
    EXPECT_FALSE(fx.chorusCleared || fx.delayCleared || fx.reverbCleared);
    fx.settings.chorusOn = fx.settings.delayOn = fx.settings.reverbOn = false;
    Stereo tail(44100 / 2);
    run(fx, tail, kEveryBlock);
    EXPECT_TRUE(fx.chorusCleared && fx.delayCleared && fx.reverbCleared);
    out = in;
    run(fx, out, kEveryBlock);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
    // Cleared once: later blocks leave the lines alone.
    fx.chorusLineL.data[5] = fx.delayLineR.data[5] = fx.preDelayLine.data[5] = 1.0f;
    run(fx, out, kEveryBlock);
    EXPECT_EQ(fx.chorusLineL.data[5] + fx.delayLineR.data[5] + fx.preDelayLine.data[5], 3.0f);
}

// Switching off keeps the wet part for a 30 ms fade; below 0.0001 (about
// 0.28 s) the lines are cleared, and switching on again starts from silence.
TEST(FxChain, SwitchOffFadesThenClearsTheLines) {
    struct Case {
        const char* name;
        bool FxSettings::*on;
        Processor process;
        bool FxChain::*cleared;
    };
    const Case cases[] = {
        {"chorus", &FxSettings::chorusOn, &FxChain::chorus, &FxChain::chorusCleared},
        {"delay", &FxSettings::delayOn, &FxChain::delay, &FxChain::delayCleared},
        {"reverb", &FxSettings::reverbOn, &FxChain::reverb, &FxChain::reverbCleared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FxChain fx;
        fx.prepare(44100.0);
        fx.settings.chorusMix = fx.settings.delayMix = fx.settings.reverbMix = 1.0f;
        fx.settings.delayTimeMs = 20.0f;
        fx.settings.delayFeedback = 0.9f;
        fx.settings.reverbSize = 1.0f;
        fx.settings.*c.on = true;
        Stereo loud = stereoNoise(16384);
        run(fx, loud, {c.process});
        EXPECT_FALSE(fx.*c.cleared);

        // Switched off: silent input still carries the fading wet signal.
        fx.settings.*c.on = false;
        // The fade passes below 0.0001 after 12186 samples; the next call clears.
        Stereo tail(12224);
        run(fx, tail, {c.process});
        EXPECT_GT(peak(tail.l, 0, 441) + peak(tail.r, 0, 441), 1e-3f);
        EXPECT_FALSE(fx.*c.cleared);
        Stereo more(1);
        run(fx, more, {c.process});
        EXPECT_TRUE(fx.*c.cleared);

        // Back on with silence: nothing left in the lines.
        fx.settings.*c.on = true;
        Stereo silence(8192);
        run(fx, silence, {c.process});
        EXPECT_EQ(peak(silence.l, 0, 8192) + peak(silence.r, 0, 8192), 0.0f);
    }
}

// A block of 0 frames changes no sample but still clears a faded section and
// snaps the delay's length.
TEST(FxChain, ZeroFrameBlock) {
    FxChain fx;
    fx.prepare(48000.0);
    fx.settings.delayOn = true;
    fx.settings.delayTimeMs = 250.0f;
    float l = 0.25f, r = -0.5f;
    fx.delay(&l, &r, 0);
    EXPECT_FALSE(fx.delayCleared);
    EXPECT_FLOAT_EQ(fx.delayLength, 12000.0f);

    fx.settings.chorusOn = true;
    Stereo s = stereoNoise(128);
    fx.chorus(s.l.data(), s.r.data(), 128);
    EXPECT_FALSE(fx.chorusCleared);
    fx.settings.chorusOn = false;
    fx.chorusFade.value = 0.00005f;  // fade just below the floor
    fx.chorus(&l, &r, 0);
    EXPECT_TRUE(fx.chorusCleared);
    for (float v : fx.chorusLineL.data) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(fx.chorusWrite, 0u);

    for (Processor p : {&FxChain::filter, &FxChain::gate, &FxChain::comp, &FxChain::chorus, &FxChain::delay,
                        &FxChain::reverb}) {
        (fx.*p)(&l, &r, 0);
        (fx.*p)(&l, &r, -5);
    }
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, -0.5f);
}

// First wet samples of an impulse: comb 1116 (left) and 1139 (right) plus the
// pre-delay, which is one sample at 0 ms and at most the line's mask.
TEST(FxChain, ReverbImpulseArrivesAtTheCombLengths) {
    struct Case {
        double rate;
        float preDelayMs;
        int left, right;
    };
    const Case cases[] = {
        {44100.0, 0.0f, 1117, 1140},
        {44100.0, 1000.0f, 8191 + 1116, 8191 + 1139},  // line of 8192
        {88200.0, 0.0f, 2233, 2279},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.preDelayMs << " ms");
        FxChain fx;
        fx.prepare(c.rate);
        fx.settings.reverbOn = true;
        fx.settings.reverbMix = 1.0f;
        fx.settings.reverbPreDelayMs = c.preDelayMs;
        Stereo s = impulse(12000);
        run(fx, s, {&FxChain::reverb});
        EXPECT_EQ(firstNonZero(s.l, 1), c.left);
        EXPECT_EQ(firstNonZero(s.r, 1), c.right);
    }

    // Lengths are rounded in single precision: at 22.05 kHz the combs of 1557
    // and 1617 give 778 and 808 samples (not 779 and 809).
    FxChain fx;
    fx.prepare(22050.0);
    fx.settings.reverbOn = true;
    fx.settings.reverbMix = 1.0f;
    fx.settings.reverbPreDelayMs = 0.0f;
    Stereo s = impulse(1000);
    run(fx, s, {&FxChain::reverb});
    EXPECT_NE(s.l[1 + 778], 0.0f);
    EXPECT_NE(s.l[1 + 808], 0.0f);
    EXPECT_EQ(s.l[1 + 809], 0.0f);
}

TEST(FxChain, DelayFirstRepeatAndPingPong) {
    FxChain fx;
    fx.prepare(44100.0);
    FxSettings& st = fx.settings;
    st.delayOn = true;
    st.delayTimeMs = 100.0f;  // 4410 samples
    st.delayFeedback = 0.8f;
    st.delayTone = 1.0f;
    st.delayMix = 1.0f;
    // Let the fade-in settle on silence first.
    auto warm = [&] {
        Stereo silence(44100);
        run(fx, silence, {&FxChain::delay});
    };

    // Spread 1: the first repeat is the mono sum on the left only; the
    // following ones alternate right, left, right.
    st.delaySpread = 1.0f;
    warm();
    Stereo s = impulse(4 * 4410 + 200, 1.0f, 0.0f);
    run(fx, s, {&FxChain::delay});
    EXPECT_EQ(s.l[0], 1.0f);  // dry at full level
    EXPECT_EQ(firstNonZero(s.l, 1), 4410);
    EXPECT_NEAR(s.l[4410], 0.5f, 1e-4f);  // the fade rests a hair below 1
    EXPECT_EQ(peak(s.r, 0, 8800), 0.0f);
    const int w = 100;
    EXPECT_GT(peak(s.r, 8820 - 2, 8820 + w), 0.1f);
    EXPECT_EQ(peak(s.l, 8820 - 2, 8820 + w), 0.0f);
    EXPECT_GT(peak(s.l, 13230 - 2, 13230 + w), 0.05f);
    EXPECT_LT(peak(s.r, 13230 - 2, 13230 + w), 1e-6f);
    EXPECT_GT(peak(s.r, 17640 - 2, 17640 + w), 0.02f);

    // Spread 0: each side repeats itself; only the later repeats are filtered.
    fx.reset();
    st.delaySpread = 0.0f;
    st.delayTone = 0.0f;
    warm();
    s = impulse(2 * 4410 + 200, 1.0f, 0.0f);
    run(fx, s, {&FxChain::delay});
    EXPECT_EQ(firstNonZero(s.l, 1), 4410);
    EXPECT_NEAR(s.l[4410], 1.0f, 1e-4f);
    EXPECT_EQ(peak(s.r, 0, s.size()), 0.0f);
    EXPECT_GT(peak(s.l, 8820, 8820 + w), 0.0f);
    EXPECT_LT(peak(s.l, 8820, 8820 + w), 0.1f);  // 500 Hz tone smears the click
}

TEST(FxChain, DelayTimeChangeGlides) {
    FxChain fx;
    fx.prepare(44100.0);
    fx.settings.delayOn = true;
    fx.settings.delayTimeMs = 100.0f;
    Stereo s(64);
    run(fx, s, {&FxChain::delay});
    EXPECT_FLOAT_EQ(fx.delayLength, 4410.0f);
    fx.settings.delayTimeMs = 200.0f;
    float l = 0.0f, r = 0.0f;
    fx.delay(&l, &r, 1);
    EXPECT_NEAR(fx.delayLength, 4410.0f + 4410.0f * 0.0005f, 1e-3f);
}

TEST(FxChain, GateRangeZeroLeavesTheSignalAndHoldZeroClosesAtOnce) {
    FxChain fx;
    fx.prepare(44100.0);
    fx.settings.gateRangeDb = 0.0f;
    fx.settings.gateThresholdDb = -6.0f;
    Stereo in = stereoNoise(4096);
    for (int i = 2048; i < 4096; ++i) in.l[i] *= 0.001f, in.r[i] *= 0.001f;
    Stereo out = in;
    run(fx, out, {&FxChain::gate});
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);

    // Hold 0: a loud burst, then quiet; the gate closes toward -80 dB as soon
    // as the envelope (20 ms release) has fallen below the threshold.
    fx.gateRunning = false;
    fx.settings.gateRangeDb = -80.0f;
    fx.settings.gateHoldMs = 0.0f;
    fx.settings.gateReleaseMs = 5.0f;
    fx.settings.gateThresholdDb = -20.0f;
    Stereo burst = constant(44100 / 2, 0.01f);
    for (int i = 0; i < 441; ++i) burst.l[i] = burst.r[i] = 1.0f;
    run(fx, burst, {&FxChain::gate});
    EXPECT_FLOAT_EQ(burst.l[400], 1.0f);
    // envelope 1 -> 0.1 takes 20 ms x ln 10 = 2031 samples after the burst
    EXPECT_GT(burst.l[441 + 2000], 0.0099f);
    EXPECT_LT(burst.l[441 + 2031 + 2205], 0.01f * 0.01f);
}

// Soft knee of 6 dB around the threshold; ratio 1 applies only the makeup,
// scaled by the mix; mix 0 is transparent.
TEST(FxChain, CompressorGainCurve) {
    struct Case {
        float ratio, overDb, makeupDb, mix, expectedDb;
    };
    const Case cases[] = {
        {4.0f, 6.0f, 0.0f, 1.0f, -4.5f},       // above the knee: over x (1 - 1/ratio)
        {4.0f, 3.0f, 0.0f, 1.0f, -2.25f},      // knee edge meets the line
        {4.0f, 0.0f, 0.0f, 1.0f, -0.5625f},    // middle of the knee: slope x 9 / 12
        {4.0f, -3.0f, 0.0f, 1.0f, 0.0f},       // below the knee
        {1.0f, 20.0f, 6.0f, 1.0f, 6.0f},       // ratio 1: makeup only
        {20.0f, 10.0f, 0.0f, 0.5f, -3.5112f},  // half mix: 1 + (g - 1) / 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " over " << c.overDb << " mix " << c.mix);
        FxChain fx;
        fx.prepare(48000.0);
        fx.settings.compThresholdDb = -20.0f;
        fx.settings.compRatio = c.ratio;
        fx.settings.compMakeupDb = c.makeupDb;
        fx.settings.compMix = c.mix;
        const float level = std::pow(10.0f, (-20.0f + c.overDb) / 20.0f);
        Stereo s = constant(48000, level);
        run(fx, s, {&FxChain::comp});
        EXPECT_NEAR(20.0f * std::log10(s.l.back() / level), c.expectedDb, 0.01f);
        EXPECT_EQ(s.l.back(), s.r.back());
    }

    FxChain fx;
    fx.prepare(48000.0);
    fx.settings.compMix = 0.0f;
    fx.settings.compMakeupDb = 24.0f;
    const Stereo in = stereoNoise(2048);
    Stereo out = in;
    run(fx, out, {&FxChain::comp});
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
}

TEST(FxChain, FilterCutoffLimitsAndResponses) {
    struct Case {
        double rate;
        float cutoff, depth, phase, expectedHz;
    };
    const Case cases[] = {
        {44100.0, 1200.0f, 0.0f, 0.3f, 1200.0f},   // no LFO depth: the set cutoff
        {44100.0, 10.0f, 0.0f, 0.0f, 20.0f},       // below 20 Hz
        {44100.0, 30.0f, 1.0f, 0.74f, 20.0f},      // LFO trough 3 octaves down
        {32000.0, 18000.0f, 0.0f, 0.0f, 14400.0f}, // 0.45 x rate
        {44100.0, 2000.0f, 1.0f, 0.25f - 16.0f * 0.02f / 44100.0f, 16000.0f},  // LFO peak: 3 octaves up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cutoff << " Hz, depth " << c.depth);
        FxChain fx;
        fx.prepare(c.rate);
        fx.settings.filterCutoffHz = c.cutoff;
        fx.settings.filterLfoDepth = c.depth;
        fx.settings.filterLfoRateHz = 0.02f;
        fx.filterLfoPhase = c.phase;
        float l = 0.0f, r = 0.0f;
        fx.filter(&l, &r, 1);
        const float hz = std::atan(fx.filterL.g) * static_cast<float>(c.rate) / 3.1415927f;
        EXPECT_NEAR(hz, c.expectedHz, c.expectedHz * 0.002f);
        EXPECT_EQ(fx.filterR.g, fx.filterL.g);
    }

    // Low-pass, high-pass, band-pass at 1 kHz; type 3 and above filter as low-pass.
    auto level = [](int type, float hz) {
        FxChain fx;
        fx.prepare(48000.0);
        fx.settings.filterType = type;
        fx.settings.filterCutoffHz = 1000.0f;
        fx.settings.filterResonance = 0.0f;
        Stereo s(9600);
        for (int i = 0; i < s.size(); ++i) s.l[i] = s.r[i] = std::sin(6.2831853f * hz * i / 48000.0f);
        run(fx, s, {&FxChain::filter});
        return peak(s.l, 4800, 9600);
    };
    EXPECT_GT(level(0, 100.0f), 0.95f);
    EXPECT_LT(level(0, 10000.0f), 0.02f);
    EXPECT_LT(level(1, 100.0f), 0.02f);
    EXPECT_GT(level(1, 10000.0f), 0.95f);
    EXPECT_NEAR(level(2, 1000.0f), 0.5f, 0.02f);  // 1 / k at resonance 0
    EXPECT_LT(level(2, 100.0f), 0.2f);
    EXPECT_LT(level(2, 10000.0f), 0.2f);
    EXPECT_EQ(level(3, 10000.0f), level(0, 10000.0f));
}

// The owner clears a running flag while its effect is off; the next call
// starts from a fresh state.
TEST(FxChain, StoppedEffectsRestartFresh) {
    auto render = [](FxChain& fx, Processor p) {
        Stereo s = stereoNoise(1024, 99);
        run(fx, s, {p});
        return s.l;
    };
    for (Processor p : {&FxChain::filter, &FxChain::gate, &FxChain::comp}) {
        FxChain fx;
        fx.prepare(44100.0);
        fx.settings.gateThresholdDb = -3.0f;
        fx.settings.compThresholdDb = -30.0f;
        const std::vector<float> first = render(fx, p);
        fx.filterLfoPhase = 0.0f;
        fx.filterRunning = fx.gateRunning = fx.compRunning = false;
        EXPECT_EQ(render(fx, p), first);
    }
}

TEST(FxChain, ChorusIsAQuarterCycleApartAndFeedsBack) {
    FxChain fx;
    fx.prepare(44100.0);
    fx.settings.chorusOn = true;
    fx.settings.chorusMix = 1.0f;
    fx.settings.chorusDepth = 1.0f;
    fx.settings.chorusDelayMs = 10.0f;  // 441 samples, swing 220.5
    fx.settings.chorusRateHz = 0.05f;
    Stereo s = impulse(2048);
    run(fx, s, {&FxChain::chorus});
    // At the start sin is near 0 and cos near 1: left near 441, right near 661.
    EXPECT_NEAR(firstNonZero(s.l, 1), 442, 2);
    EXPECT_NEAR(firstNonZero(s.r, 1), 662, 2);
    EXPECT_LT(peak(s.l, 600, 2048), 1e-6f);  // no feedback, single echo

    fx.reset();
    fx.settings.chorusFeedback = 0.7f;
    fx.settings.chorusDepth = 0.0f;
    s = impulse(2048);
    run(fx, s, {&FxChain::chorus});
    EXPECT_GT(peak(s.l, 441 * 2 - 2, 441 * 2 + 3), 0.01f);  // second pass around the loop
}

// Each section works a piece of frames at a time; however the same audio is
// cut into blocks, the output is the same to the bit: with delays and
// pre-delays shorter than a piece (read frame by frame) and longer, fading in.
TEST(FxChain, BlockSizeDoesNotChangeTheOutput) {
    for (float ms : {0.5f, 1.2f, 30.0f}) {
        SCOPED_TRACE(testing::Message() << ms << " ms");
        Stereo first;
        for (int block : {1, 64, 37, 200}) {
            FxChain fx;
            fx.prepare(44100.0);
            FxSettings& s = fx.settings;
            s.filterOn = s.gateOn = s.compOn = s.chorusOn = s.delayOn = s.reverbOn = true;
            s.filterLfoDepth = 0.7f;
            s.filterLfoRateHz = 5.0f;
            s.filterType = 2;
            s.gateThresholdDb = -12.0f;
            s.gateHoldMs = 2.0f;
            s.compThresholdDb = -30.0f;
            s.chorusDelayMs = ms;
            s.chorusDepth = 1.0f;
            s.chorusFeedback = 0.5f;
            s.delayTimeMs = ms;
            s.delayFeedback = 0.6f;
            s.reverbPreDelayMs = ms;
            Stereo x = stereoNoise(12000, 77);
            run(fx, x,
                {&FxChain::filter, &FxChain::gate, &FxChain::comp, &FxChain::chorus, &FxChain::delay,
                 &FxChain::reverb},
                block);
            if (first.size() == 0) {
                first = x;
                continue;
            }
            for (int i = 0; i < x.size(); ++i) {
                ASSERT_EQ(x.l[size_t(i)], first.l[size_t(i)]) << "block " << block << " frame " << i;
                ASSERT_EQ(x.r[size_t(i)], first.r[size_t(i)]) << "block " << block << " frame " << i;
            }
        }
    }
}
