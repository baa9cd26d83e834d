/*
 * Drives the plucked-string engine with MIDI events, renders blocks and checks both the sound and
 * the engine's inner state. A note-on passes through the allocator to a string of the same index,
 * which fills its delay line with one period of noise at once; rendering then loops that period.
 * Several tests therefore read the buffer between the note-on and the first render, while it still
 * holds the bare burst. Others compare two engines sample by sample, which works because prepare
 * gives the noise generators fixed seeds.
 */
#include "opengine/pluck_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine_test_util.h"

namespace {

using enginetest::control;
using enginetest::noteOff;
using enginetest::noteOn;
using enginetest::render;
using opengine::PluckEngine;
using opengine::PluckParams;
using opengine::PluckVoice;

using enginetest::kRate;

// The record's defaults are those of the parameters.
PluckEngine preparedPluck(const PluckParams& p = {}) {
    return enginetest::prepared<PluckEngine>(p);
}

// Equal temperament around note 69 at 440 Hz, so note 57 gives 220 Hz. The note is a double
// because a bent note falls between keys.
double noteHz(double note) {
    return 440.0 * std::exp2((note - 69.0) / 12.0);
}

// Searches only lags within about a fifth of the expected period. For an expected 100 samples that
// is 80 to 121, so a period an octave off, 50 or 200, can't be reported.
double periodOf(const std::vector<float>& x, double expected) {
    return enginetest::estimatePeriod(x, 2048, 4096, int(expected * 0.8), int(expected * 1.2) + 1);
}

}  // namespace

TEST(PluckEngine, PeriodMatchesTheNoteAndFollowsTheBend) {
    // Octaves from 55 Hz to 1760 Hz. The longest period is about 802 samples and the shortest
    // about 25, so the 0.4 % tolerance shrinks to a tenth of a sample at the top: a delay rounded
    // to whole samples could miss it.
    for (int note : {33, 45, 57, 69, 81, 93}) {
        PluckEngine e = preparedPluck();
        e.handleMidi(noteOn(note));
        const auto played = render(e, 8192);
        const double period = kRate / noteHz(note);
        EXPECT_NEAR(periodOf(played, period), period, period * 0.004) << "note " << note;

        // The wheel retunes the sounding string at the next render call.
        e.handleMidi(enginetest::pitchBend(16383));
        const auto bent = render(e, 8192);
        // The wheel's centre is 8192 and its top 16383, so full bend is 8191/8192 of two
        // semitones, just short of the whole.
        const double bentPeriod = kRate / noteHz(note + 2.0 * 8191.0 / 8192.0);
        EXPECT_NEAR(periodOf(bent, bentPeriod), bentPeriod, bentPeriod * 0.004) << "note " << note;
    }
}

TEST(PluckEngine, SilentStringFreesItsSlotWhenItsPeakFollowerHasFallen) {
    PluckParams p;
    p.decayMs = 0.001f;  // the loop dies at once
    PluckEngine e = preparedPluck(p);
    e.handleMidi(noteOn(60));
    // The follower starts at the velocity gain and falls by 0.9995 a sample:
    // below 0.00001 after 23021 samples.
    const auto silent = render(e, 22990);
    EXPECT_EQ(enginetest::peak(silent, 0, silent.size()), 0.0f);
    // Output is already zero, yet the slot stays taken: the follower decides when a string ends,
    // not the samples it puts out.
    EXPECT_TRUE(e.allocator.slots[0].active);
    EXPECT_TRUE(e.strings[0].active);

    // 22990 + 60 = 23050 samples, just past the 23021 at which the follower crosses its threshold.
    // Allocator slot and string must be given up together, or one would count as busy without the
    // other.
    render(e, 60);
    EXPECT_FALSE(e.allocator.slots[0].active);
    EXPECT_EQ(e.allocator.slots[0].note, -1);
    EXPECT_FALSE(e.strings[0].active);
}

