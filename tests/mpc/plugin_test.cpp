/*
 * Tests the parameter table, programs and host notification of mpc::Plugin through a subclass that
 * records its parameterChanged calls. Values are stored normalised, while get and parameterChanged
 * deal in plain units, so many checks compare both sides. Programs are applied to a table of 156
 * parameters, and a recording callback stands in for the host.
 */
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "mpc/mpc_plugin.h"

namespace {

static_assert(!std::is_copy_constructible_v<mpc::Plugin> && !std::is_copy_assignable_v<mpc::Plugin>);

// Records every parameterChanged call.
class TestPlugin : public mpc::Plugin {
public:
    void process(mpc::ProcessContext&) override {}
    void parameterChanged(int32_t index, float plain) override { changes.emplace_back(index, plain); }
    // Pairs of index and plain value in call order, so tests can check the count and the sequence
    // of reports.
    std::vector<std::pair<int32_t, float>> changes;
};

// The default of -6 is stored as (-6 + 40) / 46 = 34 / 46, the number the tests below look for.
mpc::Param volume() {
    mpc::Param p;
    p.id = "volume";
    p.minValue = -40.0f;
    p.maxValue = 6.0f;
    p.defaultValue = -6.0f;
    return p;
}

mpc::Param eightChoices() {
    return mpc::choiceParam("engine", "Engine", {"a", "b", "c", "d", "e", "f", "g", "h"}, 0);
}

// Reads the raw normalised value without the conversion that get applies.
float stored(const mpc::Plugin& p, int i) { return p.values[size_t(i)]->load(); }

TEST(Plugin, Defaults) {
    TestPlugin p;
    EXPECT_EQ(p.pluginName, "ZANDREL");
    EXPECT_EQ(p.vendorName, "BRELLIMASONIC");
    EXPECT_EQ(p.uniqueId, 0x5A72376Bu);  // 'Zr7k'
    EXPECT_EQ(p.version, 1000);
    EXPECT_EQ(p.currentProgram.load(), 0);
    EXPECT_EQ(p.sampleRate, 44100.0);
    EXPECT_EQ(p.maxBlockSize, 128);
    EXPECT_FALSE(p.prepared);

    const mpc::ProcessContext ctx;
    EXPECT_EQ(ctx.tempo, 120.0);
    EXPECT_EQ(ctx.timeSigNumerator, 4);
    EXPECT_EQ(ctx.timeSigDenominator, 4);
}

TEST(Plugin, AddParamAppendsWithDefaultValueAtFixedAddress) {
    TestPlugin p;
    EXPECT_EQ(p.addParam(volume()), 0);
    // Taken before 501 more additions; the values vector has to grow meanwhile, but the atomic
    // itself must not move, so pointers to it stay valid.
    const std::atomic<float>* first = p.values[0].get();
    EXPECT_EQ(p.addParam(eightChoices()), 1);
    for (int i = 0; i < 500; ++i) p.addParam(volume());
    EXPECT_EQ(p.addParam(volume()), 502);

    EXPECT_EQ(p.values.size(), p.params.size());
    EXPECT_EQ(p.values[0].get(), first);
    EXPECT_NEAR(first->load(), 34.0f / 46.0f, 1e-6f);
    EXPECT_EQ(p.params[1].choices.size(), 8u);
    // Storing a default is not a change: adding a parameter must not call parameterChanged.
    EXPECT_TRUE(p.changes.empty());
}

// The plain value is computed from the clamped one: 0.5 gives -40 + 0.5 * 46 = -17, and 1.7 is
// stored as 1 and reported as 6. NaN and infinity are stored as 0, so neither reaches the table.
TEST(Plugin, SetNormalisedClampsStoresAndReportsPlainValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in, stored, plain;
    } cases[] = {
        {0.5f, 0.5f, -17.0f}, {1.7f, 1.0f, 6.0f}, {-3.0f, 0.0f, -40.0f},
        {nan, 0.0f, -40.0f},  {inf, 0.0f, -40.0f},
    };
    for (const auto& c : cases) {
        // A new plugin for each row keeps the change count at exactly one call.
        TestPlugin p;
        p.addParam(volume());
        p.setNormalised(0, c.in);
        EXPECT_EQ(stored(p, 0), c.stored) << c.in;
        ASSERT_EQ(p.changes.size(), 1u);
        EXPECT_EQ(p.changes[0].first, 0);
        EXPECT_NEAR(p.changes[0].second, c.plain, 1e-4f) << c.in;
    }
}

