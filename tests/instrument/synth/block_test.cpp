/*
 * Drives whole blocks through the instrument and looks at what is left afterwards: notes held per
 * engine, output gains, rendered buffers and the floating-point mode. The tests queue events and
 * set parameters first, and the next run() takes them together, with an engine change acting
 * before the events. State kept from block to block, such as the last panic value and the output
 * gains, is why many tests call run() more than once.
 */
#include <xmmintrin.h>

#include <cmath>

#include "block_fixture.h"
#include "instrument/param_read.h"

namespace {

using namespace param;

using Block = SynthBlock;

// Program 0 plays on the Sub engine (2).
constexpr int kSub = 2;
constexpr int kFm = 0;

TEST_F(Block, PanicReleasesEveryEngineOnEachChange) {
    run();  // the first block only records the panic value
    noteOn(60);
    noteOn(64);
    engineNoteOn(kFm, 67);
    engineNoteOn(1, 70);
    withEngine(*synth, 1, [](auto& e) { e.allocator.sustainPedal = true; });
    // The note bookkeeping is filled by hand, so that the panic has something to clear besides the
    // engines' own voices.
    synth->noteMap[60] = 60;
    synth->keyDown[60] = 1;
    synth->keysDown = 1;
    run();
    ASSERT_EQ(held(kSub), 2);

    set(kStPanic, 1.0f);
    run();
    for (int e = 0; e < OPSynth::kEngineCount; ++e) {
        EXPECT_EQ(held(e), 0) << e;
        EXPECT_FALSE(pedalDown(e)) << e;
    }
    EXPECT_EQ(synth->noteMap[60], -1);
    EXPECT_EQ(synth->keyDown[60], 0);
    EXPECT_EQ(synth->keysDown, 0);
    EXPECT_EQ(synth->monoNote, -1);

    noteOn(62);
    run();  // unchanged: nothing happens
    EXPECT_EQ(held(kSub), 1);
    set(kStPanic, 0.0f);
    run();  // back to "Ready" is a panic too
    EXPECT_EQ(held(kSub), 0);
}

TEST_F(Block, FirstBlockAfterResetOnlyRecordsThePanic) {
    set(kStPanic, 1.0f);
    synth->reset();
    noteOn(60);
    run();
    EXPECT_EQ(held(kSub), 1);
}

TEST_F(Block, EventsSplitTheBlock) {
    noteOn(60, 10);
    run();
    EXPECT_TRUE(silent(left, 0, 10));
    EXPECT_TRUE(silent(right, 0, 10));
    EXPECT_FALSE(silent(left, 10));
}

TEST_F(Block, EventBeyondTheBlockIsHandledAtItsEnd) {
    noteOn(60, 5000);
    run();
    // The offset lies past the block, so the note starts only once all frames are rendered: it is
    // held but makes no sound before the next run.
    EXPECT_TRUE(silent(left));
    EXPECT_EQ(held(kSub), 1);
    run();
    EXPECT_FALSE(silent(left));
}

TEST_F(Block, EngineChangeReleasesTheOldEngine) {
    noteOn(60);
    run();
    ASSERT_EQ(held(kSub), 1);

    set(kEngine, static_cast<float>(kSub));  // the same engine: nothing released
    run();
    EXPECT_EQ(held(kSub), 1);

    set(kEngine, static_cast<float>(kFm));
    // Queued for the same run as the engine change, yet expected on FM, because the change takes
    // effect before the events are played.
    noteOn(64);
    run();
    EXPECT_EQ(synth->activeEngine, kFm);
    EXPECT_EQ(held(kSub), 0);
    EXPECT_EQ(held(kFm), 1);
    EXPECT_FALSE(silent(left));  // the Sub note rings out beside the FM one
}

TEST_F(Block, EngineChangeLiftsTheOldEnginesPedal) {
    event(0, 0xB0, 64, 127);
    noteOn(60);
    run();
    ASSERT_TRUE(pedalDown(kSub));

    set(kEngine, static_cast<float>(kFm));
    run();
    EXPECT_FALSE(pedalDown(kSub));

    // Back on Sub, a note released without the pedal is released at once.
    set(kEngine, static_cast<float>(kSub));
    noteOn(62);
    run();
    event(0, 0x80, 62, 0);
    run();
    EXPECT_EQ(held(kSub), 0);
    int sustained = 0;
    // A pedal still down would keep the slot as sustained after the note-off, so the slots are
    // looked at as well as the held count.
    withEngine(*synth, kSub, [&sustained](auto& e) {
        for (const auto& s : e.allocator.slots) sustained += s.sustained ? 1 : 0;
    });
    EXPECT_EQ(sustained, 0);
}

TEST_F(Block, PanAndTrimReachTheirGainsOnTheLastSample) {
    set(kStPan, 100.0f);
    noteOn(60);
    run();
    // Full right gives 0 and the square root of 2, which keeps the summed power of two channels at
    // gain 1. The first block ramps to these gains, so the samples are checked only in the second.
    EXPECT_NEAR(synth->outGainL, 0.0f, 1e-6f);
    EXPECT_NEAR(synth->outGainR, std::sqrt(2.0f), 1e-6f);
    run();
    for (int i = 0; i < kFrames; ++i) EXPECT_NEAR(left[i], 0.0f, 1e-6f * std::fabs(right[i]) + 1e-12f);
    EXPECT_FALSE(silent(right));
}

TEST_F(Block, EmptyBlockKeepsTheOutputGains) {
    set(kStOuttrim, 6.0f);
    // With no frames there is no last sample on which the ramp could arrive, so 6 dB (10^(6/20) =
    // 1.9952623) shows up only after the next block.
    run(0);
    EXPECT_EQ(synth->outGainL, 1.0f);
    EXPECT_EQ(synth->outGainR, 1.0f);
    run();
    EXPECT_NEAR(synth->outGainL, 1.9952623f, 1e-6f);
}

TEST_F(Block, SingleChannelSkipsTheRackAndTheOutputStage) {
    set(kStPan, 100.0f);  // would silence the left channel in stereo
    set(kStMonoout, 1.0f);
    noteOn(60);
    run(kFrames, 1);
    run(kFrames, 1);
    EXPECT_FALSE(silent(left));
    EXPECT_EQ(synth->outGainL, 1.0f);
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float x) { return x == 123.0f; }));
}

