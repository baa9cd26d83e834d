/*
 * Saves plugin state into a byte chunk and loads it back, whole, damaged or cut short. A full
 * chunk is 1288 bytes: 156 normalised doubles (1248), a 4-byte length and 36 bytes of extra state
 * holding the macro ranges. Loading returns the position after the last part accepted, or -1 when
 * the values themselves cannot be read. Bad extra data therefore costs only the macro ranges, not
 * the parameter values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "instrument/extra_state.h"
#include "tests/desktop/zandrel_fixture.h"

namespace {

using iplug::IByteChunk;

std::vector<uint8_t> extraOf(zancore::Core& core) {
    std::vector<uint8_t> out;
    core.saveExtra(out);
    return out;
}

// Macro ranges unlike the defaults.
std::vector<uint8_t> customExtra() {
    ExtraStateBlock b;
    b.base = {0.1f, 0.2f, 0.3f, 0.4f};
    b.target = {0.5f, 0.6f, 0.7f, 0.8f};
    std::vector<uint8_t> out;
    b.appendTo(out);
    return out;
}

// Overwrites eight bytes in place, so pos is 8 times the parameter index and pos + 8 must lie
// within the chunk.
void putDouble(IByteChunk& c, int pos, double v) { std::memcpy(c.GetData() + pos, &v, 8); }

TEST_F(ZandrelTest, StateRoundTrip) {
    plug->SendParameterValueFromUI(param::kEngine, 5.0 / 7);
    plug->SendParameterValueFromUI(param::kVolume, 0.25);
    const std::vector<uint8_t> extra = customExtra();
    plug->mCore->loadExtra(extra.data(), extra.size());
    IByteChunk chunk;
    ASSERT_TRUE(plug->SerializeState(chunk));
    ASSERT_EQ(chunk.Size(), 1288);

    Zandrel other{iplug::InstanceInfo{}};
    EXPECT_EQ(other.UnserializeState(chunk, 0), 1288);
    for (int i = 0; i < 156; ++i) EXPECT_EQ(other.GetParam(i)->Value(), plug->GetParam(i)->Value()) << i;
    EXPECT_EQ(other.mCore->getPlain(param::kEngine), 5.0f);
    // Volume runs from -40 to 6 dB, so 0.25 means -40 + 0.25 * 46 = -28.5.
    EXPECT_FLOAT_EQ(other.mCore->getPlain(param::kVolume), -28.5f);
    EXPECT_EQ(extraOf(*other.mCore), extra);
    EXPECT_EQ(other.mLastSent, std::vector<float>(156, -1.0f));  // the editor gets every value again

    // From a later start position.
    IByteChunk shifted;
    const uint8_t pad[3] = {9, 9, 9};
    shifted.PutBytes(pad, 3);
    shifted.PutBytes(chunk.GetData(), chunk.Size());
    // The result is a position in the chunk, not a byte count: 3 + 1288 = 1291.
    EXPECT_EQ(other.UnserializeState(shifted, 3), 1291);
}

TEST_F(ZandrelTest, StateLoadTable) {
    IByteChunk full;
    plug->SendParameterValueFromUI(param::kVolume, 0.25);
    // Must be saved before the custom ranges are loaded. The chunk then carries the default
    // ranges, and a load that wrongly accepted its extra part would show up against `before`.
    ASSERT_TRUE(plug->SerializeState(full));
    const std::vector<uint8_t> custom = customExtra();
    plug->mCore->loadExtra(custom.data(), custom.size());
    const std::vector<uint8_t> before = extraOf(*plug->mCore);

    struct Case {
        const char* name;
        int size;           // bytes of the full chunk kept
        int64_t lengthField;  // -1: as written
        int expected;
    };
    // In each row the values are complete and the extra part is unusable. The real length is 36,
    // so 37 asks for one byte more than the chunk has; 1250 keeps two of the four length bytes,
    // and 1287 keeps 35 of the 36 extra bytes.
    const Case cases[] = {
        {"values only", 1248, -1, 1248},
        {"length 0", 1288, 0, 1248},
        {"length above 0xFFFFFF", 1288, 0x1000000, 1248},
        {"length beyond the chunk", 1288, 37, 1248},
        {"length 0xFFFFFFFF", 1288, 0xFFFFFFFF, 1248},
        {"length cut short", 1250, -1, 1248},
        {"extra cut short", 1287, -1, 1248},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IByteChunk chunk;
        chunk.PutBytes(full.GetData(), c.size);
        // The field is 64 bits wide so that 0xFFFFFFFF stays distinct from the -1 marker. Rows
        // that set it keep all 1288 bytes, so the write at 1248 fits.
        if (c.lengthField >= 0) {
            const uint32_t n = static_cast<uint32_t>(c.lengthField);
            std::memcpy(chunk.GetData() + 1248, &n, 4);
        }
        Zandrel other{iplug::InstanceInfo{}};
        other.mCore->loadExtra(custom.data(), custom.size());
        EXPECT_EQ(other.UnserializeState(chunk, 0), c.expected);
        EXPECT_FLOAT_EQ(other.mCore->getPlain(param::kVolume), -28.5f);
        EXPECT_EQ(extraOf(*other.mCore), before);  // macro ranges kept
    }
}

TEST_F(ZandrelTest, ShortOrBrokenValues) {
    IByteChunk chunk;
    ASSERT_TRUE(plug->SerializeState(chunk));
    putDouble(chunk, 0, 1.0);                                              // volume
    // 0.5 * 7 = 3.5 rounds up to step 4.
    putDouble(chunk, 8, 0.5);                                              // engine, rounded to 4/7
    putDouble(chunk, 16, std::numeric_limits<double>::quiet_NaN());        // velocity: its default
    putDouble(chunk, 24, -std::numeric_limits<double>::infinity());        // bend: its default
    putDouble(chunk, 32, 7.0);                                             // clamped to 1

    plug->UnserializeState(chunk, 0);
    EXPECT_EQ(plug->mCore->getPlain(param::kVolume), 6.0f);
    EXPECT_EQ(plug->mCore->getPlain(param::kEngine), 4.0f);
    EXPECT_EQ(plug->mCore->getPlain(param::kVelsens), 100.0f);
    EXPECT_EQ(plug->mCore->getPlain(param::kBend), 2.0f);
    EXPECT_EQ(plug->GetParam(4)->Value(), 1.0);

    IByteChunk cut;
    putDouble(chunk, 0, 0.0);
    // 21 bytes hold volume, engine and five of the eight bytes of velocity. Loading fails, yet
    // values read before the cut stay applied; a failed load is not undone.
    cut.PutBytes(chunk.GetData(), 8 * 2 + 5);  // two values and part of a third
    const double velocity = plug->GetParam(param::kVelsens)->Value();
    EXPECT_EQ(plug->UnserializeState(cut, 0), -1);
    EXPECT_EQ(plug->mCore->getPlain(param::kVolume), -40.0f);  // read before the end
    EXPECT_EQ(plug->GetParam(param::kVelsens)->Value(), velocity);
    EXPECT_EQ(plug->UnserializeState(chunk, -1), -1);
    // 1289 is one past the end position of a 1288-byte chunk.
    EXPECT_EQ(plug->UnserializeState(chunk, 1289), -1);
}

}  // namespace