TEST(Plugin, SetNormalisedIgnoresOutOfRangeIndex) {
    TestPlugin p;
    p.addParam(volume());
    p.addParam(volume());
    for (int32_t index : {-1, 2, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        p.setNormalised(index, 0.5f);
    EXPECT_TRUE(p.changes.empty());
    EXPECT_NEAR(stored(p, 0), 34.0f / 46.0f, 1e-6f);
    EXPECT_NEAR(stored(p, 1), 34.0f / 46.0f, 1e-6f);
}

TEST(Plugin, GetConvertsStoredValue) {
    TestPlugin p;
    p.addParam(volume());
    p.addParam(eightChoices());
    // Writing to the atomic directly skips the clamp in setNormalised, so get has to cope with NaN
    // and 2.0 by itself.
    p.values[1]->store(0.5f);
    EXPECT_EQ(p.get(1), 4.0f);  // 3.5 rounds away from zero
    p.values[0]->store(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(p.get(0), -40.0f);
    p.values[0]->store(2.0f);
    EXPECT_EQ(p.get(0), 6.0f);
}

// 156 parameters, values 0..1 with default 0; programs set parameters to plain 0.5.
class ProgramTest : public ::testing::Test {
protected:
    // With a default of 0, a non-zero stored value can only come from a program; changedCount
    // relies on that.
    void SetUp() override {
        for (int i = 0; i < 156; ++i) {
            mpc::Param param;
            param.defaultValue = 0.0f;
            plugin.addParam(param);
        }
    }
    void addProgram(size_t count) {
        plugin.programs.push_back({"P" + std::to_string(plugin.programs.size()), std::vector<float>(count, 0.5f)});
    }
    int changedCount() const {
        int n = 0;
        for (int i = 0; i < 156; ++i) n += stored(plugin, i) != 0.0f;
        return n;
    }
    TestPlugin plugin;
};

// Program 1 holds 121 values, so indexes 0 to 120 become 0.5 and the rest keep what they had. The
// reports must come in index order, one for each value applied.
TEST_F(ProgramTest, AppliesOnlyTheValuesTheProgramHolds) {
    addProgram(10);
    addProgram(121);
    ASSERT_TRUE(plugin.applyProgram(1));
    EXPECT_EQ(plugin.currentProgram.load(), 1);
    for (int i = 0; i < 156; ++i) EXPECT_EQ(stored(plugin, i), i <= 120 ? 0.5f : 0.0f) << i;
    ASSERT_EQ(plugin.changes.size(), 121u);
    for (size_t i = 0; i < plugin.changes.size(); ++i) EXPECT_EQ(plugin.changes[i].first, int32_t(i));
}

// Of the 200 values, the last 44 have no parameter and must be skipped without an error.
TEST_F(ProgramTest, ProgramLongerThanTableStopsAtLastParameter) {
    addProgram(200);
    ASSERT_TRUE(plugin.applyProgram(0));
    EXPECT_EQ(changedCount(), 156);
    EXPECT_EQ(plugin.changes.size(), 156u);
}

TEST_F(ProgramTest, OutOfRangeIndexChangesNothing) {
    EXPECT_FALSE(plugin.applyProgram(0));  // empty list
    addProgram(121);
    addProgram(121);
    // Starting from 1 makes a failed call that resets the current program to 0 visible.
    plugin.currentProgram.store(1);
    for (int32_t index : {-1, 2, 1000})
        EXPECT_FALSE(plugin.applyProgram(index)) << index;
    EXPECT_EQ(plugin.currentProgram.load(), 1);
    EXPECT_EQ(changedCount(), 0);
    EXPECT_TRUE(plugin.changes.empty());
}

struct Notification {
    void* context;
    int32_t opcode, index;
    intptr_t value;
    void* ptr;
    float normalised;
};
// Kept at namespace scope because the host callback is a plain function pointer and cannot capture
// a local vector.
std::vector<Notification> gNotifications;

intptr_t recordNotification(void* context, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                            float opt) {
    gNotifications.push_back({context, opcode, index, value, ptr, opt});
    return 1;
}

// A notification goes out only if callback and context are both set. In the last row three calls
// are made but one is recorded: setNormalised does not notify, and index 1 is past the end.
TEST(Plugin, NotifyHostNeedsCallbackAndContext) {
    int host = 0;
    struct Case {
        bool callback, context;
        size_t calls;
    } cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 1}};
    for (const auto& c : cases) {
        gNotifications.clear();
        TestPlugin p;
        p.addParam(volume());
        p.hostCallback = c.callback ? recordNotification : nullptr;
        p.hostContext = c.context ? &host : nullptr;
        p.setNormalised(0, 0.25f);
        p.notifyHost(0);
        p.notifyHost(1);  // out of range
        EXPECT_EQ(gNotifications.size(), c.calls);
    }
    // The checks from here on read what the last row left behind, so the row with both callback
    // and context has to stay last.
    ASSERT_EQ(gNotifications.size(), 1u);
    const Notification& n = gNotifications[0];
    EXPECT_EQ(n.context, &host);
    EXPECT_EQ(n.opcode, 0);
    EXPECT_EQ(n.index, 0);
    EXPECT_EQ(n.value, 0);
    EXPECT_EQ(n.ptr, nullptr);
    // The host receives the normalised 0.25, not the plain value -28.5.
    EXPECT_EQ(n.normalised, 0.25f);
}

}  // namespace
