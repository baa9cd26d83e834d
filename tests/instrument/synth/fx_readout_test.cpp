/*
 * Checks how parameter values arrive in the settings of the effect rack, the tape echo and the
 * macros, and when those stages run or rest. A test sets parameters, then either calls a readout
 * method directly (fxParams, tapeParams, macroParams) or renders a block with run(). Percentages
 * are expected as fractions, while times, rates, decibels and ratios keep their numbers. State
 * such as tapeTailFrames carries over from block to block, so the order of the calls within a test
 * matters.
 */
#include <cmath>

#include "block_fixture.h"

namespace {

using namespace param;

using FxReadout = SynthBlock;

TEST_F(FxReadout, EffectParametersFillTheRackSettings) {
    // A row holds a parameter, the value to set, a getter for the field it feeds and the value
    // expected there. A resonance of 70 has to arrive as 0.7, but a ratio of 8 stays 8. Switches
    // and the filter type are cast to float so that one row type serves all fields.
    const ParamRow<FxSettings> rows[] = {
        {kFltOn, 1.0f, [](auto& s) { return float(s.filterOn); }, 1.0f},
        {kFltType, 2.0f, [](auto& s) { return float(s.filterType); }, 2.0f},
        {kFltCutoff, 500.0f, [](auto& s) { return s.filterCutoffHz; }, 500.0f},
        {kFltReso, 70.0f, [](auto& s) { return s.filterResonance; }, 0.7f},
        {kFltLfo, 25.0f, [](auto& s) { return s.filterLfoDepth; }, 0.25f},
        {kFltLforate, 2.0f, [](auto& s) { return s.filterLfoRateHz; }, 2.0f},
        {kGtOn, 1.0f, [](auto& s) { return float(s.gateOn); }, 1.0f},
        {kGtThresh, -30.0f, [](auto& s) { return s.gateThresholdDb; }, -30.0f},
        {kGtAttack, 5.0f, [](auto& s) { return s.gateAttackMs; }, 5.0f},
        {kGtHold, 200.0f, [](auto& s) { return s.gateHoldMs; }, 200.0f},
        {kGtRelease, 500.0f, [](auto& s) { return s.gateReleaseMs; }, 500.0f},
        {kGtRange, -20.0f, [](auto& s) { return s.gateRangeDb; }, -20.0f},
        {kCpOn, 1.0f, [](auto& s) { return float(s.compOn); }, 1.0f},
        {kCpThresh, -24.0f, [](auto& s) { return s.compThresholdDb; }, -24.0f},
        {kCpRatio, 8.0f, [](auto& s) { return s.compRatio; }, 8.0f},
        {kCpAttack, 2.0f, [](auto& s) { return s.compAttackMs; }, 2.0f},
        {kCpRelease, 300.0f, [](auto& s) { return s.compReleaseMs; }, 300.0f},
        {kCpMakeup, 6.0f, [](auto& s) { return s.compMakeupDb; }, 6.0f},
        {kCpMix, 50.0f, [](auto& s) { return s.compMix; }, 0.5f},
        {kChOn, 1.0f, [](auto& s) { return float(s.chorusOn); }, 1.0f},
        {kChRate, 1.5f, [](auto& s) { return s.chorusRateHz; }, 1.5f},
        {kChDepth, 80.0f, [](auto& s) { return s.chorusDepth; }, 0.8f},
        {kChDelay, 20.0f, [](auto& s) { return s.chorusDelayMs; }, 20.0f},
        {kChFb, 35.0f, [](auto& s) { return s.chorusFeedback; }, 0.35f},
        {kChMix, 65.0f, [](auto& s) { return s.chorusMix; }, 0.65f},
        {kDlOn, 1.0f, [](auto& s) { return float(s.delayOn); }, 1.0f},
        {kDlTime, 500.0f, [](auto& s) { return s.delayTimeMs; }, 500.0f},
        {kDlFb, 92.0f, [](auto& s) { return s.delayFeedback; }, 0.92f},
        {kDlTone, 20.0f, [](auto& s) { return s.delayTone; }, 0.2f},
        {kDlSpread, 100.0f, [](auto& s) { return s.delaySpread; }, 1.0f},
        {kDlMix, 45.0f, [](auto& s) { return s.delayMix; }, 0.45f},
        {kRvOn, 1.0f, [](auto& s) { return float(s.reverbOn); }, 1.0f},
        {kRvSize, 90.0f, [](auto& s) { return s.reverbSize; }, 0.9f},
        {kRvDamp, 10.0f, [](auto& s) { return s.reverbDamp; }, 0.1f},
        {kRvPre, 100.0f, [](auto& s) { return s.reverbPreDelayMs; }, 100.0f},  // ms, not %
        {kRvMix, 55.0f, [](auto& s) { return s.reverbMix; }, 0.55f},
    };
    // fxParams fills fxChain.settings in place, so it has to run before the settings are handed
    // back for the getters to read.
    expectFields(rows, [this] {
        synth->fxParams();
        return synth->fxChain.settings;
    });
}

TEST_F(FxReadout, SwitchedOffStagesRestartFresh) {
    set(kFltOn, 1.0f);
    set(kGtOn, 1.0f);
    set(kCpOn, 1.0f);
    // The first block has to raise the running flags; without that, finding them false after the
    // second block would prove nothing about switching off.
    run();
    EXPECT_TRUE(synth->fxChain.filterRunning);
    EXPECT_TRUE(synth->fxChain.gateRunning);
    EXPECT_TRUE(synth->fxChain.compRunning);
    set(kFltOn, 0.0f);
    set(kGtOn, 0.0f);
    set(kCpOn, 0.0f);
    run();
    EXPECT_FALSE(synth->fxChain.filterRunning);
    EXPECT_FALSE(synth->fxChain.gateRunning);
    EXPECT_FALSE(synth->fxChain.compRunning);
}

TEST_F(FxReadout, TapeParametersAndTheirUnits) {
    set(kTpTime, 450.0f);
    set(kTpFb, 60.0f);
    set(kTpTone, 25.0f);
    set(kTpDrive, 80.0f);
    set(kTpWow, 10.0f);
    set(kTpFlutter, 90.0f);
    set(kTpMix, 35.0f);
    const TapeSettings s = synth->tapeParams();
    EXPECT_NEAR(s.timeMs, 450.0f, 0.01f);
    EXPECT_NEAR(s.feedback, 0.6f, 1e-6f);
    EXPECT_NEAR(s.tone, 0.25f, 1e-6f);
    EXPECT_NEAR(s.drive, 0.8f, 1e-6f);
    EXPECT_NEAR(s.wow, 0.1f, 1e-6f);
    EXPECT_NEAR(s.flutter, 0.9f, 1e-6f);
    EXPECT_NEAR(s.mix, 0.35f, 1e-6f);
    EXPECT_EQ(s.outputGain, 1.0f);
    EXPECT_EQ(synth->tapeEngine.settings().mix, s.mix);  // handed to the echo
}

TEST_F(FxReadout, TapeRunsWhileMixedInAndForAQuarterSecondAfter) {
    noteOn(60);
    run();
    EXPECT_EQ(synth->tapeTailFrames, 0);  // mix 0: the stage stays idle

    set(kTpMix, 50.0f);
    run();
    // A quarter of a second at 44100 Hz is 11025 frames. The count still stands at its full length
    // after a block with the mix up, so the tail runs down only once the mix is 0.
    EXPECT_EQ(synth->tapeTailFrames, 11025);

    set(kTpMix, 0.0f);
    int tailBlocks = 0;
    // The block that first sees mix 0 already counts. With 64 frames a block, 172 blocks use up
    // 11008 frames and leave 17, so a 173rd is needed.
    do {
        run();
        ++tailBlocks;
    } while (synth->tapeTailFrames > 0);
    EXPECT_EQ(tailBlocks, 173);
}

TEST_F(FxReadout, TapeStageIdleLeavesTheBlockAndTailFlushesTinyValues) {
    std::vector<float> l = {0.5f, -0.25f, 1e-20f, 0.0f}, r = {0.1f, 1e-20f, -1e-20f, 0.9f};
    const auto l0 = l, r0 = r;
    float* ch[2] = {l.data(), r.data()};
    mpc::ProcessContext c;
    c.outputs = ch;
    c.numOutputs = 2;
    c.numFrames = 4;
    synth->processTape(c);  // mix 0, no tail: bit-identical
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);