TEST(PluckEngine, KeyReleaseShortensTheRingUnlessThePedalHoldsIt) {
    enum Ending { Held, Released, Pedal };
    std::vector<float> tails[3];
    PluckEngine engines[3];
    for (int ending : {Held, Released, Pedal}) {
        PluckEngine& e = engines[ending];
        // Each engine is freshly prepared, so all three pluck the same noise burst and their tails
        // differ only by how the key ends.
        e = preparedPluck();
        if (ending == Pedal) e.handleMidi(control(64, 127));
        e.handleMidi(noteOn(57));
        render(e, 4410);
        if (ending != Held) e.handleMidi(noteOff(57));
        tails[ending] = render(e, 13230);
    }
    // The window runs from 250 to 300 ms after the key-up. At 60 dB per 150 ms a released string
    // has dropped some 100 dB by then, well under the 60 dB asked for below.
    const double held = enginetest::rms(tails[Held], 11025, 13230);
    EXPECT_GT(held, 0.01);
    // Exact equality: with the pedal down a key-up must not alter a single sample.
    EXPECT_EQ(tails[Pedal], tails[Held]);
    // Not cut at the key-up: it dies away, 60 dB in 150 ms.
    EXPECT_GT(enginetest::rms(tails[Released], 0, 64), 0.01);
    EXPECT_LT(enginetest::rms(tails[Released], 11025, 13230), held * 1e-3);
    EXPECT_TRUE(engines[Released].strings[0].releasing);
    EXPECT_FALSE(engines[Pedal].strings[0].releasing);
}

TEST(PluckEngine, NoteOnFillsOnePeriodAtTheBurstLevel) {
    const struct {
        int note;
        float position, pick;
        int velocity;
    } cases[] = {
        {0, 0.0f, 0.0f, 127},   // tuned as 20 Hz, twice the level
        {45, 1.0f, 1.0f, 127},  // 110 Hz: boost sqrt(2)
        {69, 0.5f, 0.5f, 64},
        {108, 0.25f, 0.5f, 127},  // a few samples long
    };
    for (const auto& c : cases) {
        PluckParams p;
        p.position = c.position;
        p.pick = c.pick;
        PluckEngine e = preparedPluck(p);
        e.handleMidi(noteOn(c.note, c.velocity));
        const PluckVoice& s = e.strings[0];
        // The delay is fractional while the burst has whole samples, so its length is the nearest
        // integer, with a floor of 2. The write index must stand right behind the burst for the
        // loop to continue from there.
        const int len = std::max(2, int(s.delay + 0.5f));
        ASSERT_EQ(s.writeIndex, len);
        const std::vector<float> period(s.buffer.begin(), s.buffer.begin() + len);
        double mean = 0.0;
        for (float x : period) mean += x;
        // Low strings are plucked harder, by the square root of 220 Hz over the pitch, kept
        // between 1 and 2. Note 69 would give 0.71 and is held at 1; note 0 would give about 5.2
        // and is held at 2.
        const double boost = std::clamp(std::sqrt(220.0 / noteHz(c.note)), 1.0, 2.0);
        SCOPED_TRACE(testing::Message() << "note " << c.note);
        EXPECT_NEAR(mean / len, 0.0, 1e-4);
        // For note 69 at velocity 64 this is 0.275 * 64 / 127 * 1, about 0.139.
        EXPECT_NEAR(enginetest::rms(period, 0, period.size()), 0.275 * c.velocity / 127.0 * boost, 1e-3);
        // The line beyond the burst must be empty, so nothing but the burst enters the loop.
        EXPECT_EQ(enginetest::peak(s.buffer, size_t(len), s.buffer.size()), 0.0f);
    }
}

TEST(PluckEngine, PickInTheMiddleCancelsTheEvenHarmonics) {
    // The burst is combed at half a period, circularly: its second half is
    // the first half negated.
    PluckParams p;
    p.position = 1.0f;
    int checked = 0;
    for (int note = 30; note < 100; ++note) {
        PluckEngine e = preparedPluck(p);
        e.handleMidi(noteOn(note));
        const PluckVoice& s = e.strings[0];
        const int len = std::max(2, int(s.delay + 0.5f));
        // An odd length has no exact half, so the mirrored samples can't be paired; such notes are
        // passed over.
        if (len % 2 != 0) continue;
        ++checked;
        for (int k = 0; k < len / 2; ++k)
            ASSERT_NEAR(s.buffer[size_t(k + len / 2)], -s.buffer[size_t(k)], 1e-5f) << "note " << note << " k " << k;
    }
    // Makes sure that the skipping above did not leave the test with next to nothing to check.
    EXPECT_GT(checked, 10);
}

