/*
 * Tests basic parts of the plugin kit: rounding and clamping of parameters, positions in a byte
 * chunk, a bounded queue, parsing of channel counts, and loading parameters from saved bytes. The
 * parts meet in the last test, where one Counting plugin writes its parameters to a chunk as
 * doubles and others read them back, in full or cut short. Chunk reads return the position after
 * the value, or -1 if the value does not fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/byte_chunk.h"
#include "platform/param.h"
#include "platform/plugin_base.h"
#include "platform/plugin_processor.h"
#include "platform/spsc_queue.h"

namespace {

using iplug::IParam;

TEST(IParam, SetRoundsSteppedValuesThenClamps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double step;
        int flags;
        double in;
        double out;
    };
    // With a step of 1/7, 0.5 is 3.5 steps and goes to 4/7, while 1.2 is 8.4 steps, rounds to 8/7
    // and is then clamped to 1. Without the flag the step leaves the value alone. NaN ends up at
    // the minimum.
    const Case cases[] = {
        {1.0 / 7, IParam::kFlagStepped, 0.5, 4.0 / 7},  // a tie goes away from zero
        {1.0 / 7, IParam::kFlagStepped, 0.2, 1.0 / 7},
        {1.0 / 7, IParam::kFlagStepped, 1.2, 1.0},
        {1.0 / 7, IParam::kFlagStepped, -0.2, 0.0},
        {1.0, IParam::kFlagStepped, 0.5, 1.0},
        {1.0, IParam::kFlagStepped, 0.49, 0.0},
        {0.0005, 0, 0.12345, 0.12345},  // not stepped: kept as it is
        {0.0005, 0, 2.0, 1.0},
        {0.0005, 0, -inf, 0.0},
        {0.0005, 0, inf, 1.0},
        {1.0 / 7, IParam::kFlagStepped, nan, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        IParam p;
        p.InitDouble("x", 0.0, 0.0, 1.0, c.step, "", c.flags);
        p.Set(c.in);
        // Multiples of 1/7 have no exact double, hence the small tolerance.
        EXPECT_NEAR(p.Value(), c.out, 1e-12);
    }
}

TEST(IParam, InitKeepsTheDefaultOnItsStepAndTheNameIn31Bytes) {
    IParam p;
    // 0.3 is 1.2 steps of 0.25 and rounds to one step, so both the default and the starting value
    // become 0.25.
    p.InitDouble("A name much longer than thirty-one bytes", 0.3, 0.0, 1.0, 0.25, "", IParam::kFlagStepped);
    EXPECT_EQ(p.GetName(), "A name much longer than thirty-");
    EXPECT_EQ(p.GetDefault(), 0.25);
    EXPECT_EQ(p.Value(), 0.25);
    std::string text;
    p.GetDisplay(text);
    EXPECT_EQ(text, "0.25");
}

TEST(IByteChunk, ReadsReturnTheNextPositionOrMinusOne) {
    iplug::IByteChunk c;
    const double d = 0.5;
    const uint32_t n = 7;
    EXPECT_EQ(c.Put(&d), 8);
    EXPECT_EQ(c.Put(&n), 12);
    EXPECT_EQ(c.Size(), 12);
    double dOut = 0;
    uint32_t nOut = 0;
    EXPECT_EQ(c.Get(&dOut, 0), 8);
    EXPECT_EQ(c.Get(&nOut, 8), 12);
    EXPECT_EQ(dOut, 0.5);
    EXPECT_EQ(nOut, 7u);
    // Four bytes from position 9 would end at 13, past the 12 bytes held.
    EXPECT_EQ(c.Get(&nOut, 9), -1);
    EXPECT_EQ(c.Get(&nOut, -1), -1);
    // Adding the eight bytes of a double to this position overflows an int, so a bounds check
    // cannot rely on that sum.
    EXPECT_EQ(c.Get(&dOut, std::numeric_limits<int>::max() - 2), -1);
    // A negative length appends nothing and returns the unchanged size.
    EXPECT_EQ(c.PutBytes(&d, -3), 12);
    EXPECT_EQ(c.GetData()[8], 7);  // little-endian
}

TEST(SpscQueue, HoldsOneLessThanItsSlotsInOrder) {
    iplug::SpscQueue<int, 5> q;
    for (int round = 0; round < 3; ++round) {  // the indices wrap
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(q.Push(i));
        EXPECT_FALSE(q.Push(99));
        EXPECT_EQ(q.ElementsAvailable(), 4u);
        int v = -1;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(q.Pop(v));
            EXPECT_EQ(v, i);
        }
        // Three of the four items were popped, so Clear has one left to drop.
        q.Clear();
        EXPECT_FALSE(q.Pop(v));
    }
}

TEST(ChannelIO, Parse) {
    struct Case {
        const char* text;
        bool ok;
        int in, out;
    };
    const Case cases[] = {{"0-2", true, 0, 2}, {"2-2", true, 2, 2}, {"2", false, 0, 0},
                          {"1-2-3", false, 0, 0}, {"-1-2", false, 0, 0}, {nullptr, false, 0, 0}};
    for (const Case& c : cases) {
        // Starting from -1 shows that both outputs are set to 0 even when the text is refused.
        int in = -1, out = -1;
        EXPECT_EQ(iplug::ParseChannelIO(c.text, in, out), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(in, c.in);
        EXPECT_EQ(out, c.out);
    }
}

// A plugin of three parameters that counts what the kit tells it.
class Counting : public iplug::IPluginBase {
public:
    Counting() : IPluginBase(config()) {
        for (int i = 0; i < 3; ++i) GetParam(i)->InitDouble("p", 0.5, 0.0, 1.0, 0.001);
    }
    static iplug::Config config() {
        iplug::Config c;
        // Must match the constructor's loop, which initialises parameters 0 to 2.
        c.nParams = 3;
        return c;
    }
    void OnParamChange(int) override { ++changes; }
    int changes = 0;
};

TEST(IPluginBase, UnserializeParamsStopsAtTheEndAndReportsEveryChange) {
    Counting source;
    source.GetParam(0)->Set(0.1);
    source.GetParam(1)->Set(0.2);
    source.GetParam(2)->Set(0.3);
    iplug::IByteChunk full;
    ASSERT_TRUE(source.SerializeParams(full));
    ASSERT_EQ(full.Size(), 24);

    Counting target;
    EXPECT_EQ(target.UnserializeParams(full, 0), 24);
    EXPECT_EQ(target.GetParam(2)->Value(), 0.3);
    EXPECT_EQ(target.changes, 3);

    Counting partial;
    iplug::IByteChunk cut;
    // Twenty bytes hold two whole doubles and half of the third.
    cut.PutBytes(full.GetData(), 20);
    // The result is -1, but the two values already read stay in force. The third keeps its default
    // of 0.5, and all three are still reported as changed.
    EXPECT_EQ(partial.UnserializeParams(cut, 0), -1);
    EXPECT_EQ(partial.GetParam(1)->Value(), 0.2);
    EXPECT_EQ(partial.GetParam(2)->Value(), 0.5);
    EXPECT_EQ(partial.changes, 3);
    // A negative start reads nothing: the chunk holds 0.3 for parameter 2, which stays at 0.5.
    EXPECT_EQ(partial.UnserializeParams(full, -4), -1);
    EXPECT_EQ(partial.GetParam(2)->Value(), 0.5);
}

}  // namespace
