/*
 * Looks at a newly made instrument before any block has run: the stored parameter values, the
 * sample bank and the starting point of its running state. The -1 entries mark things not yet seen
 * or not playing, which lets the first block record a value instead of reacting to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synth_env.h"

namespace {

float stored(const OPSynth& s, int i) { return s.values[size_t(i)]->load(); }

TEST(Construction, ParametersHoldProgramZeroThenDefaults) {
    // Capturing has to start before makeSynth(), so that anything printed to stderr during
    // construction fails the test.
    testing::internal::CaptureStderr();
    auto s = makeSynth();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ASSERT_EQ(s->paramCount(), 156);
    ASSERT_EQ(s->values.size(), 156u);
    EXPECT_EQ(s->currentProgram.load(), 0);
    EXPECT_EQ(s->get(param::kEngine), 2.0f);
    const mpc::Program& p0 = s->programs[0];
    for (int i = 0; i < s->paramCount(); ++i) {
        const mpc::Param& p = s->params[size_t(i)];
        const float plain = i < param::kProgramValueCount ? p0.values[size_t(i)] : p.defaultValue;
        // Both sides go through toNormalised from the same plain value, so they can be compared
        // exactly.
        EXPECT_EQ(stored(*s, i), p.toNormalised(plain)) << p.id;
    }
}

TEST(Construction, LoadsTheSampleFolderIntoOneBank) {
    auto s = makeSynth();
    ASSERT_EQ(s->sampleBanks.size(), 1u);
    EXPECT_EQ(s->samplerEngine.bank.load(), s->sampleBanks[0].get());
    EXPECT_EQ(s->sampleBanks[0]->count, 3);
    // The choice list has eight entries: the three test samples, then a dash for each of the five
    // free slots.
    EXPECT_EQ(s->params[param::kSmSample].choices,
              (std::vector<std::string>{kTestSamples[0], kTestSamples[1], kTestSamples[2], "-", "-",
                                        "-", "-", "-"}));
}

TEST(Construction, InitialState) {
    auto s = makeSynth();
    EXPECT_EQ(s->pluginName, "ZANDREL");
    EXPECT_EQ(s->vendorName, "BRELLIMASONIC");
    EXPECT_EQ(s->uniqueId, mpc::fourCharCode("Zr7k"));
    EXPECT_EQ(s->version, 1000);
    EXPECT_FALSE(s->prepared);
    for (int32_t n : s->noteMap) EXPECT_EQ(n, -1);
    EXPECT_EQ(s->monoNote, -1);
    EXPECT_EQ(s->lastPanic, -1);
    EXPECT_EQ(s->rowProgram, -1);
    EXPECT_EQ(s->seenProgram, -1);
    EXPECT_EQ(s->lastSidebarPos, -1);
    EXPECT_EQ(s->padIdle, 1.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->macroBase[size_t(i)].load(), 0.0f);
        EXPECT_EQ(s->macroTarget[size_t(i)].load(), 1.0f);
    }
    EXPECT_EQ(s->gainCurrent, 0.0f);
    EXPECT_EQ(s->gainTarget, 0.0f);
    EXPECT_EQ(s->gainCoef, 1.0f);
    EXPECT_EQ(s->activeEngine, 0);
    EXPECT_EQ(s->preparedRate, 44100.0f);
}

}  // namespace
