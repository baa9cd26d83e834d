/*
 * Checks an additive synth voice engine in two stages: first the tables it derives from its
 * parameters, then the sound and voice state that follow from MIDI input. Each test fills an
 * OrbitParams, gets a ready engine from prepared, and reads partialCount, partialAmp, partialRatio
 * or lfoInc directly. Tests of sounding notes send events through handleMidi and then call render,
 * since the levels in a voice are compared only after audio has been produced. The first note on a
 * new engine is expected in voice 0, so per-voice checks look there.
 */
#include "opengine/orbit_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine_test_util.h"
#include "opengine/engine_common.h"

using opengine::OrbitEngine;
using opengine::OrbitParams;
using namespace enginetest;
using Stage = mpc::dsp::AdsrEnvelope::Stage;

namespace {

// With depth 0 the swell factor is 1 + 0 x sin = 1, so levels rest at partialAmp and peaks can be
// predicted exactly.
OrbitParams steady(float partials) {
    OrbitParams p;
    p.partials = partials;
    p.depth = 0.0f;
    return p;
}

}  // namespace

TEST(OrbitEngine, PartialCountRoundsAndClamps) {
    // Halves round up (3.5 gives 4), and the result is held within 1 to 8, so even a negative
    // request leaves one partial.
    const std::pair<float, int> cases[] = {{0.4f, 1}, {-3.0f, 1}, {3.5f, 4}, {6.49f, 6}, {8.0f, 8}, {12.0f, 8}};
    for (const auto& [partials, count] : cases) {
        OrbitParams p;
        p.partials = partials;
        EXPECT_EQ(prepared<OrbitEngine>(p).partialCount, count) << partials;
    }
}

