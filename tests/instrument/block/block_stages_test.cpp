/*
 * Runs the stages of one audio block as plain functions on tiny buffers: master gain with soft
 * clipping, trim and pan, the tape tail, macro blending, and splitting a block at its MIDI events.
 * What must survive from one block to the next, such as the current gain, the previous output
 * gains and the tail count, is a caller variable passed by reference. Several tests therefore call
 * a function again with the same variable to check that the next block carries on from the last.
 */
#include "instrument/block_stages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "mpc/dsp/dsp_helpers.h"

namespace {

// With current equal to the target there is no ramp, so each sample is exactly fastTanh(0.25 * g)
// and the comparison allows no rounding drift in the gain. The 7.0 in the right buffer must be
// overwritten by the left result, not mixed in.
TEST(MasterGain, HoldsASettledGainFromTheFirstSample) {
    const float g = std::pow(10.0f, -6.0f / 20.0f);
    EXPECT_NEAR(g, 0.5011872f, 1e-7f);
    std::vector<float> l(16, 0.25f), r(16, 7.0f);
    float current = g;
    applyMasterGain(l.data(), r.data(), 16, current, g, 0.0022650f);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(l[i], mpc::dsp::fastTanh(0.25f * g));
        ASSERT_EQ(r[i], l[i]);  // the engines' sum is mono
    }
    EXPECT_EQ(current, g);
}

TEST(MasterGain, RampsByTheCoefficientAndSnapsToTheTarget) {
    const float coef = 0.0022650f;
    std::vector<float> l(4, 0.0f);
    // One sample moves the gain by coef times the remaining distance: 0.5 + 0.5 * 0.002265 =
    // 0.5011325. A null right channel is accepted.
    float current = 0.5f;
    applyMasterGain(l.data(), nullptr, 1, current, 1.0f, coef);
    EXPECT_FLOAT_EQ(current, 0.5f + 0.5f * coef);

    // An ordinary step from here would be about 1e-9, less than the spacing of floats near 1, so
    // without the snap the gain would never arrive.
    current = 1.0f - 0.0000005f;  // within 0.000001 of the target
    applyMasterGain(l.data(), nullptr, 1, current, 1.0f, coef);
    EXPECT_EQ(current, 1.0f);
}

TEST(MasterGain, SoftClips) {
    std::vector<float> l = {10.0f, -10.0f, 0.5f, 4.98f};
    float current = 1.0f;
    applyMasterGain(l.data(), nullptr, 4, current, 1.0f, 1.0f);
    EXPECT_EQ(l[0], 1.0f);
    EXPECT_EQ(l[1], -1.0f);
    EXPECT_NEAR(l[2], 0.4621172f, 1e-6f);
    // The true tanh of 4.98 is about 0.99991; an exact 1 means fastTanh has already saturated.
    EXPECT_EQ(l[3], 1.0f);
}

// Equal-power pan scaled by sqrt(2), so the centre gives 1 on both sides. Pan 50 is three quarters
// of the way from left to right, an angle of 67.5 degrees: sqrt(2) * cos = 0.5412 and sqrt(2) *
// sin = 1.3066. The trim multiplies both sides, 6 dB being 10^(6/20) = 1.9953.
TEST(OutputGains, TrimAndPanTable) {
    const float s2 = std::sqrt(2.0f);
    struct Case {
        float trimDb, pan, left, right;
    } cases[] = {
        {0.0f, 0.0f, 1.0f, 1.0f},
        {6.0f, 0.0f, 1.9952623f, 1.9952623f},
        {-12.0f, 0.0f, 0.2511886f, 0.2511886f},
        {0.0f, 50.0f, 0.5411961f, 1.3065630f},
        {0.0f, -50.0f, 1.3065630f, 0.5411961f},
        {0.0f, 100.0f, 0.0f, s2},
        {0.0f, -100.0f, s2, 0.0f},
        {0.0f, 250.0f, 0.0f, s2},  // clamped to the edge
        {6.0f, 100.0f, 0.0f, s2 * 1.9952623f},
    };
    for (const Case& c : cases) {
        const OutputGains g = outputGains(c.trimDb, c.pan);
        EXPECT_NEAR(g.left, c.left, 2e-6f) << c.trimDb << " dB, pan " << c.pan;
        EXPECT_NEAR(g.right, c.right, 2e-6f) << c.trimDb << " dB, pan " << c.pan;
    }
    // Exactly unity at rest, so the stage can be skipped.
    EXPECT_EQ(outputGains(0.0f, 0.0f).left, 1.0f);
}