TEST_F(Block, MissingRightBufferRendersOneChannel) {
    set(kStPan, 100.0f);
    noteOn(60);
    run(kFrames, 2, false);
    run(kFrames, 2, false);
    EXPECT_FALSE(silent(left));
    EXPECT_EQ(synth->outGainL, 1.0f);
}

TEST_F(Block, NoOutputsStillTakesTheEvents) {
    noteOn(60);
    run(kFrames, 0);
    EXPECT_EQ(held(kSub), 1);
    event(0, 0x80, 60, 0);
    run(kFrames, 0);
    EXPECT_EQ(held(kSub), 0);
}

TEST_F(Block, PresetNameFollowsThePresetRow) {
    set(kPreset, 1.0f);  // the Sub engine's first row: program 0
    run();
    EXPECT_EQ(synth->get(kPresetName), 1.0f);
    set(kPreset, 0.0f);
    run();
    EXPECT_EQ(synth->get(kPresetName), 0.0f);
}

}  // namespace

namespace {

// Rounded parameter reads agree with lround everywhere, halves included.
TEST_F(Block, RoundedParametersRoundHalvesAwayFromZero) {
    for (int32_t index : {kSmTune, kStPan, kFltCutoff, kSbDetune}) {
        const mpc::Param& p = synth->params[size_t(index)];
        for (float plain = p.minValue; plain <= p.maxValue; plain += 0.25f) {
            set(index, plain);
            // The reference is the value read back rather than plain, because the trip through the
            // normalised store can shift it slightly.
            ASSERT_EQ(roundedParam(*synth, index), std::lround(synth->get(index))) << p.id << " " << plain;
        }
    }
}

// The block may flush denormals to zero, but the caller's mode comes back.
TEST_F(Block, ProcessLeavesTheCallersFloatingPointModeAsItWas) {
    const unsigned before = _mm_getcsr();
    noteOn(60);
    run();
    // The whole control word is compared, sticky exception flags included, so it has to be saved
    // and put back; clearing the denormal bits again would not be enough.
    EXPECT_EQ(_mm_getcsr(), before);
    // 0x8000 flushes denormal results to zero and 0x0040 treats denormal inputs as zero. A caller
    // who already had both on must keep them.
    _mm_setcsr(before | 0x8040u);
    run();
    EXPECT_EQ(_mm_getcsr(), before | 0x8040u);
    _mm_setcsr(before);
}

}  // namespace
