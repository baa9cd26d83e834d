/*
 * Checks the sine oscillator that reads a shared table of 1024 steps per cycle. process reads the
 * table at phase plus offset, wrapped into one cycle, and then advances the phase by inc. The
 * tests cover the table, the wrapping of offsets and phases, non-finite input, and the pitch over
 * many samples. The last one holds sinePair to the results of two separate oscillators.
 */
#include "mpc/dsp/wavetable_sine.h"

#include "mpc/dsp/sine_lanes.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

#include "tests/support/same_bits.h"

using mpc::dsp::WavetableSine;

TEST(WavetableSine, TableHoldsOneCycleAndAGuardPoint) {
    const float* tab = WavetableSine::table();
    EXPECT_EQ(tab, WavetableSine::table());
    // 1024 steps make a cycle, so a quarter is 256. The extra point at 1024 gives reads in the
    // last step a right-hand neighbour.
    EXPECT_EQ(tab[0], 0.0f);
    EXPECT_NEAR(tab[256], 1.0f, 1e-7f);
    EXPECT_NEAR(tab[512], 0.0f, 1e-6f);
    EXPECT_NEAR(tab[768], -1.0f, 1e-7f);
    // sinf of the float nearest 2 pi, not exactly 0.
    EXPECT_NEAR(tab[1024], 1.7484555e-7f, 1e-12f);
}

TEST(WavetableSine, ReadsAtPhasePlusOffset) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float phase, offset, expected;
    };
    // Only the fraction of the sum counts: 0.1 + 3.25 = 3.35 reads at 0.35, and 0.1 - 2.2 = -2.1
    // reads at 0.9.
    const Case cases[] = {
        {0.0f, -0.25f, -1.0f},
        {0.25f, 0.0f, 1.0f},
        {0.1f, 3.25f, static_cast<float>(std::sin(2.0 * M_PI * 0.35))},
        {0.1f, -2.2f, static_cast<float>(std::sin(2.0 * M_PI * 0.9))},
        // Non-finite offsets count as none.
        {0.25f, std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {0.25f, inf, 1.0f},
        {0.25f, -inf, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " offset " << c.offset);
        WavetableSine s;
        s.phase = c.phase;
        EXPECT_NEAR(s.process(c.offset), c.expected, 1e-5f);
    }
}

TEST(WavetableSine, SumJustBelowAWholeCycleReadsTheGuardPoint) {
    WavetableSine s;
    // Wrapping -1e-9 adds 1, and the sum rounds to exactly 1.0f because floats just below 1 are
    // about 6e-8 apart. The position is then 1024, the last valid index.
    EXPECT_EQ(s.process(-1e-9f), WavetableSine::table()[1024]);
}

TEST(WavetableSine, NonFinitePhaseStaysInsideTheTable) {
    WavetableSine s;
    s.setSampleRate(0.0f);  // the step becomes infinite, the phase NaN
    // The first call still reads from the starting phase; the later ones meet the NaN, which must
    // not reach the table index.
    for (int i = 0; i < 4; ++i) {
        const float y = s.process(0.1f);
        ASSERT_TRUE(std::isfinite(y));
        ASSERT_LE(std::fabs(y), 1.0f);
    }
}

TEST(WavetableSine, PhaseWrapsIntoOneCycle) {
    struct Case {
        float inc;
        int steps;
        float expected;
    };
    // Steps of more than one cycle need a full wrap, not a single subtraction: -2.25 has to land
    // on 0.75.
    const Case cases[] = {{0.3f, 4, 0.2f}, {-0.3f, 1, 0.7f}, {2.25f, 1, 0.25f}, {-2.25f, 1, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inc);
        WavetableSine s;
        s.inc = c.inc;
        for (int i = 0; i < c.steps; ++i) s.process(0.0f);
        EXPECT_NEAR(s.phase, c.expected, 1e-6f);
    }
}

TEST(WavetableSine, PlaysTheSetFrequency) {
    WavetableSine s;
    s.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(s.inc, 440.0f / 48000.0f);
    s.setFrequency(30000.0f);  // not limited
    EXPECT_FLOAT_EQ(s.inc, 0.625f);

    s.setSampleRate(44100.0f);
    s.setFrequency(1000.0f);
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(i);
        // The first sample is sin(0), as the phase advances after the read. The tolerance covers
        // table error and the phase rounding gathered over about 45 cycles.
        ASSERT_NEAR(s.process(0.0f), std::sin(2.0 * M_PI * 1000.0 * i / 44100.0), 5e-4);
    }
}

// Two sines side by side give process(0.0f)'s values and phases bit for bit,
// non-finite phases and increments included.
TEST(WavetableSine, PairGivesTheSingleReads) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float phaseA, incA, phaseB, incB;
    };
    // The list includes a negative zero, the largest float below 1, and steps beyond one cycle. In
    // the last two, one oscillator goes non-finite and must not disturb the other.
    const Case cases[] = {
        {0.0f, 5.3f / 48000.0f, 0.3f, 0.7f / 44100.0f},
        {-0.0f, 0.5f, 0.99999994f, -0.3f},
        {0.25f, 2.25f, 0.5f, -2.25f},
        {nan, 0.01f, 0.1f, 0.01f},
        {0.1f, inf, 0.2f, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phaseA << " " << c.incA << " " << c.phaseB << " " << c.incB);
        WavetableSine a, b, refA, refB;
        a.phase = refA.phase = c.phaseA;
        a.inc = refA.inc = c.incA;
        b.phase = refB.phase = c.phaseB;
        b.inc = refB.inc = c.incB;
        float outA[200], outB[200];
        mpc::dsp::sinePair(a, b, outA, outB, 200);
        for (int i = 0; i < 200; ++i) {
            SCOPED_TRACE(i);
            // NaN does not compare equal to itself, so the phases need a bitwise check.
            ASSERT_TRUE(sameBits(outA[i], refA.process(0.0f)));
            ASSERT_TRUE(sameBits(outB[i], refB.process(0.0f)));
        }
        EXPECT_TRUE(sameBits(a.phase, refA.phase));
        EXPECT_TRUE(sameBits(b.phase, refB.phase));
    }
}