TEST(PluckEngine, WithOneVoiceANewNoteReplucksTheStringFromItsLastOutput) {
    PluckEngine e = preparedPluck();
    enginetest::releaseWithOneVoice(e, 60, 1000, 100);
    const float last = e.strings[0].lastOut;
    // A last output of zero would let the carry check below pass without proving anything.
    ASSERT_NE(last, 0.0f);

    e.handleMidi(noteOn(64));
    EXPECT_EQ(enginetest::activeSlots(e), 1);
    EXPECT_EQ(e.allocator.slots[0].note, 64);
    EXPECT_EQ(e.strings[0].carry, last);
    // A flag left over from the old note would make the new one die away at the release rate.
    EXPECT_FALSE(e.strings[0].releasing);
    const auto played = render(e, 8192);
    const double period = kRate / noteHz(64);
    EXPECT_NEAR(periodOf(played, period), period, period * 0.004);
}

TEST(PluckEngine, PrepareSizesTheLinesAndSeedsEveryStringAndResetKeepsTheNoiseGoing) {
    const struct {
        double rate;
        int maxDelay;
        size_t lineSize, scratchSize;
    } cases[] = {{44100.0, 2209, 4096, 4418}, {96000.0, 4804, 8192, 9608}};
    const uint32_t seeds[8] = {0x1236456, 0x1238345, 0x123A234, 0x123C123,
                               0x123E012, 0x123FF01, 0x1241DF0, 0x1243CDF};
    for (const auto& c : cases) {
        PluckEngine e;
        e.prepare(c.rate);
        EXPECT_EQ(e.scratch.size(), c.scratchSize) << c.rate;
        for (int i = 0; i < 8; ++i) {
            const PluckVoice& s = e.strings[i];
            EXPECT_EQ(s.maxDelay, c.maxDelay) << c.rate;
            EXPECT_EQ(s.readLimit, c.maxDelay) << c.rate;
            EXPECT_EQ(s.buffer.size(), c.lineSize) << c.rate;
            EXPECT_EQ(s.mask, int(c.lineSize) - 1) << c.rate;
            EXPECT_EQ(s.seed, seeds[i]) << "string " << i;
        }
    }

    // A fresh prepare plays the same burst again; a reset goes on with the noise.
    PluckEngine a = preparedPluck(), b = preparedPluck();
    a.handleMidi(noteOn(60));
    b.handleMidi(noteOn(60));
    EXPECT_EQ(a.strings[0].buffer, b.strings[0].buffer);
    // The reset frees string 0, so the same note lands on it again; only the noise generator's
    // progress makes the two buffers differ.
    b.reset();
    b.handleMidi(noteOn(60));
    EXPECT_NE(a.strings[0].buffer, b.strings[0].buffer);
}

TEST(PluckEngine, UnpreparedStringsStaySilentAndHoldNoSlot) {
    PluckEngine e;
    e.setParams(PluckParams{});
    e.handleMidi(noteOn(60));
    EXPECT_FALSE(e.strings[0].active);
    EXPECT_EQ(enginetest::activeSlots(e), 0);
    const auto out = render(e, 256);
    EXPECT_EQ(enginetest::peak(out, 0, out.size()), 0.0f);

    // A string by itself, without engine or allocator: render returns false to say it is not
    // sounding, and leaves the buffer at zero.
    PluckVoice string;
    float buf[16] = {};
    EXPECT_FALSE(string.render(buf, 16));
    EXPECT_EQ(enginetest::peak(std::vector<float>(buf, buf + 16), 0, 16), 0.0f);
}
