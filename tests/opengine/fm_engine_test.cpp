#include "opengine/fm_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine_test_util.h"

namespace {

using enginetest::noteOff;
using enginetest::noteOn;
using enginetest::render;
using opengine::FmEngine;
using opengine::FmParams;

using enginetest::kRate;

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
SineFit fitSine(const std::vector<float>& x, size_t begin, size_t end) {
    double num = 0.0, den = 0.0;
    for (size_t n = begin + 1; n + 1 < end; ++n) {
        num += (double(x[n + 1]) + x[n - 1]) * x[n];
        den += 2.0 * double(x[n]) * x[n];
    }
    const double c = num / den;
    double err = 0.0, sig = 0.0;
    for (size_t n = begin + 1; n + 1 < end; ++n) {
        const double e = double(x[n + 1]) + x[n - 1] - 2.0 * c * x[n];
        err += e * e;
        sig += double(x[n]) * x[n];
    }
    return {std::acos(c) * kRate / (2.0 * M_PI), std::sqrt(err / sig)};
}

}  // namespace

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
        const SineFit fit = fitSine(out, 200, out.size());
        const double expected = 440.0 * std::exp2((c.note - 69) / 12.0);
        SCOPED_TRACE(testing::Message() << "note " << c.note << " depth " << c.depth << " feedback "
                                        << c.feedback);
        if (c.pure) {
            EXPECT_LT(fit.residual, 1e-3);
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

    FmEngine untouched = e;
    const float level = e.voices[0].env;
    e.handleMidi(noteOn(64));
    EXPECT_EQ(enginetest::activeSlots(e), 1);
    EXPECT_EQ(e.allocator.slots[0].note, 64);
    EXPECT_EQ(e.voices[0].note, 64);
    EXPECT_EQ(e.voices[0].carrier.phase, untouched.voices[0].carrier.phase);
    EXPECT_EQ(e.voices[0].modulator.phase, untouched.voices[0].modulator.phase);
    EXPECT_EQ(e.voices[0].modOut, untouched.voices[0].modOut);

    const auto after = render(e, 10);
    const auto reference = render(untouched, 10);
    // The level rises linearly from where it was.
    EXPECT_EQ(e.voices[0].stage, FmEngine::Attack);
    EXPECT_NEAR(e.voices[0].env, level + 10.0f * e.attackInc, 1e-5f);
    // No click: the first sample carries on from the old sound.
    EXPECT_NEAR(after[0], reference[0], 0.01f);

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
        FmEngine e;
        FmParams p = fmParams(0.4f, 0.0f);
        p.ratioIndex = c.index;
        e.setParams(p);
        EXPECT_EQ(e.ratio, c.ratio) << "index " << c.index;
    }
}
