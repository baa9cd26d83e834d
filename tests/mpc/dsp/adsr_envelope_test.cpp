/*
 * Checks the envelope generator through its public stage and value. makeEnv takes times in
 * milliseconds and a sustain level, noteOn and noteOff start the attack and the release, and
 * process advances one sample and returns the new level. stepsIn turns a segment's length into a
 * sample count by stepping until the stage changes. Several tests write stage and value directly,
 * which starts them in mid-note without playing the earlier segments.
 */
#include "mpc/dsp/adsr_envelope.h"

#include <gtest/gtest.h>

using mpc::dsp::AdsrEnvelope;
using Stage = AdsrEnvelope::Stage;

namespace {

// Steps until the stage changes; returns the number of steps taken.
int stepsIn(AdsrEnvelope& env, Stage stage, int limit = 1000000) {
    // The limit ends the loop for a stage that process does not leave, such as Sustain, so a
    // failure shows up as a wrong count and not as a hang.
    int n = 0;
    while (env.stage == stage && n < limit) {
        env.process();
        ++n;
    }
    return n;
}

AdsrEnvelope makeEnv(float a, float d, float s, float r, float rate = 48000.0f) {
    AdsrEnvelope env;
    env.setSampleRate(rate);
    env.set(a, d, s, r);
    return env;
}

}  // namespace

TEST(AdsrEnvelope, SegmentsTakeTheirTimes) {
    // Attack 10 ms and decay to 0 in 100 ms, at 48 kHz.
    AdsrEnvelope env = makeEnv(10.0f, 100.0f, 0.0f, 100.0f);
    env.noteOn();
    // 10 ms at 48 samples per ms is 480 steps, and the 100 ms decay below is 4800. One step of
    // slack allows for float rounding.
    EXPECT_NEAR(stepsIn(env, Stage::Attack), 480, 1);
    EXPECT_EQ(env.value, 1.0f);
    EXPECT_NEAR(stepsIn(env, Stage::Decay), 4800, 1);
    EXPECT_EQ(env.stage, Stage::Sustain);
    EXPECT_EQ(env.value, 0.0f);

    // Release from full level ends at 0.0005, a little before its time.
    env = makeEnv(0.0f, 0.0f, 1.0f, 100.0f);
    env.noteOn();
    // An attack of 0 ms and a decay to level 1 take one step each, so two calls reach Sustain.
    env.process();
    env.process();
    ASSERT_EQ(env.stage, Stage::Sustain);
    env.noteOff();
    const int release = stepsIn(env, Stage::Release);
    EXPECT_GT(release, 3800);
    EXPECT_LE(release, 4800);
    EXPECT_EQ(env.stage, Stage::Idle);
    EXPECT_EQ(env.value, 0.0f);

    // A new rate rescales the stored times.
    env = makeEnv(10.0f, 100.0f, 0.0f, 100.0f);
    env.setSampleRate(96000.0f);
    env.noteOn();
    EXPECT_NEAR(stepsIn(env, Stage::Attack), 960, 1);
}

TEST(AdsrEnvelope, ShortSegmentsEndInOneStep) {
    struct Case {
        const char* what;
        float a, d, s, r;
        Stage from;
        float value, afterValue;
        Stage afterStage;
    };
    // At 48 kHz, 0.01 ms is 0.48 of a sample, so the step from 0.2 has to stop at exactly 1 and
    // not overshoot.
    const Case cases[] = {
        {"attack of 0 ms", 0.0f, 100.0f, 0.5f, 100.0f, Stage::Attack, 0.0f, 1.0f, Stage::Decay},
        {"attack under a sample", 0.01f, 100.0f, 0.5f, 100.0f, Stage::Attack, 0.2f, 1.0f, Stage::Decay},
        {"decay to sustain 1", 10.0f, 100.0f, 1.0f, 100.0f, Stage::Decay, 1.0f, 1.0f, Stage::Sustain},
        {"decay of 0 ms", 10.0f, 0.0f, 0.5f, 100.0f, Stage::Decay, 1.0f, 0.5f, Stage::Sustain},
        {"release from 0", 10.0f, 100.0f, 0.0f, 100.0f, Stage::Release, 0.0f, 0.0f, Stage::Idle},
        {"release of 0 ms", 10.0f, 100.0f, 0.5f, 0.0f, Stage::Release, 0.5f, 0.0f, Stage::Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdsrEnvelope env = makeEnv(c.a, c.d, c.s, c.r);
        env.stage = c.from;
        env.value = c.value;
        EXPECT_EQ(env.process(), c.afterValue);
        EXPECT_EQ(env.stage, c.afterStage);
    }
}

TEST(AdsrEnvelope, NoteOnAndOffFromAnyStage) {
    AdsrEnvelope env = makeEnv(10.0f, 100.0f, 0.5f, 100.0f);
    // A key-up on an idle envelope must not start a release.
    env.noteOff();
    EXPECT_EQ(env.stage, Stage::Idle);

    // Cut short in the attack, the release falls from where the level is.
    env.noteOn();
    // 100 of the attack's 480 steps leave the level partway up.
    for (int i = 0; i < 100; ++i) env.process();
    const float mid = env.value;
    env.noteOff();
    EXPECT_EQ(env.stage, Stage::Release);
    EXPECT_LT(env.process(), mid);

    // A retrigger rises from the current level, not from 0.
    const float level = env.value;
    env.noteOn();
    EXPECT_EQ(env.stage, Stage::Attack);
    EXPECT_EQ(env.value, level);
    EXPECT_GT(env.process(), level);

    env.reset();
    EXPECT_EQ(env.stage, Stage::Idle);
    EXPECT_EQ(env.value, 0.0f);
}

TEST(AdsrEnvelope, SustainLevel) {
    AdsrEnvelope env = makeEnv(1.0f, 1.0f, 1.5f, 1.0f);
    EXPECT_EQ(env.sustain, 1.0f);
    env.set(1.0f, 1.0f, -0.5f, 1.0f);
    EXPECT_EQ(env.sustain, 0.0f);

    // A new level applies at once while sustaining.
    env.set(1.0f, 1.0f, 0.6f, 1.0f);
    env.stage = Stage::Sustain;
    env.value = 0.6f;
    // Written straight to the field, without set(), so the next step has to read the level afresh
    // and not glide to it.
    env.sustain = 0.3f;
    EXPECT_EQ(env.process(), 0.3f);
    EXPECT_EQ(env.stage, Stage::Sustain);
}

TEST(AdsrEnvelope, IdleAndUnknownStagesHoldTheLevel) {
    for (Stage stage : {Stage::Idle, static_cast<Stage>(9)}) {
        AdsrEnvelope env = makeEnv(1.0f, 1.0f, 0.5f, 1.0f);
        env.stage = stage;
        env.value = 0.25f;
        EXPECT_EQ(env.process(), 0.25f);
        EXPECT_EQ(env.stage, stage);
    }
}
