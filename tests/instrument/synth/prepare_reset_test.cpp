/*
 * Checks what prepare and reset leave behind: gain smoothing, animation steps, key and voice
 * state, the active engine and saved state. prepare takes the sample rate and derives from it, and
 * reset then brings the running state in line with the parameters without a glide. Blocks rendered
 * before and after show whether sound stops, starts or stays finite. Tests that need an untouched
 * instrument replace the fixture's one with makeSynth().
 */
#include <cmath>

#include "block_fixture.h"

namespace {

using namespace param;

using PrepareReset = SynthBlock;

TEST_F(PrepareReset, GainCoefficientIsTenMilliseconds) {
    // The expected value is 1 - exp(-1 / 441), as 10 ms at 44100 Hz are 441 samples.
    EXPECT_NEAR(synth->gainCoef, 0.0022650f, 1e-7f);
    EXPECT_EQ(synth->preparedRate, 44100.0f);
    // At 50 Hz, 10 ms is only half a sample, so the coefficient becomes 1 and the gain reaches its
    // target in one step.
    synth->prepare(50.0, kFrames);
    EXPECT_EQ(synth->gainCoef, 1.0f);
}

TEST_F(PrepareReset, StartsAtTheSetVolumeWithoutARamp) {
    set(kVolume, -6.0f);
    synth->reset();
    // -6 dB is 10^(-6 / 20) = 0.5011872.
    EXPECT_NEAR(synth->gainCurrent, 0.5011872f, 1e-6f);
    EXPECT_EQ(synth->gainTarget, synth->gainCurrent);
    run();
    EXPECT_NEAR(synth->gainCurrent, 0.5011872f, 1e-6f);

    // A later change glides by 0.2265 % of the distance per sample.
    const float g0 = synth->gainCurrent;
    set(kVolume, 0.0f);
    run();
    // After a 64-frame block about 86.5 % of the distance remains, so the gain has moved from
    // 0.501 to roughly 0.569.
    EXPECT_NEAR(synth->gainCurrent, 1.0f - (1.0f - g0) * std::pow(1.0f - 0.0022650f, 64.0f), 1e-5f);
}

TEST_F(PrepareReset, AnimationStepsFromTheAnimationLevels) {
    set(kAnimTexture, 62.5f);
    set(kAnimSpace, 37.4f);
    set(kAnimFocus, 100.0f);
    synth->animOn.fill(true);
    synth->padActivity = synth->noteActivity = 0.5f;
    synth->reset();
    // One step covers 25 %: 62.5 / 25 = 2.5 gives 3, and 37.4 / 25 = 1.496 gives 1. Motion is not
    // set here and stays at step 0.
    EXPECT_EQ(synth->animStep[0], 3);  // 2.5 rounds up
    EXPECT_EQ(synth->animStep[1], 1);
    EXPECT_EQ(synth->animStep[2], 0);
    EXPECT_EQ(synth->animStep[3], 4);
    for (bool on : synth->animOn) EXPECT_FALSE(on);
    EXPECT_EQ(synth->padActivity, 0.0f);
    EXPECT_EQ(synth->noteActivity, 0.0f);
}

TEST_F(PrepareReset, SilencesEveryEngineAndKeepsTheNoteMap) {
    for (int e = 0; e < OPSynth::kEngineCount; ++e) engineNoteOn(e, 60);
    synth->noteMap[60] = 72;
    synth->keyDown[60] = 1;
    synth->keysDown = 1;
    synth->monoCount = 2;
    synth->monoNote = 60;
    // The engines must be heard before the reset, otherwise the silence after it would prove
    // nothing.
    run();
    run();
    EXPECT_FALSE(silent(left));

    synth->reset();
    EXPECT_EQ(synth->noteMap[60], 72);
    EXPECT_EQ(synth->keyDown[60], 0);
    EXPECT_EQ(synth->keysDown, 0);
    EXPECT_EQ(synth->monoCount, 0);
    EXPECT_EQ(synth->monoNote, -1);
    for (int e = 0; e < OPSynth::kEngineCount; ++e) EXPECT_EQ(held(e), 0) << e;
    run();
    EXPECT_TRUE(silent(left));
    EXPECT_TRUE(silent(right));
}

TEST_F(PrepareReset, AdoptsTheEngineWithoutReleasing) {
    noteOn(60);
    run();
    ASSERT_EQ(synth->activeEngine, 2);
    set(kEngine, 6.0f);
    synth->reset();
    EXPECT_EQ(synth->activeEngine, 6);
    EXPECT_EQ(synth->macroEngine, 6);
    EXPECT_TRUE(synth->programRecheck);
    EXPECT_EQ(synth->tapeTailFrames, 0);
}

// A rate that is not finite and positive is refused: every block is silent,
// notes included, until a good prepare; nothing aborts on the way.
TEST_F(PrepareReset, RefusesARateThatIsNotFiniteAndPositive) {
    // NaN compares false with everything, so a plain test for rate <= 0 would let it through; the
    // infinities need a check of their own as well.
    const double kBad[] = {0.0, -0.0, -44100.0, std::nan(""), INFINITY, -INFINITY};
    for (double rate : kBad) {
        SCOPED_TRACE(rate);
        // The first pass uses an instrument that already had a good rate, which must not stay in
        // force after the refused one.
        for (bool fresh : {false, true}) {
            if (fresh) synth = makeSynth();  // never prepared before
            synth->prepare(rate, kFrames);
            synth->reset();
            for (int e = 0; e < OPSynth::kEngineCount; ++e) engineNoteOn(e, 60);
            noteOn(64);
            run();
            run();
            EXPECT_TRUE(silent(left));
            EXPECT_TRUE(silent(right));

            // A good prepare alone has to bring the sound back, without another reset. The finite
            // check then shows that the bad rate left nothing behind in the signal.
            synth->prepare(48000.0, kFrames);
            EXPECT_EQ(synth->preparedRate, 48000.0f);
            noteOn(64);
            run();
            run();
            EXPECT_FALSE(silent(left));
            for (float y : left) ASSERT_TRUE(std::isfinite(y));
        }
    }
}

// Every parameter and the extra state, saved from one instrument and restored
// into another, come back exactly, before a prepare or followed by a reset.
TEST_F(PrepareReset, RestoredStateComesBackAsSaved) {
    struct Case {
        int engine, row;
    };
    // Row 12 lies past the end of engine 2's nine factory programs, so a row without a program is
    // covered too.
    const Case cases[] = {{0, 9}, {1, 3}, {2, 12}, {3, 5}, {5, 2}, {7, 8}};
    for (const Case& c : cases) {
        for (bool beforePrepare : {true, false}) {
            SCOPED_TRACE(testing::Message() << "engine " << c.engine << " row " << c.row
                                            << (beforePrepare ? " before prepare" : " then reset"));
            synth = makeSynth();
            synth->prepare(44100.0, kFrames);
            set(kEngine, float(c.engine));
            run();
            set(kPreset, float(c.row));
            run();
            run();
            std::vector<float> saved;
            for (const auto& v : synth->values) saved.push_back(v->load());
            std::vector<uint8_t> extra;
            synth->saveExtraState(extra);

            synth = makeSynth();
            if (!beforePrepare) {
                synth->prepare(44100.0, kFrames);
                run();
            }
            // The engine and preset values are restored along with all others. If the following
            // blocks took them for a new choice and loaded that program, its values would replace
            // restored ones and the exact comparison below would fail.
            for (size_t i = 0; i < saved.size(); ++i) synth->setNormalised(int32_t(i), saved[i]);
            synth->loadExtraState(extra.data(), extra.size());
            if (beforePrepare)
                synth->prepare(44100.0, kFrames);
            else
                synth->reset();
            run();
            synth->reset();
            run();
            for (size_t i = 0; i < saved.size(); ++i)
                EXPECT_EQ(synth->values[i]->load(), saved[i]) << synth->params[i].id;
            std::vector<uint8_t> extraAfter;
            synth->saveExtraState(extraAfter);
            EXPECT_EQ(extraAfter, extra);
        }
    }
}

}  // namespace
