/*
 * Checks a pulse-wave synth engine through its voices' oscillators, pulse-width LFO, filter and
 * envelope. Settings are turned into shared values such as detune ratios and the LFO step, and a
 * note-on starts a voice that reads them. While rendering, each voice moves its LFO on every 16
 * samples and refreshes widths and cutoff from it and the played note. The tests compare those
 * values with closed formulas, then listen to the output for offset, pitch and a clean end.
 */
#include "opengine/pulse_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine_test_util.h"

using opengine::PulseEngine;
using opengine::PulseParams;
using namespace enginetest;
using Stage = mpc::dsp::AdsrEnvelope::Stage;
using Shape = mpc::dsp::PolyBlepOsc::Shape;

// The LFO phases are spread an eighth of a cycle apart over the eight voices, so the notes of a
// chord don't sweep in step. Both widths start at the centre, 0.3, before any LFO movement.
TEST(PulseEngine, PrepareAndResetSetUpEveryVoice) {
    auto e = prepared<PulseEngine>(PulseParams{});
    for (int i = 0; i < 8; ++i) {
        const auto& v = e.voices[i];
        EXPECT_EQ(v.osc1.shape, Shape::Pulse);
        EXPECT_EQ(v.osc2.shape, Shape::Pulse);
        EXPECT_EQ(v.subOsc.shape, Shape::Pulse);
        EXPECT_EQ(v.subOsc.width, 0.5f);
        EXPECT_FLOAT_EQ(v.lfoPhase, i * 0.125f);
        EXPECT_EQ(v.width1, 0.3f);
        EXPECT_EQ(v.width2, 0.3f);
    }
    EXPECT_FLOAT_EQ(e.voices[3].lfoPhase, 0.375f);
}

// The detune is split evenly to both sides: 10 cents gives 2^(-5/1200) = 0.99712 and 2^(5/1200) =
// 1.00289. The LFO rate is held between 0.02 and 12 Hz and the sustain at no more than 1, hence
// the rows with 0.01 and 20 Hz and the sustain of 1.5.
TEST(PulseEngine, DerivedValuesFollowTheSettings) {
    struct Case {
        float detuneCents, rateHz;
        float detuneDown, detuneUp, lfoHz;
    };
    const Case cases[] = {
        {10.0f, 0.8f, 0.99711605f, 1.00289229f, 0.8f},
        {0.0f, 0.01f, 1.0f, 1.0f, 0.02f},
        {50.0f, 20.0f, 0.98566320f, 1.01454533f, 12.0f},
    };
    for (const Case& c : cases) {
        PulseParams p;
        p.detuneCents = c.detuneCents;
        p.pwmRateHz = c.rateHz;
        p.attackMs = 7.0f;
        p.decayMs = 123.0f;
        p.sustain = 1.5f;
        p.releaseMs = 456.0f;
        auto e = prepared<PulseEngine>(p);
        EXPECT_FLOAT_EQ(e.detuneDown, c.detuneDown);
        EXPECT_FLOAT_EQ(e.detuneUp, c.detuneUp);
        // One step covers 16 samples: at 0.8 Hz that is 0.8 * 16 / 44100, about 0.00029 of a
        // cycle.
        EXPECT_FLOAT_EQ(e.lfoInc, c.lfoHz * 16.0f / kRate);
        EXPECT_TRUE(envelopesAre(e, 7.0f, 123.0f, 1.0f, 456.0f));
    }
}

// The centre is first held to 0.05..0.5, then swings by 0.4 times the depth, and the result is
// held at 0.05 or above. Width 0.3 at depth 0.5 moves by 0.2, from 0.1 to 0.5. Width 0.05 at full
// depth would reach -0.35 and stops at 0.05, while its top is 0.45.
TEST(PulseEngine, WidthsSwingInOppositeDirections) {
    struct Case {
        float width, depth;
        float lo, hi;
    };
    const Case cases[] = {
        {0.3f, 0.5f, 0.1f, 0.5f},  {0.5f, 1.0f, 0.1f, 0.9f}, {0.05f, 1.0f, 0.05f, 0.45f},
        {0.8f, 0.0f, 0.5f, 0.5f},  {0.01f, 0.0f, 0.05f, 0.05f},
    };
    for (const Case& c : cases) {
        PulseParams p;
        p.width = c.width;
        p.pwmDepth = c.depth;
        p.pwmRateHz = 12.0f;
        auto e = prepared<PulseEngine>(p);
        e.handleMidi(noteOn(60, 100));
        const auto& v = e.voices[0];
        float lo = 1.0f, hi = 0.0f;
        // A cycle takes 3675 samples and 300 blocks make 4800. Blocks of 16 show each LFO step,
        // and steps of 0.0044 of a cycle come close enough to the peaks for the 0.001 tolerance.
        for (int block = 0; block < 300; ++block) {  // over a cycle at 12 Hz
            render(e, 16);
            EXPECT_EQ(v.osc1.width, v.width1);
            EXPECT_EQ(v.osc2.width, v.width2);
            // Opposite swings cancel, so the widths add up to twice the centre. That fails once
            // one of them rests on the lower limit, so those blocks are left out.
            if (v.width1 > 0.05f && v.width2 > 0.05f) {
                EXPECT_NEAR(v.width1 + v.width2, 2.0f * std::clamp(c.width, 0.05f, 0.5f), 1e-5f);
            }
            lo = std::fmin(lo, std::fmin(v.width1, v.width2));
            hi = std::fmax(hi, std::fmax(v.width1, v.width2));
        }
        EXPECT_NEAR(lo, c.lo, 1e-3f) << c.width << " " << c.depth;
        EXPECT_NEAR(hi, c.hi, 1e-3f) << c.width << " " << c.depth;
    }
}

