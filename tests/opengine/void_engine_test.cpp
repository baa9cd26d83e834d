/*
 * Drives a VoidEngine with MIDI notes and checks the values it derives from its settings, the
 * state of its voices and the rendered sound. Parameters are turned into detune ratios, an LFO
 * step and envelope times; a note then starts a voice, whose filter and LFO are updated as frames
 * are rendered. Several checks therefore render a single frame before reading a cutoff or phase.
 * What a voice keeps or restarts depends on whether it was idle when the note arrived.
 */
#include "opengine/void_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine_test_util.h"
#include "mpc/dsp/dsp_helpers.h"

using opengine::VoidEngine;
using opengine::VoidParams;
using namespace enginetest;
using Stage = mpc::dsp::AdsrEnvelope::Stage;

namespace {

constexpr float kPi = 3.1415927f;

// The cutoff a voice's filter was last set to.
float cutoffOf(const VoidEngine::Voice& v) { return std::atan(v.filter.g) * kRate / kPi; }

}  // namespace

TEST(VoidEngine, DerivedValuesFollowTheSettings) {
    struct Case {
        float spreadCents, rateHz;
        float detuneDown, detuneUp, lfoHz;
    };
    // The spread is split evenly: 18 cents gives 2^(-9/1200) and 2^(9/1200). The LFO rate is held
    // within 0.02..8 Hz.
    const Case cases[] = {
        {18.0f, 0.3f, 0.99481489f, 1.00521214f, 0.3f},
        {0.0f, 20.0f, 1.0f, 1.0f, 8.0f},
        {50.0f, 0.01f, 0.98566320f, 1.01454533f, 0.02f},
    };
    for (const Case& c : cases) {
        VoidParams p;
        p.spreadCents = c.spreadCents;
        p.rateHz = c.rateHz;
        p.attackMs = 900.0f;
        p.releaseMs = 3000.0f;
        auto e = prepared<VoidEngine>(p);
        EXPECT_FLOAT_EQ(e.detuneDown, c.detuneDown);
        EXPECT_FLOAT_EQ(e.detuneUp, c.detuneUp);
        // The LFO moves once every 16 frames, so one step covers 16 frames' worth of phase.
        EXPECT_FLOAT_EQ(e.lfoInc, c.lfoHz * 16.0f / kRate);
        EXPECT_TRUE(envelopesAre(e, 900.0f, 400.0f, 1.0f, 3000.0f));
    }
}

TEST(VoidEngine, CutoffTracksHalfAnOctavePerOctave) {
    struct Case {
        int note;
        float toneHz, cutoff;
    };
    // Two octaves above note 60 double the cutoff and two below halve it. The last two cases meet
    // the limits: 40 Hz is raised to 60, and 18000 x 2^1.5 is held at 0.45 x the rate.
    const Case cases[] = {
        {60, 2200.0f, 2200.0f}, {84, 2200.0f, 4400.0f}, {36, 2200.0f, 1100.0f},
        {60, 40.0f, 60.0f},     {96, 18000.0f, 0.45f * kRate},
    };
    for (const Case& c : cases) {
        VoidParams p;
        // Without movement the LFO leaves the cutoff alone, so exact values can be expected.
        p.movement = 0.0f;
        p.toneHz = c.toneHz;
        auto e = prepared<VoidEngine>(p);
        e.handleMidi(noteOn(c.note, 100));
        render(e, 1);
        EXPECT_NEAR(cutoffOf(e.voices[0]), c.cutoff, c.cutoff * 1e-4f) << c.note << " " << c.toneHz;
        // The damping is the same in every case, whatever the note or tone.
        EXPECT_NEAR(e.voices[0].filter.k, 1.604f, 1e-6f);
    }
}

TEST(VoidEngine, CutoffFollowsThePlayedNoteDuringAGlide) {
    VoidParams p;
    p.movement = 0.0f;
    auto e = prepared<VoidEngine>(p);
    e.glideTime = 1.0f;
    e.handleMidi(noteOn(48, 100));
    e.handleMidi(noteOn(72, 100));
    render(e, 64);
    const auto& v = e.voices[1];
    EXPECT_LT(v.osc3.freq, 200.0f);  // still near note 48 (131 Hz) on its way to 523 Hz
    // Note 72 is an octave above 60, hence half an octave of cutoff, about 3111 Hz. Tracking the
    // gliding pitch would give roughly 1556 Hz.
    EXPECT_NEAR(cutoffOf(v), 2200.0f * std::sqrt(2.0f), 0.5f);
}

TEST(VoidEngine, LfoSweepsTheCutoffByMovement) {
    VoidParams p;
    p.movement = 1.0f;
    p.rateHz = 8.0f;
    p.toneHz = 1000.0f;
    auto e = prepared<VoidEngine>(p);
    e.handleMidi(noteOn(60, 100));
    float lo = 1e9f, hi = 0.0f;
    // A cycle is about 5513 frames and the loop renders 6400. Blocks of 16 match the LFO step, so
    // no cutoff is skipped.
    for (int block = 0; block < 400; ++block) {  // over a cycle at 8 Hz
        render(e, 16);
        lo = std::fmin(lo, cutoffOf(e.voices[0]));
        hi = std::fmax(hi, cutoffOf(e.voices[0]));
    }
    // Full movement swings one and a half octaves each way, from about 354 to 2828 Hz.
    const float span = std::exp2(1.5f);
    EXPECT_NEAR(lo, 1000.0f / span, 5.0f);
    EXPECT_NEAR(hi, 1000.0f * span, 20.0f);
}

