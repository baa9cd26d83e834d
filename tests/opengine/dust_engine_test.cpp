/*
 * Tests DustEngine by preparing it with chosen settings, sending MIDI notes, rendering, and then
 * reading the voices' oscillators, filters, envelopes and noise state directly. The noise tests
 * rerun the same random generator beside the engine, so they depend on the exact number and order
 * of draws. Changing that order in the engine breaks them even when the sound is similar.
 */
#include "opengine/dust_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine_test_util.h"
#include "mpc/dsp/dsp_helpers.h"

using opengine::DustEngine;
using opengine::DustParams;
using namespace enginetest;
using Stage = mpc::dsp::AdsrEnvelope::Stage;
using Shape = mpc::dsp::PolyBlepOsc::Shape;

namespace {

// Clean settings for listening: no crackle, no wobble.
DustParams clean() {
    DustParams p;
    p.crackle = 0.0f;
    p.wobble = 0.0f;
    return p;
}

// Equal temperament with note 69 at 440 Hz; note 57 is an octave lower, at 220 Hz.
float noteHz(int note) { return 440.0f * std::exp2((note - 69) / 12.0f); }

}  // namespace

TEST(DustEngine, DerivedValuesFollowTheSettings) {
    struct Case {
        float bits, rateHz, crackle;
        float levels, holdIncrement, crackleRate;
    };
    // Levels follow 2^(bits - 1) with bits held to 3..16: 8 gives 128, 8.5 gives 2^7.5 = 181.02, 2
    // counts as 3 and gives 4, and 20 counts as 16 and gives 32768. The hold increment is the rate
    // divided by kRate, so 22050 gives 0.5, and it is capped at 1.
    const Case cases[] = {
        {8.0f, 11025.0f, 0.3f, 128.0f, 0.25f, 0.3f * 30.0f / kRate},
        {2.0f, 100.0f, 1.0f, 4.0f, 500.0f / kRate, 30.0f / kRate},  // rate floor 500 Hz
        {8.5f, 48000.0f, 0.0f, 181.01934f, 1.0f, 0.0f},             // hold at most every sample
        {20.0f, 60000.0f, 0.5f, 32768.0f, 1.0f, 15.0f / kRate},
        {3.0f, 22050.0f, 0.0f, 4.0f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        DustParams p;
        p.bits = c.bits;
        p.rateHz = c.rateHz;
        p.crackle = c.crackle;
        auto e = prepared<DustEngine>(p);
        EXPECT_FLOAT_EQ(e.levels, c.levels) << c.bits;
        EXPECT_FLOAT_EQ(e.holdIncrement, c.holdIncrement) << c.rateHz;
        EXPECT_FLOAT_EQ(e.crackleRate, c.crackleRate) << c.crackle;
    }
}

TEST(DustEngine, WaveAndEnvelopeSettings) {
    // Wave numbers outside 0..2 fall back to the saw, on both sides of the range.
    const std::pair<int, Shape> cases[] = {
        {0, Shape::Saw}, {1, Shape::Pulse}, {2, Shape::Triangle}, {5, Shape::Saw}, {-1, Shape::Saw}};
    for (const auto& [wave, shape] : cases) {
        DustParams p;
        p.wave = wave;
        p.attackMs = 12.0f;
        p.releaseMs = 700.0f;
        auto e = prepared<DustEngine>(p);
        for (const auto& v : e.voices) {
            EXPECT_EQ(v.osc1.shape, shape) << wave;
            EXPECT_EQ(v.osc2.shape, shape) << wave;
            EXPECT_EQ(v.osc1.width, 0.5f);
        }
        // Just the attack and release were set above; the 300 and 0.8 are the decay and sustain in
        // force without any setting from this test.
        EXPECT_TRUE(envelopesAre(e, 12.0f, 300.0f, 0.8f, 700.0f));
    }
}

TEST(DustEngine, NoteSoundsAtItsPitchAndEndsAfterRelease) {
    auto e = prepared<DustEngine>(clean());
    const HeardNote h = playAndRelease(e, 57, 44100);  // release 300 ms
    EXPECT_NEAR(h.hz, 220.0, 2.0);
    EXPECT_GT(h.heldRms, 0.05);
    EXPECT_EQ(h.tailPeak, 0.0f);
    EXPECT_EQ(h.slotsAfter, 0);
    // The voice has ended, but its oscillators keep their last frequencies, which the checks below
    // still read.
    EXPECT_EQ(e.voices[0].note, -1);

    // Without wobble the pair sits at a fixed spread around the note.
    EXPECT_FLOAT_EQ(e.voices[0].osc1.freq, 0.99793f * noteHz(57));
    // For note 57 the pair lies near 219.54 and 220.45 Hz.
    EXPECT_FLOAT_EQ(e.voices[0].osc2.freq, 1.00203f * noteHz(57));
}

// At 0.25 for each sample the hold counter needs four samples to reach 1, so the first three
// outputs are zero and the fourth carries the first held value.
TEST(DustEngine, NewNoteHoldsZeroUntilTheFirstHold) {
    auto e = prepared<DustEngine>(clean());  // holdIncrement 0.25
    e.handleMidi(noteOn(69, 127));
    const std::vector<float> out = render(e, 4);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_NE(out[3], 0.0f);
    EXPECT_NE(e.voices[0].heldValue, 0.0f);
    // The held value lies on the quantiser's grid.
    const float steps = e.voices[0].heldValue * e.levels;
    EXPECT_EQ(steps, std::round(steps));
}

// The coefficient is tan(pi * f / kRate), which grows without bound towards half the sample rate;
// the upper limit of 0.45 * kRate keeps it finite.
TEST(DustEngine, ToneIsClampedToItsRange) {
    const std::pair<float, float> cases[] = {{150.0f, 200.0f}, {3500.0f, 3500.0f}, {30000.0f, 0.45f * kRate}};
    for (const auto& [tone, used] : cases) {
        DustParams p = clean();
        p.toneHz = tone;
        auto e = prepared<DustEngine>(p);
        e.handleMidi(noteOn(60, 100));
        render(e, 1);
        EXPECT_FLOAT_EQ(e.voices[0].filter.g, std::tan(used * 3.1415927f / kRate)) << tone;
        EXPECT_NEAR(e.voices[0].filter.k, 1.802f, 1e-6f);
    }
}

// The seeds differ between voices and none is zero, which matters because a xorshift state of zero
// stays zero.
TEST(DustEngine, NoiseIsSeededPerVoiceAndRepeatable) {
    auto e = prepared<DustEngine>(DustParams{});
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(e.voices[i].noiseState, static_cast<uint32_t>(i + 1) * 0x9E3779B9u);

    // A note on an idle voice draws the slow, then the fast wobble phase.
    e.handleMidi(noteOn(60, 100));
    e.handleMidi(noteOn(67, 100));
    for (int i = 0; i < 2; ++i) {
        // Repeats the voice's two draws on a copy of its seed. The final state must match too, so
        // an extra draw at note start would be noticed.
        uint32_t s = static_cast<uint32_t>(i + 1) * 0x9E3779B9u;
        const float slow = mpc::dsp::xorshift32::uniform(s);
        const float fast = mpc::dsp::xorshift32::uniform(s);
        EXPECT_EQ(e.voices[i].wobblePhase[0], slow);
        EXPECT_EQ(e.voices[i].wobblePhase[1], fast);
        EXPECT_EQ(e.voices[i].noiseState, s);
    }
    EXPECT_NE(e.voices[0].wobblePhase[0], e.voices[1].wobblePhase[0]);

    const std::vector<float> first = render(e, 4096);
    // Reset has to restore the seeds as well as silence the voices; otherwise the second render
    // would differ in wobble and crackle.
    e.reset();
    e.handleMidi(noteOn(60, 100));
    e.handleMidi(noteOn(67, 100));
    EXPECT_EQ(render(e, 4096), first);
}

TEST(DustEngine, CrackleDrawsInOrderAndOnlyWhenOn) {
    // Per sample: u1 decides on a click, which then draws its sign and size;
    // u4, the hiss, is always drawn.
    DustParams p;
    p.crackle = 1.0f;
    auto e = prepared<DustEngine>(p);
    e.handleMidi(noteOn(60, 100));
    // Stop a few samples after the third click, so its value is still large.
    namespace noise = mpc::dsp::xorshift32;
    // Copied after the note-on, since starting the note has already used two draws.
    uint32_t model = e.voices[0].noiseState;
    int clicks = 0, frames = 0, after = 0;
    float click = 0.0f;
    // Counting starts on the frame of the third click, so the loop ends four frames after it. The
    // smallest click, 0.25, has then decayed five times to about 0.232, still above the 0.2
    // checked below.
    while (after < 5) {
        if (noise::uniform(model) < e.crackleRate) {
            const float sign = noise::uniform(model);
            const float amp = 0.25f + 0.6f * noise::uniform(model);
            click = sign < 0.5f ? -amp : amp;
            ++clicks;
        }
        // The hiss value is not needed here, but its draw must be made or the model state would
        // drift from the engine's.
        noise::next(model);
        click *= 0.985f;
        ++frames;
        after += clicks >= 3 ? 1 : 0;
    }
    render(e, frames);
    EXPECT_EQ(e.voices[0].noiseState, model);
    EXPECT_GT(std::fabs(click), 0.2f);
    EXPECT_FLOAT_EQ(e.voices[0].click, click);

    p.crackle = 0.0f;
    e.setParams(p);
    const uint32_t before = e.voices[0].noiseState;
    render(e, 1000);
    // With crackle off not even the hiss may draw, so the state stands still for all 1000 frames.
    EXPECT_EQ(e.voices[0].noiseState, before);
}
