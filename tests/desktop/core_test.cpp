/*
 * Drives zancore::Core directly, without the plugin around it. The fixture makes a fresh core for
 * each test, prepares it for 48 kHz and 64 frames, then resets it. The tests then check that
 * indices out of range are ignored, that values convert as the parameter table says, and that
 * notes produce sound.
 */
#include "desktop/core.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "instrument/param_table.h"

namespace {

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = zancore::Core::create();
        core->prepare(48000.0, 64);
        core->reset();
    }
    // Returns -1 when no program has that name. Callers must check this, since setProgram(-1) is
    // ignored and the test would go on with the program already set.
    int programNamed(const std::string& name) const {
        for (int i = 0; i < core->numPrograms(); ++i)
            if (core->programName(i) == name) return i;
        return -1;
    }
    std::vector<float> values() const {
        std::vector<float> v;
        for (int i = 0; i < core->numParams(); ++i) v.push_back(core->getPlain(i));
        return v;
    }
    std::unique_ptr<zancore::Core> core;
};

TEST_F(CoreTest, ProgramsAndOutOfRangeIndices) {
    EXPECT_EQ(core->numParams(), 156);
    EXPECT_EQ(core->numPrograms(), 77);
    EXPECT_EQ(core->programName(-1), "");
    EXPECT_EQ(core->programName(77), "");

    const int fm = programNamed("Glass - Init FM");
    ASSERT_GE(fm, 0);
    core->setProgram(fm);
    EXPECT_EQ(core->getPlain(param::kEngine), 0.0f);

    // 77 and 156 are the first indices past the end, so together with -1 they test both edges.
    // Comparing all values shows that no other parameter was hit instead.
    const std::vector<float> before = values();
    core->setProgram(77);
    core->setProgram(-1);
    core->setPlain(156, 1.0f);
    core->setPlain(-1, 1.0f);
    EXPECT_EQ(values(), before);
}

TEST_F(CoreTest, ConversionsFollowTheParameterTable) {
    const zancore::ParamInfo info = core->paramInfo(param::kVolume);
    EXPECT_EQ(info.id, "volume");
    EXPECT_EQ(info.unit, "dB");
    EXPECT_EQ(info.defaultValue, -6.0f);
    // The engine's plain values run from 0 to 7, so 5/7 of the range is 5.
    EXPECT_EQ(core->toPlain(param::kEngine, 5.0f / 7), 5.0f);
    EXPECT_EQ(core->toPlain(param::kEngine, 3.0f), 7.0f);  // clamped to 0..1 first
    EXPECT_EQ(core->formatPlain(param::kEngine, 5.0f), "Void");
    core->setPlain(param::kVolume, 0.0f);
    EXPECT_FLOAT_EQ(core->getPlain(param::kVolume), 0.0f);
}

TEST_F(CoreTest, ProcessRendersNotesAndRefusesNegativeCounts) {
    std::vector<float> left(64), right(64);
    const zancore::MidiMsg on{0, 0x90, 60, 127, 3};
    core->process(left.data(), right.data(), 0, nullptr, 0, 48000.0);
    core->process(left.data(), right.data(), 64, &on, 1, 48000.0);
    float energy = 0;
    for (int b = 0; b < 10; ++b) {
        // Clearing first means that a call which writes nothing adds no energy. Ten blocks are 640
        // frames, about 13 ms for the note to sound.
        std::fill(left.begin(), left.end(), 0.0f);
        core->process(left.data(), right.data(), 64, nullptr, 0, 48000.0);
        for (float s : left) energy += s * s;
    }
    EXPECT_GT(energy, 0.0f);

    // The 0.5 is a marker: rendering or clearing the buffer would change it. Each call below has
    // one negative count, first the frames, then the messages.
    std::fill(left.begin(), left.end(), 0.5f);
    core->process(left.data(), right.data(), -1, &on, 1, 48000.0);
    core->process(left.data(), right.data(), 64, &on, -1, 48000.0);
    EXPECT_EQ(left, std::vector<float>(64, 0.5f));  // nothing rendered
}

}  // namespace