// The gains move linearly and sample i already gets (i + 1) / frames of the change: left goes from
// the default 1 to 0 in steps of 0.25, so its first sample is 0.75.
TEST(OutputStage, RampsToTheNewGainsOnTheLastSample) {
    std::vector<float> l(4, 1.0f), r(4, 1.0f);
    OutputGains previous;
    applyOutputStage(l.data(), r.data(), 4, false, {0.0f, 2.0f}, previous);
    EXPECT_EQ(l, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f}));
    EXPECT_EQ(r, (std::vector<float>{1.25f, 1.5f, 1.75f, 2.0f}));
    EXPECT_EQ(previous.left, 0.0f);
    EXPECT_EQ(previous.right, 2.0f);

    // The next block starts where this one ended.
    std::vector<float> l2(2, 1.0f), r2(2, 1.0f);
    applyOutputStage(l2.data(), r2.data(), 2, false, {0.0f, 2.0f}, previous);
    EXPECT_EQ(l2, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(r2, (std::vector<float>{2.0f, 2.0f}));
}

// Mono is the mean of the two channels, (1 + 0) / 2 = 0.5, so equal channels keep their level.
// Unity gains must not skip the stage here, because the channels still have to be merged.
TEST(OutputStage, MonoSumsBothChannels) {
    std::vector<float> l = {1.0f, 0.3f}, r = {0.0f, 0.3f};
    OutputGains previous;
    applyOutputStage(l.data(), r.data(), 2, true, {1.0f, 1.0f}, previous);
    EXPECT_EQ(l, (std::vector<float>{0.5f, 0.3f}));
    EXPECT_EQ(r, (std::vector<float>{0.5f, 0.3f}));
}