TEST(PulseEngine, FirstSampleHasItsWidthsAndCutoff) {
    // Half key tracking whatever the settings: note 72 opens the cutoff half an octave.
    PulseParams p;
    p.envAmount = 0.0f;
    p.pwmDepth = 1.0f;
    auto e = prepared<PulseEngine>(p);
    e.handleMidi(noteOn(72, 100));
    // One sample is enough, because the widths and the cutoff have to be set before the first
    // sample is made and not a block later.
    render(e, 1);
    const auto& v = e.voices[0];
    EXPECT_FLOAT_EQ(v.lfoPhase, e.lfoInc);  // moved once already
    EXPECT_FLOAT_EQ(v.width1, 0.3f + std::sin(6.2831855f * e.lfoInc) * 0.4f);
    // The filter keeps tan(pi * cutoff / rate) as its coefficient; the arctangent turns it back
    // into Hz. Twelve semitones above note 60 at half tracking make six, a factor of sqrt(2).
    EXPECT_FLOAT_EQ(std::atan(v.filter.g) * kRate / 3.1415927f, 2800.0f * std::sqrt(2.0f));
    EXPECT_NEAR(v.filter.k, 2.0f - 1.98f * 0.2f * 0.95f, 1e-6f);
}

TEST(PulseEngine, CutoffFollowsThePlayedNoteDuringAGlide) {
    PulseParams p;
    p.envAmount = 0.0f;
    auto e = prepared<PulseEngine>(p);
    e.glideTime = 1.0f;
    e.handleMidi(noteOn(48, 100));
    // Note 48 is still held, so the second note takes voice 1 and glides there from the first
    // note's pitch.
    e.handleMidi(noteOn(84, 100));
    render(e, 64);
    const auto& v = e.voices[1];
    EXPECT_LT(v.subOsc.freq, 100.0f);  // still near note 48 on its way to note 84
    // Tracking uses the target key and ignores the gliding pitch: 24 semitones above note 60,
    // halved, is one octave, which doubles the 2800 Hz at once.
    EXPECT_NEAR(std::atan(v.filter.g) * kRate / 3.1415927f, 2800.0f * 2.0f, 1.0f);
}

TEST(PulseEngine, PulsesCarryNoOffset) {
    // A narrow pulse has a mean of 2 x width - 1; the engine takes it out, also while sweeping.
    const std::pair<float, float> cases[] = {{0.1f, 0.0f}, {0.05f, 0.0f}, {0.3f, 1.0f}};
    for (const auto& [width, depth] : cases) {
        PulseParams p;
        p.width = width;
        p.pwmDepth = depth;
        p.pwmRateHz = 2.0f;
        // With no detune and no sub, both oscillators run at exactly 220 Hz and the averaged
        // second holds 220 whole cycles. The 2 Hz sweep also completes two, so any mean that
        // remains is a real offset.
        p.detuneCents = 0.0f;
        p.subLevel = 0.0f;
        p.cutoffHz = 18000.0f;
        p.sustain = 1.0f;
        auto e = prepared<PulseEngine>(p);
        e.handleMidi(noteOn(57, 127));  // 220 Hz
        const std::vector<float> out = render(e, 44100 + 4410);
        double sum = 0.0;
        // The first 100 ms are skipped to keep the note's start out of the average.
        for (size_t i = 4410; i < out.size(); ++i) sum += out[i];  // one second: whole cycles
        const double mean = sum / 44100.0;
        EXPECT_LT(std::fabs(mean), 0.01 * rms(out, 4410, out.size())) << width << " " << depth;
    }
}

TEST(PulseEngine, NoteSoundsAtItsPitchAndEndsAfterRelease) {
    auto e = prepared<PulseEngine>(PulseParams{});
    const HeardNote h = playAndRelease(e, 57, 22050);  // release 250 ms
    EXPECT_NEAR(h.hz, 220.0, 2.0);
    EXPECT_GT(h.heldRms, 0.05);
    EXPECT_EQ(h.tailPeak, 0.0f);
    EXPECT_EQ(h.slotsAfter, 0);
    // The voice clears its own note as well as the allocator's slot, so neither side still
    // believes the key is sounding.
    EXPECT_EQ(e.voices[0].note, -1);
}
