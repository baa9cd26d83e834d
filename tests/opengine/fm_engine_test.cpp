/*
 * Compares FmEngine's output and voice state with a plain sample-by-sample renderer, then tests
 * pitch, envelope end, voice takeover and ratio clamping one by one. For a comparison, an engine
 * is set up, copied, and the pair receives identical MIDI events and state writes. sameBlock then
 * renders one block on each and checks the samples before the voices. Both engines move on with
 * each call, so the state left by one block feeds the next and they must never be driven apart.
 * The remaining tests listen to a single engine through a sine fit, levels and its public voice
 * and slot fields.
 */
#include "opengine/fm_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine_test_util.h"
#include "mpc/dsp/dsp_helpers.h"
#include "opengine/engine_common.h"
#include "tests/support/same_bits.h"

namespace {

using enginetest::noteOff;
using enginetest::noteOn;
using enginetest::render;
using opengine::FmEngine;
using opengine::FmParams;

using enginetest::kRate;

// Index 3 selects the ratio 2.0, as the clamping test shows. Tests vary depth, feedback and decay
// and leave the rest fixed.
FmParams fmParams(float depth, float feedback, float decayMs = 700.0f) {
    FmParams p;
    p.ratioIndex = 3;
    p.depth = depth;
    p.feedback = feedback;
    p.decayMs = decayMs;
    p.releaseMs = 250.0f;
    p.velSens = 1.0f;
    return p;
}

// Fits x[n+1] + x[n-1] = 2 cos(w) x[n], which only a single sine obeys.
struct SineFit {
    double freq;      // Hz
    double residual;  // misfit relative to the signal
};
// Least squares over the neighbour relation: c = sum((x[n+1] + x[n-1]) * x[n]) / (2 * sum(x[n]^2))
// estimates cos(w). Samples begin to end - 1 are read. Silence gives 0 / 0, and the resulting NaN
// fails the comparisons made on it.
SineFit fitSine(const std::vector<float>& x, size_t begin, size_t end) {
    double num = 0.0, den = 0.0;
    for (size_t n = begin + 1; n + 1 < end; ++n) {
        num += (double(x[n + 1]) + x[n - 1]) * x[n];
        den += 2.0 * double(x[n]) * x[n];
    }
    const double c = num / den;
    double err = 0.0, sig = 0.0;
    // A second pass is needed because the misfit depends on the finished c. A partial at w2 leaves
    // an error of 2 * (cos(w2) - cos(w)) times its amplitude, so partials far from the fitted
    // pitch weigh more.
    for (size_t n = begin + 1; n + 1 < end; ++n) {
        const double e = double(x[n + 1]) + x[n - 1] - 2.0 * c * x[n];
        err += e * e;
        sig += double(x[n]) * x[n];
    }
    return {std::acos(c) * kRate / (2.0 * M_PI), std::sqrt(err / sig)};
}

// FmEngine::render as it was written first: sample by sample, each sample's
// voices in index order, through WavetableSine::process.
void referenceRender(FmEngine& e, float* out, int frames) {
    if (frames < 1) return;
    // Glide advances once per block and the frequencies below stay fixed for its whole length.
    // Results therefore depend on how the audio is cut into blocks, and both renderers need the
    // same frame count.
    opengine::updateGlide(e, frames);
    int live[FmEngine::kVoices];
    int count = 0;
    for (int i = 0; i < FmEngine::kVoices; ++i) {
        FmEngine::Voice& v = e.voices[i];
        // A voice that is idle at the start keeps its old oscillator increments, which sameVoices
        // compares too.
        if (v.stage == FmEngine::Idle) continue;
        const float f = opengine::glideFrequency(e, v);
        v.carrier.setFrequency(f);
        v.modulator.setFrequency(f * e.ratio);
        live[count++] = i;
    }
    for (int s = 0; s < frames && count > 0; ++s) {
        // No increment here: when a voice ends, the next one moves into position k and must still
        // be rendered for this sample.
        for (int k = 0; k < count;) {
            const int i = live[k];
            FmEngine::Voice& v = e.voices[i];
            if (v.stage == FmEngine::Attack) {
                v.env += e.attackInc;
                // The sample that reaches 1 sounds at exactly 1, and decay starts with the next
                // sample. A NaN level fails this test and the one for the end level, so such a
                // voice keeps running.
                if (v.env >= 1.0f) {
                    v.env = 1.0f;
                    v.stage = FmEngine::Decay;
                }
            } else {
                v.env -= (v.stage == FmEngine::Decay ? e.decayCoef : e.releaseCoef) * v.env;
                // The level shrinks by a constant fraction per sample and never reaches zero by
                // itself, so the voice ends at 0.0001, 80 dB below full level.
                if (v.env < 0.0001f) {
                    v.stage = FmEngine::Idle;
                    v.env = 0.0f;
                    opengine::endVoice(e, i);
                    // Closes the gap while keeping index order, since float addition gives
                    // different bits in another order. With live = {0, 2, 5} and k = 1, the list
                    // becomes {0, 5}.
                    std::copy(live + k + 1, live + count, live + k);
                    --count;
                    // Skips the oscillators, so an ending voice adds nothing for this sample and
                    // its phases and feedback memory stay as the previous sample left them.
                    continue;
                }
            }
            // The modulator runs first, fed with its own output from the sample before. The
            // envelope scales the modulation as well as the loudness, so the tone gets purer as it
            // fades.
            const float mod = v.modulator.process(e.feedbackAmount * v.modOut);
            v.modOut = mod;
            const float car = v.carrier.process(e.modIndex * v.env * mod);
            // Adds to what the buffer holds, and each voice is flushed before the sum rather than
            // after it.
            out[s] += mpc::dsp::flushTiny(car * v.env * v.velocityGain * 0.25f);
            ++k;
        }
    }
}

// Every field render changes, bit for bit.
::testing::AssertionResult sameVoices(const FmEngine& a, const FmEngine& b) {
    for (int i = 0; i < FmEngine::kVoices; ++i) {
        const FmEngine::Voice &x = a.voices[i], &y = b.voices[i];
        // Both arrays list the fields in the same order, so the number in a failure message
        // identifies the field: 4 is env, 5 is modOut.
        const float fx[] = {x.carrier.phase, x.carrier.inc, x.modulator.phase, x.modulator.inc,
                            x.env, x.modOut, x.currentPitch};
        const float fy[] = {y.carrier.phase, y.carrier.inc, y.modulator.phase, y.modulator.inc,
                            y.env, y.modOut, y.currentPitch};
        for (size_t f = 0; f < std::size(fx); ++f)
            if (!sameBits(fx[f], fy[f]))
                return ::testing::AssertionFailure() << "voice " << i << " field " << f << ": "
                                                     << fx[f] << " vs " << fy[f];
        if (x.stage != y.stage || x.note != y.note)
            return ::testing::AssertionFailure() << "voice " << i << " stage or note";
        if (a.allocator.slots[i].active != b.allocator.slots[i].active)
            return ::testing::AssertionFailure() << "slot " << i;
    }
    return ::testing::AssertionSuccess();
}

// Renders one block with `a` and with the reference on `b`, each into a copy
// of `out`; both outputs and every voice must agree bit for bit.
::testing::AssertionResult sameBlock(FmEngine& a, FmEngine& b, const std::vector<float>& out) {
    std::vector<float> outA = out, outB = out;
    const int frames = static_cast<int>(out.size());
    a.render(outA.data(), frames);
    referenceRender(b, outB.data(), frames);
    for (int s = 0; s < frames; ++s)
        if (!sameBits(outA[size_t(s)], outB[size_t(s)]))
            return ::testing::AssertionFailure()
                   << "sample " << s << ": " << outA[size_t(s)] << " vs " << outB[size_t(s)];
    // Reached once the samples agree. It catches state that has drifted without being heard yet,
    // such as a wrong phase on a voice that is almost silent.
    return sameVoices(a, b);
}

}  // namespace