TEST(OutputStage, UnityWithoutMonoLeavesTheBlockBitIdentical) {
    std::vector<float> l = {0.1f, -0.7f, 1e-20f}, r = {0.9f, 0.0f, -3.0f};
    const auto l0 = l, r0 = r;
    OutputGains previous;
    applyOutputStage(l.data(), r.data(), 3, false, {1.0f, 1.0f}, previous);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

// With zero frames the buffers may be null. No sample has played the ramp, so previous must not
// take the new gains.
TEST(OutputStage, EmptyBlockKeepsTheOldGains) {
    OutputGains previous{0.5f, 0.5f};
    applyOutputStage(nullptr, nullptr, 0, false, {2.0f, 2.0f}, previous);
    EXPECT_EQ(previous.left, 0.5f);
    EXPECT_EQ(previous.right, 0.5f);

    // The next block still ramps from the old gains instead of jumping.
    std::vector<float> l(2, 1.0f), r(2, 1.0f);
    applyOutputStage(l.data(), r.data(), 2, false, {2.0f, 2.0f}, previous);
    EXPECT_EQ(l[0], 1.25f);
    EXPECT_EQ(l[1], 2.0f);
}

// A non-zero mix sets the tail to a quarter of a second, 44100 / 4 = 11025 frames; at mix 0 each
// block takes its frames off. wake is set only when running starts from an empty tail.
TEST(TapeStep, IdleRunningTailAndBackToIdle) {
    int32_t tail = 0;
    EXPECT_EQ(nextTapeStep(tail, 0.0f, 44100.0f, 64).state, TapeState::Idle);
    EXPECT_EQ(tail, 0);

    TapeStep s = nextTapeStep(tail, 0.5f, 44100.0f, 64);
    EXPECT_EQ(s.state, TapeState::Running);
    EXPECT_TRUE(s.wake);
    EXPECT_EQ(tail, 11025);
    s = nextTapeStep(tail, 0.5f, 44100.0f, 64);
    EXPECT_FALSE(s.wake);  // already running
    EXPECT_EQ(tail, 11025);

    int tailBlocks = 0;
    while (nextTapeStep(tail, 0.0f, 44100.0f, 64).state == TapeState::Tail) ++tailBlocks;
    // 172 blocks use 11008 frames and leave 17; the 173rd still counts as Tail and stops at 0
    // instead of going negative.
    EXPECT_EQ(tailBlocks, 173);
    EXPECT_EQ(tail, 0);
    EXPECT_TRUE(nextTapeStep(tail, 0.3f, 44100.0f, 64).wake);
}

TEST(TapeStep, MixRaisedDuringTheTailContinuesWithoutWaking) {
    int32_t tail = 0;
    nextTapeStep(tail, 0.5f, 48000.0f, 64);
    EXPECT_EQ(tail, 12000);
    EXPECT_EQ(nextTapeStep(tail, 0.0f, 48000.0f, 64).state, TapeState::Tail);
    EXPECT_EQ(tail, 12000 - 64);
    // The tail is refilled in full, but it was not empty, so no wake is reported.
    const TapeStep s = nextTapeStep(tail, 0.2f, 48000.0f, 64);
    EXPECT_EQ(s.state, TapeState::Running);
    EXPECT_FALSE(s.wake);
    EXPECT_EQ(tail, 12000);
}

// Linear from base to target: 0.8 + (0.2 - 0.8) * 0.25 = 0.65. In the last row the limits come
// before the blend: 0 and 1 give 0.5, while the raw -0.5 and 2 would give 0.75.
TEST(MacroAmount, BetweenBaseAndTarget) {
    struct Case {
        float base, target, knob, amount;
    } cases[] = {
        {0.2f, 0.8f, 50.0f, 0.5f},   {0.8f, 0.2f, 25.0f, 0.65f},  // reversed knob
        {1.0f, 1.0f, 0.0f, 1.0f},    {1.0f, 1.0f, 73.0f, 1.0f},
        {0.0f, 1.0f, 100.0f, 1.0f},  {0.0f, 1.0f, 150.0f, 1.0f},  // knob limited
        {-0.5f, 2.0f, 50.0f, 0.5f},  // base and target limited to 0..1
    };
    for (const Case& c : cases)
        EXPECT_NEAR(macroAmount(c.base, c.target, c.knob), c.amount, 1e-6f)
            << c.base << " " << c.target << " " << c.knob;
}

// Records the renders and events of one split block.
std::vector<std::pair<int, int>> split(const std::vector<mpc::MidiEvent>& events, int frames,
                                       std::vector<int>* handledAt = nullptr) {
    std::vector<std::pair<int, int>> renders;
    // End of the last render, so handledAt tells how far the block had got when an event was
    // handled.
    int rendered = 0;
    splitAtEvents(
        events.data(), static_cast<int32_t>(events.size()), frames,
        [&](int pos, int count) {
            renders.emplace_back(pos, count);
            rendered = pos + count;
        },
        [&](const mpc::MidiEvent&) {
            if (handledAt) handledAt->push_back(rendered);
        });
    return renders;
}

mpc::MidiEvent at(int offset) {
    mpc::MidiEvent e;
    e.frameOffset = offset;
    e.status = 0x90;
    e.data1 = 60;
    e.data2 = 100;
    return e;
}

// Each pair is a start and a length, not a start and an end: events at 10 and 30 cut 64 frames
// into 10, 20 and 34.
TEST(SplitAtEvents, RendersBetweenTheOffsets) {
    using R = std::vector<std::pair<int, int>>;
    std::vector<int> handled;
    EXPECT_EQ(split({at(10), at(30)}, 64, &handled), (R{{0, 10}, {10, 20}, {30, 34}}));
    EXPECT_EQ(handled, (std::vector<int>{10, 30}));

    handled.clear();
    EXPECT_EQ(split({at(0), at(0)}, 64, &handled), (R{{0, 64}}));
    EXPECT_EQ(handled, (std::vector<int>{0, 0}));  // before any rendering

    EXPECT_EQ(split({}, 64), (R{{0, 64}}));
    // An event on the block's end adds no empty render after it, and a block of zero frames
    // renders nothing at all.
    EXPECT_EQ(split({at(64)}, 64), (R{{0, 64}}));
    EXPECT_EQ(split({at(0)}, 0), R{});
}

TEST(SplitAtEvents, StrayOffsetsStayInsideTheBlock) {
    using R = std::vector<std::pair<int, int>>;
    std::vector<int> handled;
    // Beyond the block: handled at its end, nothing rendered past it.
    EXPECT_EQ(split({at(10), at(500)}, 64, &handled), (R{{0, 10}, {10, 54}}));
    EXPECT_EQ(handled, (std::vector<int>{10, 64}));
    // Out of order or negative: handled where the block already stands.
    handled.clear();
    // The position never moves back: after 20 frames the late events add no render, and the
    // remaining 12 frames follow in one piece.
    EXPECT_EQ(split({at(20), at(5), at(-3)}, 32, &handled), (R{{0, 20}, {20, 12}}));
    EXPECT_EQ(handled, (std::vector<int>{20, 20, 20}));
}

}  // namespace