TEST(OrbitEngine, LevelsFollowBrightnessAndSumToOne) {
    struct Case {
        float brightness, exponent;
    };
    // The exponent runs as -2 + 1.6 x brightness, with brightness first limited to 0..1: 0.5 gives
    // -1.2, while 3 gives the same -0.4 as 1.
    const Case cases[] = {{0.0f, -2.0f}, {-1.0f, -2.0f}, {0.5f, -1.2f}, {1.0f, -0.4f}, {3.0f, -0.4f}};
    for (const Case& c : cases) {
        OrbitParams p;
        p.brightness = c.brightness;
        auto e = prepared<OrbitEngine>(p);
        float sum = 0.0f;
        for (int k = 0; k < 6; ++k) {
            sum += e.partialAmp[k];
            EXPECT_NEAR(e.partialAmp[k] / e.partialAmp[0], std::pow(k + 1.0f, c.exponent), 1e-5f) << c.brightness;
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
    }
    OrbitParams dark;
    dark.brightness = 0.0f;
    // The six levels are 1/k^2 before scaling and add up to 1.4914, so the first becomes 1 /
    // 1.4914 = 0.6705.
    EXPECT_NEAR(prepared<OrbitEngine>(dark).partialAmp[0], 0.6705f, 1e-4f);
}

TEST(OrbitEngine, StretchBendsTheRatiosAwayFromHarmonics) {
    OrbitParams p;
    p.partials = 8.0f;
    p.stretch = 0.0f;
    auto harmonic = prepared<OrbitEngine>(p);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(harmonic.partialRatio[k], k + 1.0f);

    p.stretch = 1.0f;
    auto bell = prepared<OrbitEngine>(p);
    // Stretch moves the fundamental too, by about 0.6 %, because the bend term at k = 1 is 0.012
    // and not 0.
    EXPECT_NEAR(bell.partialRatio[0], std::sqrt(1.012f), 1e-6f);
    EXPECT_NEAR(bell.partialRatio[7], 10.6372f, 1e-3f);  // 8 x sqrt(1.768)

    // Exactly k x sqrt(1 + stretch x 0.012 x k^2), the square taken first.
    for (float stretch : {0.238f, 0.341f, 0.384f, 0.411f}) {
        p.stretch = stretch;
        auto e = prepared<OrbitEngine>(p);
        for (int k = 1; k <= 8; ++k) {
            const float kf = static_cast<float>(k);
            // The comparison is exact, so the grouping of the product matters: multiplying by kf
            // twice in turn can round to a different float.
            EXPECT_EQ(e.partialRatio[k - 1], kf * std::sqrt(1.0f + stretch * 0.012f * (kf * kf)))
                << stretch << " " << k;
        }
    }
}

TEST(OrbitEngine, EnvelopeAndLfoSettings) {
    const std::pair<float, float> rates[] = {{0.0f, 0.02f}, {0.5f, 0.5f}, {40.0f, 10.0f}};
    for (const auto& [rate, used] : rates) {
        OrbitParams p;
        p.rateHz = rate;
        p.attackMs = 50.0f;
        p.releaseMs = 900.0f;
        auto e = prepared<OrbitEngine>(p);
        // The phase advances once per 16 samples, hence the factor 16; rates are held within 0.02
        // to 10 Hz before the conversion.
        EXPECT_FLOAT_EQ(e.lfoInc, used * 16.0f / kRate) << rate;
        EXPECT_TRUE(envelopesAre(e, 50.0f, 600.0f, 0.85f, 900.0f));
    }
    auto e = prepared<OrbitEngine>(OrbitParams{});
    // Voices start an eighth of a cycle apart, so notes of a chord don't swell in step.
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(e.voices[i].lfoPhase, i / 8.0f);
}

TEST(OrbitEngine, LfoSwellsThePartialLevels) {
    // Depth 0: the levels stay put.
    auto still = prepared<OrbitEngine>(steady(6.0f));
    still.handleMidi(noteOn(48, 100));
    render(still, 5000);
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(still.voices[0].partialGain[k], still.partialAmp[k]);

    // Depth 1 and spread 0: every level swings between 0 and twice its own, together.
    OrbitParams p;
    p.depth = 1.0f;
    p.spread = 0.0f;
    p.rateHz = 10.0f;
    auto e = prepared<OrbitEngine>(p);
    e.handleMidi(noteOn(48, 100));
    float lo = 1e9f, hi = 0.0f;
    for (int block = 0; block < 300; ++block) {  // over a cycle at 10 Hz
        // Rendering 16 samples, one control step, lets each pass see a fresh level; 300 passes
        // make 4800 samples, more than one 10 Hz cycle.
        render(e, 16);
        const auto& v = e.voices[0];
        for (int k = 1; k < 6; ++k)
            EXPECT_NEAR(v.partialGain[k] / e.partialAmp[k], v.partialGain[0] / e.partialAmp[0], 1e-5f);
        lo = std::fmin(lo, v.partialGain[0] / e.partialAmp[0]);
        hi = std::fmax(hi, v.partialGain[0] / e.partialAmp[0]);
    }
    EXPECT_NEAR(lo, 0.0f, 1e-3f);
    EXPECT_NEAR(hi, 2.0f, 1e-3f);
}

TEST(OrbitEngine, SwellOffsetIsKTimesSpreadOverN) {
    // The first control update of voice 0: lfoPhase 0 + lfoInc, each level
    // max(0, 1 + depth x sin(2 pi x (lfoPhase + k x spread / n))) x its amp.
    const std::pair<int, float> cases[] = {{5, 0.2f}, {5, 0.31f}, {6, 0.11f}, {6, 0.41f}, {7, 0.09f}};
    for (const auto& [n, spread] : cases) {
        OrbitParams p;
        p.partials = static_cast<float>(n);
        p.spread = spread;
        p.depth = 0.7f;
        auto e = prepared<OrbitEngine>(p);
        e.handleMidi(noteOn(48, 100));
        // A single sample is enough to trigger the first control update.
        render(e, 1);
        const auto& v = e.voices[0];
        ASSERT_EQ(v.lfoPhase, e.lfoInc);
        for (int k = 0; k < n; ++k) {
            // The offset is k x spread first, then divided by n; the exact comparison below
            // depends on that order. For k = 4, spread 0.2 and n = 5 it is 0.16 of a cycle.
            const float swell = 1.0f + 0.7f * std::sin(6.2831855f * (v.lfoPhase + k * spread / n));
            EXPECT_EQ(v.partialGain[k], std::max(0.0f, swell) * e.partialAmp[k]) << n << " " << spread << " " << k;
        }
    }
}

TEST(OrbitEngine, PartialsNearNyquistAreSilenced) {
    // Note 100 is 2637 Hz: partial 8 (21096 Hz) is above 0.45 x the rate, partial 7 below.
    auto e = prepared<OrbitEngine>(steady(8.0f));
    e.handleMidi(noteOn(100, 100));
    render(e, 64);
    for (int k = 0; k < 7; ++k) EXPECT_GT(e.voices[0].partialGain[k], 0.0f) << k;
    EXPECT_EQ(e.voices[0].partialGain[7], 0.0f);
}

TEST(OrbitEngine, PartialBentAboveTheLimitIsSilentForTheWholeCall) {
    // Note 127 (12544 Hz) is audible; bent an octave or more up it is not,
    // from the first sample of the call on.
    auto e = prepared<OrbitEngine>(steady(1.0f));
    opengine::setBendRange(e, 24.0f);
    e.handleMidi(noteOn(127, 127));
    EXPECT_GT(peak(render(e, 100), 0, 100), 0.0f);
    e.handleMidi(pitchBend(16383));
    // Ten samples are fewer than one 16-sample control step, so this catches muting that only
    // takes hold at a later control update.
    const std::vector<float> bent = render(e, 10);
    EXPECT_EQ(peak(bent, 0, bent.size()), 0.0f);
    EXPECT_NE(e.voices[0].env.stage, Stage::Idle);  // still sounding, only silent
}

TEST(OrbitEngine, StaysBoundedAfterABendUpAndBack) {
    OrbitParams p;
    p.partials = 8.0f;
    p.stretch = 1.0f;
    p.depth = 1.0f;
    p.rateHz = 10.0f;
    auto e = prepared<OrbitEngine>(p);
    opengine::setBendRange(e, 24.0f);
    // Four high notes with stretched partials, bent up by almost 24 semitones, push many partials
    // past the audible limit before the bend returns to centre at 8192.
    for (int n : {96, 110, 120, 127}) e.handleMidi(noteOn(n, 127));
    render(e, 4410);
    e.handleMidi(pitchBend(16383));
    render(e, 44100);
    e.handleMidi(pitchBend(8192));
    const std::vector<float> back = render(e, 22050);

    // Each voice adds at most 0.5 x twice the summed levels x the shape's peak.
    const float bound = 4 * 0.5f * 2.0f * 0.44375f;
    EXPECT_LE(peak(back, 0, back.size()), bound);
    // Without a lower limit on the level, an engine that stayed silent after the bend would also
    // pass the peak check.
    EXPECT_GT(rms(back, 0, back.size()), 0.01);
    for (const auto& v : e.voices)
        for (float phase : v.partialPhase) {
            // Phases must stay within [0, 1) even for partials that were muted while bent far up.
            EXPECT_GE(phase, 0.0f);
            EXPECT_LT(phase, 1.0f);
        }
}

TEST(OrbitEngine, SinglePartialPeaksAtTheShapesPeak) {
    auto e = prepared<OrbitEngine>(steady(1.0f));
    e.handleMidi(noteOn(45, 127));  // 110 Hz: about 400 samples a cycle
    const std::vector<float> out = render(e, 88200);  // settled at the sustain level
    // The peak is taken over the last half second, well after the attack and decay. Sustain 0.85 x
    // shape peak 0.44375 x voice gain 0.5 gives about 0.1886; the low note samples each cycle
    // densely enough to land close to the true peak.
    EXPECT_NEAR(peak(out, 66150, out.size()), 0.85f * 0.44375f * 0.5f, 2e-4f);
}

TEST(OrbitEngine, NoteSoundsAtItsPitchAndEndsAfterRelease) {
    auto e = prepared<OrbitEngine>(OrbitParams{});
    const HeardNote h = playAndRelease(e, 57, 44100);  // release 600 ms
    EXPECT_NEAR(h.hz, 220.0, 2.0);
    EXPECT_GT(h.heldRms, 0.02);
    EXPECT_EQ(h.tailPeak, 0.0f);
    EXPECT_EQ(h.slotsAfter, 0);
    // A note of -1 marks the voice as free, so the release must end in a returned voice as well as
    // in silence.
    EXPECT_EQ(e.voices[0].note, -1);
}
