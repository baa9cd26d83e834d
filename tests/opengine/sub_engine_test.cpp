/*
 * Plays MIDI notes into a SubEngine, renders a chosen number of frames and then reads the state
 * left in its voices and allocator slots, or the sound itself. Settings enter through a SubParams
 * when the engine is prepared, while maxVoices and glideTime are set on it directly afterwards.
 * Envelopes, glides and filter settings advance as frames are rendered, so each frame count picks
 * the moment being looked at. A voice and its slot share an index, yet the voice can sound on
 * after the slot is given up.
 */
#include "opengine/sub_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine_test_util.h"

namespace {

using enginetest::noteOff;
using enginetest::noteOn;
using enginetest::render;
using mpc::dsp::AdsrEnvelope;
using mpc::dsp::PolyBlepOsc;
using opengine::SubEngine;
using opengine::SubParams;

using enginetest::kRate;

// The record's defaults are those of the parameters.
SubEngine preparedSub(const SubParams& p = {}) {
    return enginetest::prepared<SubEngine>(p);
}

// The low-pass cutoff a voice's filter is set to.
double cutoffOf(const SubEngine::Voice& v) {
    // Inverts g = tan(pi x cutoff / rate), so the tests can compare in Hz.
    return std::atan(double(v.filter.g)) * kRate / M_PI;
}

}  // namespace

TEST(SubEngine, CutoffFollowsEnvelopeAndKeyboard) {
    struct Case {
        float cutoff, envAmount, keyTrack;
        int note;
        double expected;
    };
    // An envelope amount of 1 is worth six octaves, so 0.4 adds 2.4. Key tracking counts from note
    // 60: note 84 at full tracking would reach 2500 x 2^4.4, about 52780 Hz, and is held at 19845.
    const Case cases[] = {
        {2500.0f, 0.4f, 0.5f, 60, 13195.0},  // 2500 x 2^2.4
        {2500.0f, 0.4f, 0.5f, 72, 18660.0},  // half an octave higher
        {2500.0f, 0.4f, 1.0f, 84, 19845.0},  // held at 0.45 x the rate
        {2500.0f, 0.0f, 0.0f, 96, 2500.0},   // fixed
        {10.0f, 0.0f, 0.0f, 60, 20.0},       // raised to 20 Hz
    };
    for (const Case& c : cases) {
        SubParams p;
        p.cutoffHz = c.cutoff;
        p.envAmount = c.envAmount;
        p.keyTrack = c.keyTrack;
        p.attackMs = 1.0f;
        p.sustain = 1.0f;  // the envelope stays at 1
        SubEngine e = preparedSub(p);
        e.handleMidi(noteOn(c.note));
        // 500 frames are about 11 ms, well past the 1 ms attack.
        render(e, 500);
        EXPECT_NEAR(cutoffOf(e.voices[0]), c.expected, 1.0) << "note " << c.note;
    }
}

TEST(SubEngine, FirstSampleOfARetriggeredNoteHasItsOwnCutoff) {
    SubParams p;
    p.envAmount = 0.0f;
    p.keyTrack = 1.0f;
    SubEngine e = preparedSub(p);
    e.maxVoices = 1;
    e.handleMidi(noteOn(60));
    render(e, 100);  // mid-way between two control refreshes
    e.handleMidi(noteOn(84));
    render(e, 1);
    // Note 84 is two octaves above 60, giving 2500 x 4. A filter still waiting for its next
    // refresh would read note 60's 2500 Hz here.
    EXPECT_NEAR(cutoffOf(e.voices[0]), 10000.0, 1.0);
}

TEST(SubEngine, WithOneVoiceANewNoteRisesFromTheReleasingLevelWithoutRestartingTheOscillators) {
    SubEngine e = preparedSub();
    enginetest::releaseWithOneVoice(e, 60, 8820, 2205);
    ASSERT_EQ(e.voices[0].env.stage, AdsrEnvelope::Stage::Release);

    // The copy is taken before the new note, so it keeps releasing from the same state and serves
    // as the reference.
    SubEngine untouched = e;
    const float level = e.voices[0].env.value;
    e.handleMidi(noteOn(64));
    EXPECT_EQ(enginetest::activeSlots(e), 1);
    EXPECT_EQ(e.allocator.slots[0].note, 64);
    EXPECT_EQ(e.voices[0].note, 64);
    for (auto osc : {&SubEngine::Voice::osc1, &SubEngine::Voice::osc2, &SubEngine::Voice::subOsc})
        EXPECT_EQ((e.voices[0].*osc).phase, (untouched.voices[0].*osc).phase);
    EXPECT_EQ(e.voices[0].filter.ic2eq, untouched.voices[0].filter.ic2eq);

    const auto after = render(e, 8);
    const auto reference = render(untouched, 8);
    EXPECT_EQ(e.voices[0].env.stage, AdsrEnvelope::Stage::Attack);
    // An attack restarted from zero would have to climb back to this level first.
    EXPECT_GT(e.voices[0].env.value, level);
    // No click: the first sample carries on from the old sound.
    EXPECT_NEAR(after[0], reference[0], 0.01f);
}