TEST(VoidEngine, LfoPhasesAreSpacedAndRunOnAcrossNotes) {
    auto e = prepared<VoidEngine>(VoidParams{});
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(e.voices[i].lfoPhase, i / 8.0f);
    for (int n : {60, 62, 64, 65}) e.handleMidi(noteOn(n, 100));
    render(e, 1);  // the first sample moves each LFO once
    // The four notes take voices 0 to 3, and voice 3 began at 3/8 of a cycle.
    EXPECT_FLOAT_EQ(e.voices[3].lfoPhase, 0.375f + e.lfoInc);

    // Voice 0 ends and starts again: its LFO carries on from where it stood.
    VoidParams quick;
    quick.attackMs = 1.0f;
    quick.releaseMs = 5.0f;
    auto f = prepared<VoidEngine>(quick);
    f.handleMidi(noteOn(60, 100));
    render(f, 4000);
    f.handleMidi(noteOff(60));
    render(f, 4000);
    ASSERT_EQ(f.voices[0].env.stage, Stage::Idle);
    const float stood = f.voices[0].lfoPhase;
    // The 4000 held frames alone make 250 steps, so the phase has clearly left voice 0's starting
    // point of 0. Otherwise the last check could not tell carrying on from restarting.
    EXPECT_GT(stood, f.lfoInc * 200.0f);
    f.handleMidi(noteOn(72, 100));
    render(f, 1);
    EXPECT_FLOAT_EQ(f.voices[0].lfoPhase, stood + f.lfoInc);
}

TEST(VoidEngine, NoteOnSpreadsPhasesOnlyFromIdle) {
    auto e = prepared<VoidEngine>(VoidParams{});
    e.handleMidi(noteOn(60, 100));
    const auto& v = e.voices[0];
    EXPECT_EQ(v.osc1.phase, 0.0f);
    EXPECT_EQ(v.osc2.phase, 0.25f);
    EXPECT_EQ(v.osc3.phase, 0.5f);
    EXPECT_EQ(v.osc4.phase, 0.0f);
    render(e, 1000);
    const float p2 = v.osc2.phase, level = v.env.value, memory = v.filter.ic2eq;
    // Nothing is rendered between the saved values and the checks, so they must match exactly;
    // only the stage changes.
    e.handleMidi(noteOn(60, 100));  // retrigger while sounding
    EXPECT_EQ(v.osc2.phase, p2);
    EXPECT_EQ(v.filter.ic2eq, memory);
    EXPECT_EQ(v.env.value, level);
    EXPECT_EQ(v.env.stage, Stage::Attack);
}

TEST(VoidEngine, NoiseIsSeededPerVoiceAndRunsEverySample) {
    VoidParams p;
    p.air = 0.0f;
    auto e = prepared<VoidEngine>(p);
    // The product wraps at 32 bits. Counting from 1 matters because xorshift never leaves a zero
    // state.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(e.voices[i].noiseState, static_cast<uint32_t>(i + 1) * 0x85EBCA6Bu);
    e.handleMidi(noteOn(60, 100));
    render(e, 300);
    // Steps a separate generator once per frame from voice 0's seed. Equal states show that the
    // noise advances even with air at 0.
    uint32_t s = 0x85EBCA6Bu;
    for (int i = 0; i < 300; ++i) mpc::dsp::xorshift32::next(s);
    EXPECT_EQ(e.voices[0].noiseState, s);

    // With air the output is the same after every reset.
    p.air = 1.0f;
    e.setParams(p);
    e.reset();
    e.handleMidi(noteOn(60, 100));
    const std::vector<float> first = render(e, 2048);
    e.reset();
    e.handleMidi(noteOn(60, 100));
    // Bit-equal output needs the noise, oscillator and LFO states all to return to the same start.
    EXPECT_EQ(render(e, 2048), first);
}

TEST(VoidEngine, NoteSoundsAtItsPitchAndEndsAfterRelease) {
    VoidParams p;
    p.air = 0.0f;
    p.attackMs = 10.0f;
    p.releaseMs = 100.0f;
    auto e = prepared<VoidEngine>(p);
    // Note 57 is the A at 220 Hz.
    const HeardNote h = playAndRelease(e, 57, 22050);  // release 100 ms
    EXPECT_NEAR(h.hz, 220.0, 2.0);
    EXPECT_GT(h.heldRms, 0.05);
    // Exactly zero, not merely quiet: a finished voice adds nothing to the output.
    EXPECT_EQ(h.tailPeak, 0.0f);
    EXPECT_EQ(h.slotsAfter, 0);
    EXPECT_EQ(e.voices[0].note, -1);
}