    std::fill(l.begin(), l.end(), 1e-20f);
    std::fill(r.begin(), r.end(), -1e-20f);
    // Setting the count by hand opens the stage although the mix is 0. The block's four frames are
    // then taken off: 100 - 4 = 96.
    synth->tapeTailFrames = 100;
    synth->processTape(c);
    EXPECT_EQ(synth->tapeTailFrames, 96);
    EXPECT_TRUE(silent(l));
    EXPECT_TRUE(silent(r));
}

// An amount moves from base to target by the macro's percentage: 0.2 + 0.5 * 0.6 = 0.5, and with
// the target below the base 0.8 - 0.25 * 0.6 = 0.65. Equal ends give exactly 1 at 70 %, and 0 %
// gives exactly the base.
TEST_F(FxReadout, MacroAmountsBetweenBaseAndTarget) {
    synth->macroBase[0] = 0.2f;
    synth->macroTarget[0] = 0.8f;
    set(kMcTexture, 50.0f);
    synth->macroBase[1] = 0.8f;
    synth->macroTarget[1] = 0.2f;
    set(kMcSpace, 25.0f);
    synth->macroBase[2] = 1.0f;
    synth->macroTarget[2] = 1.0f;
    set(kMcMotion, 70.0f);
    synth->macroBase[3] = 0.0f;
    synth->macroTarget[3] = 1.0f;
    set(kMcFocus, 0.0f);
    set(kEngine, 3.0f);
    synth->macroParams();

    const opengine::MacroFx& m = synth->macroFx;
    EXPECT_NEAR(m.amounts[0], 0.5f, 1e-6f);
    EXPECT_NEAR(m.amounts[1], 0.65f, 1e-6f);
    EXPECT_EQ(m.amounts[2], 1.0f);
    EXPECT_EQ(m.amounts[3], 0.0f);
    EXPECT_EQ(m.engine, 3);
    // The voicing points into the table instead of being a copy, so addresses are compared.
    EXPECT_EQ(m.voicing, &opengine::kMacroVoicing[3]);
    EXPECT_EQ(m.texture.target, m.amounts[0]);
    EXPECT_EQ(m.space.target, m.amounts[1]);
    EXPECT_EQ(m.motion.target, m.amounts[2]);
    EXPECT_EQ(m.focus.target, m.amounts[3]);
}

}  // namespace