TEST(SubEngine, LoweringTheVoiceLimitStealsReleasedThenOldestHeldAtTheNextNote) {
    SubEngine e = preparedSub();
    for (int n = 60; n < 66; ++n) e.handleMidi(noteOn(n));  // slots 0..5
    render(e, 2000);
    e.handleMidi(noteOff(63));  // slot 3 released: stolen first
    e.maxVoices = 2;
    render(e, 64);
    EXPECT_EQ(enginetest::activeSlots(e), 6);  // nothing changes before the next note

    // The new note needs one of the two places, so five slots go: released slot 3 first, then the
    // held ones by age, 0, 1, 2 and 4. Slot 0 is taken again at once by note 70, which is why the
    // loops below start at 1.
    e.handleMidi(noteOn(70));
    EXPECT_EQ(enginetest::activeSlots(e), 2);
    EXPECT_EQ(e.allocator.slots[0].note, 70);
    EXPECT_EQ(e.allocator.slots[5].note, 65);  // the newest held key stays
    for (int i = 1; i <= 4; ++i) {
        // Stolen voices ring out their release without a slot.
        EXPECT_FALSE(e.allocator.slots[i].active) << i;
        EXPECT_EQ(e.voices[i].env.stage, AdsrEnvelope::Stage::Release) << i;
    }
    const auto ringing = render(e, 64);
    EXPECT_GT(enginetest::peak(ringing, 0, 64), 0.0f);

    render(e, 44100);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(e.voices[i].env.stage, AdsrEnvelope::Stage::Idle) << i;
        EXPECT_EQ(e.voices[i].note, -1) << i;
    }
    EXPECT_EQ(enginetest::activeSlots(e), 2);
}

TEST(SubEngine, ZeroSustainKeepsTheSlotSilentUntilTheKeyComesUp) {
    SubParams p;
    p.decayMs = 10.0f;
    p.sustain = 0.0f;
    SubEngine e = preparedSub(p);
    e.handleMidi(noteOn(60));
    // Ten times the 10 ms decay, so the level has settled at zero.
    render(e, 4410);
    const auto held = render(e, 256);
    EXPECT_EQ(e.voices[0].env.stage, AdsrEnvelope::Stage::Sustain);
    EXPECT_TRUE(e.allocator.slots[0].active);
    EXPECT_EQ(enginetest::peak(held, 0, held.size()), 0.0f);

    e.handleMidi(noteOff(60));
    // With the level already at zero there is nothing to release, so a single frame ends the voice
    // and frees its slot.
    render(e, 1);
    EXPECT_FALSE(e.allocator.slots[0].active);
    EXPECT_EQ(e.voices[0].note, -1);
}

TEST(SubEngine, WaveChoosesTheMainOscillatorsAndTheSubIsASquare) {
    // Values outside 0..2, on either side, fall back to the saw.
    const struct {
        int wave;
        PolyBlepOsc::Shape shape;
    } cases[] = {{0, PolyBlepOsc::Shape::Saw},
                 {1, PolyBlepOsc::Shape::Pulse},
                 {2, PolyBlepOsc::Shape::Triangle},
                 {5, PolyBlepOsc::Shape::Saw},
                 {-1, PolyBlepOsc::Shape::Saw}};
    for (const auto& c : cases) {
        SubParams p;
        p.wave = c.wave;
        SubEngine e = preparedSub(p);
        for (const SubEngine::Voice& v : e.voices) {
            EXPECT_EQ(v.osc1.shape, c.shape) << "wave " << c.wave;
            EXPECT_EQ(v.osc2.shape, c.shape) << "wave " << c.wave;
            EXPECT_EQ(v.subOsc.shape, PolyBlepOsc::Shape::Pulse);
            EXPECT_EQ(v.subOsc.width, 0.5f);
        }
    }
}

TEST(SubEngine, PitchGlidesAndBendsWhileTheCutoffFollowsThePlayedNote) {
    SubParams p;
    // No detune and no sub leave one period in the waveform, which the estimate at the end relies
    // on.
    p.detuneCents = 0.0f;
    p.subLevel = 0.0f;
    p.envAmount = 0.0f;
    p.keyTrack = 1.0f;
    p.sustain = 1.0f;
    SubEngine e = preparedSub(p);
    e.glideTime = 0.05f;
    e.handleMidi(noteOn(48));
    render(e, 64);
    e.handleMidi(noteOn(60));  // voice 1 starts at note 48's pitch
    render(e, 64);
    const SubEngine::Voice& v = e.voices[1];
    EXPECT_LT(v.osc1.freq, 140.0f);
    // Note 60 is the tracking reference. A cutoff that followed the gliding pitch would still be
    // near note 48's 1250 Hz.
    EXPECT_NEAR(cutoffOf(v), 2500.0, 1.0);

    render(e, 22050);  // ten time constants later
    EXPECT_NEAR(v.osc1.freq, 261.63f, 0.1f);
    EXPECT_NEAR(v.subOsc.freq, 130.81f, 0.1f);

    e.handleMidi(noteOff(48));
    // Only voice 1 may be sounding when the period is measured.
    render(e, 22050);  // note 48 has rung out
    e.handleMidi(enginetest::pitchBend(0));  // fully down: two semitones
    const auto bent = render(e, 8192);
    // Two semitones below 261.63 Hz is about 233.1 Hz, or 189.2 frames. Searching 151 to 227
    // frames keeps out half and double the period.
    const double expected = kRate / (261.63 * std::exp2(-2.0 / 12.0));
    EXPECT_NEAR(enginetest::estimatePeriod(bent, 1024, 4096, int(expected * 0.8), int(expected * 1.2)),
                expected, expected * 0.002);
    EXPECT_NEAR(cutoffOf(v), 2500.0, 1.0);
}