// Many voices at once, chords, releases and voices running out inside blocks
// of every length, glide and bend, ordinary and outlandish settings (some
// non-finite), and output buffers that already hold sound (or -0): the output
// and every voice come out bit for bit as the sample-by-sample reference.
TEST(FmEngine, RenderMatchesTheSampleBySampleReferenceBitForBit) {
    // The fixed seed repeats the same cases on each run with a given standard library. The
    // distributions may draw differently in another library.
    std::mt19937 rng(1234);
    const auto uniform = [&rng](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    const auto chance = [&rng](double p) { return std::bernoulli_distribution(p)(rng); };
    for (int run = 0; run < 300; ++run) {
        FmParams p;
        p.ratioIndex = static_cast<int>(rng() % 8);
        p.depth = chance(0.2) ? 0.0f : uniform(0.0f, 1.0f);
        p.feedback = chance(0.4) ? 0.0f : uniform(0.0f, 1.0f);
        // Short times let voices run out inside blocks: a 1 ms decay at 48 kHz needs about 9.21 *
        // 48 = 442 samples from full level to the end.
        p.decayMs = chance(0.3) ? uniform(1.0f, 30.0f) : uniform(20.0f, 4000.0f);
        p.releaseMs = chance(0.3) ? uniform(0.5f, 10.0f) : uniform(5.0f, 3000.0f);
        p.velSens = uniform(0.0f, 1.0f);
        // One run in ten replaces a single setting and keeps the others ordinary.
        if (run % 10 == 9) {
            // Settings out of every range the instrument gives.
            const float odd[] = {-5.0f, 0.0f, 1e29f, 1e35f, -1e35f, INFINITY, -INFINITY, NAN, 1e-30f};
            const auto pick = [&] { return odd[rng() % std::size(odd)]; };
            switch (rng() % 5) {
                case 0: p.depth = pick(); break;
                case 1: p.feedback = pick(); break;
                case 2: p.decayMs = pick(); break;
                case 3: p.releaseMs = pick(); break;
                default: p.velSens = pick(); break;
            }
        }
        FmEngine a;
        a.prepare(run % 3 == 0 ? 44100.0 : 48000.0);
        a.setParams(p);
        a.maxVoices = 1 + static_cast<int>(rng() % 8);
        a.glideTime = chance(0.3) ? uniform(0.001f, 0.3f) : 0.0f;
        // Copied after all settings are in place and before any event, so both engines start out
        // identical.
        FmEngine b = a;
        SCOPED_TRACE(testing::Message() << "run " << run);
        for (int block = 0; block < 120; ++block) {
            std::vector<mpc::MidiEvent> events;
            if (chance(0.15) || block == 0) {
                // Up to nine notes against a limit of one to eight voices, so notes also have to
                // take over voices in use.
                const int notes = 1 + static_cast<int>(rng() % 9);
                for (int n = 0; n < notes; ++n)
                    events.push_back(noteOn(30 + static_cast<int>(rng() % 70),
                                            1 + static_cast<int>(rng() % 127)));
            }
            if (chance(0.1)) events.push_back(noteOff(30 + static_cast<int>(rng() % 70)));
            if (chance(0.05)) events.push_back(enginetest::pitchBend(static_cast<int>(rng() % 16384)));
            // Controller 123 is All Notes Off in the MIDI standard.
            if (chance(0.03)) events.push_back(enginetest::control(123, 0));
            for (const auto& e : events) {
                a.handleMidi(e);
                b.handleMidi(e);
            }
            if ((run % 10 == 4 || run % 10 == 9) && chance(0.1)) {
                // A voice's state out of its range, as only a direct write makes it.
                const float odd[] = {NAN, INFINITY, -INFINITY, 2.0f, -1.0f, 1e38f};
                const int i = static_cast<int>(rng() % FmEngine::kVoices);
                const float x = odd[rng() % std::size(odd)];
                for (FmEngine* e : {&a, &b}) {
                    FmEngine::Voice& v = e->voices[i];
                    // The field stays the same throughout a run: run 4 writes the modulator phase,
                    // 14 the carrier phase, 24 the envelope and 34 the feedback memory.
                    switch (run / 10 % 4) {
                        case 0: v.modulator.phase = x; break;
                        case 1: v.carrier.phase = x; break;
                        case 2: v.env = x; break;
                        default: v.modOut = x; break;
                    }
                }
            }
            const int frames = chance(0.5) ? 64 : 1 + static_cast<int>(rng() % 200);
            std::vector<float> outA(static_cast<size_t>(frames));
            // Adding +0 to -0 gives +0, so a buffer of -0 reveals a renderer that adds silence
            // where the reference leaves the sample alone.
            if (chance(0.2))
                std::fill(outA.begin(), outA.end(), -0.0f);
            else if (chance(0.3))
                for (float& x : outA) x = uniform(-1.0f, 1.0f);
            ASSERT_TRUE(sameBlock(a, b, outA)) << "block " << block;
        }
    }
}

// Depth and feedback as large as the SSE lanes take them, with feedback
// memories written from outside at and past the size they accept.
TEST(FmEngine, RenderMatchesTheReferenceAtTheEdgesOfWhatTheLanesTake) {
    for (const float memory : {2.0f, -2.0f, 2.5f, 1e38f, -INFINITY}) {
        FmParams p = fmParams(1e29f, 1e29f);
        FmEngine a = enginetest::prepared<FmEngine>(p);
        for (int note = 50; note < 58; ++note) a.handleMidi(noteOn(note));
        FmEngine b = a;
        const std::vector<float> silence(64, 0.0f);
        ASSERT_TRUE(sameBlock(a, b, silence));
        // The first sample reads this value and then overwrites it with the modulator's output.
        // The later blocks check that its effect on the phases and the feedback agrees too.
        a.voices[3].modOut = b.voices[3].modOut = memory;
        SCOPED_TRACE(testing::Message() << "feedback memory " << memory);
        for (int block = 0; block < 4; ++block) ASSERT_TRUE(sameBlock(a, b, silence));
    }
}

TEST(FmEngine, DepthZeroIsAPureSineAtTheNotePitchWhateverTheFeedback) {
    struct Case {
        int note;
        float depth, feedback;
        bool pure;
    };
    const Case cases[] = {
        {45, 0.0f, 0.0f, true}, {69, 0.0f, 1.0f, true}, {93, 0.0f, 0.5f, true},
        {69, 0.3f, 0.0f, false},  // the fit does hear modulation
    };
    for (const Case& c : cases) {
        FmEngine e = enginetest::prepared<FmEngine>(fmParams(c.depth, c.feedback));
        e.handleMidi(noteOn(c.note));
        const auto out = render(e, 8192);
        // Skipping 200 samples leaves out the 2 ms attack, about 88 samples, whose rising level
        // would add to the misfit. The slow 700 ms decay barely disturbs the fit.
        const SineFit fit = fitSine(out, 200, out.size());
        const double expected = 440.0 * std::exp2((c.note - 69) / 12.0);
        SCOPED_TRACE(testing::Message() << "note " << c.note << " depth " << c.depth << " feedback "
                                        << c.feedback);
        if (c.pure) {
            EXPECT_LT(fit.residual, 1e-3);
            // One part in ten thousand is 0.044 Hz at note 69, less than a fifth of a cent.
            EXPECT_NEAR(fit.freq, expected, expected * 1e-4);
        } else {
            EXPECT_GT(fit.residual, 0.01);
        }
    }
}

TEST(FmEngine, HeldNoteDiesAfterItsDecayAndFreesItsSlot) {
    FmEngine e = enginetest::prepared<FmEngine>(fmParams(0.4f, 0.2f, 20.0f));
    e.handleMidi(noteOn(69));
    // 2 ms attack, then 9.21 time constants of 20 ms down to the end level.
    const auto sounding = render(e, 8000);
    EXPECT_GT(enginetest::rms(sounding, 7000, 8000), 0.0);
    EXPECT_TRUE(e.allocator.slots[0].active);

    // The end falls near sample 88 + 9.21 * 882 = 8212, about 212 samples into this tail. The note
    // still sounds at 8000, and the window from 300 to 400 must be exactly silent.
    const auto tail = render(e, 400);
    EXPECT_FALSE(e.allocator.slots[0].active);
    EXPECT_EQ(e.voices[0].note, -1);
    EXPECT_EQ(e.voices[0].stage, FmEngine::Idle);
    EXPECT_EQ(enginetest::peak(tail, 300, 400), 0.0f);

    // The key comes up after the note has gone: nothing left to release.
    e.handleMidi(noteOff(69));
    EXPECT_EQ(enginetest::activeSlots(e), 0);
    EXPECT_EQ(e.voices[0].stage, FmEngine::Idle);
}

TEST(FmEngine, WithOneVoiceANewNoteRetriggersTheReleasingVoiceFromItsLevel) {
    FmEngine e = enginetest::prepared<FmEngine>(fmParams(0.5f, 0.3f));
    enginetest::releaseWithOneVoice(e, 60, 4410, 2205);
    ASSERT_EQ(e.voices[0].stage, FmEngine::Release);

    // This copy carries on with the release as if no new note had come, which gives the sound to
    // compare with.
    FmEngine untouched = e;
    const float level = e.voices[0].env;
    e.handleMidi(noteOn(64));
    EXPECT_EQ(enginetest::activeSlots(e), 1);
    EXPECT_EQ(e.allocator.slots[0].note, 64);
    EXPECT_EQ(e.voices[0].note, 64);
    // The takeover must leave both phases and the feedback memory alone, as restarting them would
    // make the waveform jump.
    EXPECT_EQ(e.voices[0].carrier.phase, untouched.voices[0].carrier.phase);
    EXPECT_EQ(e.voices[0].modulator.phase, untouched.voices[0].modulator.phase);
    EXPECT_EQ(e.voices[0].modOut, untouched.voices[0].modOut);

    const auto after = render(e, 10);
    const auto reference = render(untouched, 10);
    // The level rises linearly from where it was.
    EXPECT_EQ(e.voices[0].stage, FmEngine::Attack);
    // Ten steps of a 2 ms attack add about 10 / 88 = 0.11, so the releasing level has room to rise
    // without reaching 1 and leaving the attack.
    EXPECT_NEAR(e.voices[0].env, level + 10.0f * e.attackInc, 1e-5f);
    // No click: the first sample carries on from the old sound.
    EXPECT_NEAR(after[0], reference[0], 0.01f);

    // A second takeover, this time of a voice still in its attack.
    e.handleMidi(noteOn(67));
    EXPECT_EQ(enginetest::activeSlots(e), 1);
    EXPECT_EQ(e.voices[0].note, 67);
}

TEST(FmEngine, RatioIndexIsClampedToTheTable) {
    const struct {
        int index;
        float ratio;
    } cases[] = {{3, 2.0f}, {0, 0.5f}, {-1, 0.5f}, {7, 7.0f}, {9, 7.0f}};
    for (const auto& c : cases) {
        // The ratio depends on setParams alone here, so the engine is not prepared.
        FmEngine e;
        FmParams p = fmParams(0.4f, 0.0f);
        p.ratioIndex = c.index;
        e.setParams(p);
        EXPECT_EQ(e.ratio, c.ratio) << "index " << c.index;
    }
}
