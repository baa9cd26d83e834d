/*
 * Checks that the program builders put their positional arguments into the right places of a
 * 121-value program. The first test gives each builder distinct numbers and compares the result
 * with the parameter table, so a swapped argument or a shifted group shows up by index. The second
 * builds a program from the default groups alone and compares it with a builder's result, which
 * ties the order of the groups to the same layout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "instrument/op_synth.h"

namespace {

// Distinct argument values: volume 1000, velsens 1001, bend 1002, then 1003, 1004, ...
std::vector<float> args(int n) {
    std::vector<float> a;
    for (int i = 0; i < n; ++i) a.push_back(1000.0f + float(i));
    return a;
}

TEST(ProgramBuilders, PlaceTheirArgumentsAndDefaultEverythingElse) {
    // The names only fill the sample choices; the test reads nothing but ids and default values
    // from this table.
    std::array<std::string, kSampleChoiceCount> noSamples;
    noSamples.fill("-");
    const auto table = buildParamTable(noSamples);

    using A = const std::vector<float>&;
    // The builders take separate floats, so each lambda spells out its call. The first three
    // arguments are shared and the builder's own group starts at a[3], which makes 3 + count
    // arguments: 8 for fm, 15 for sub.
    const struct {
        const char* name;
        int engine;
        int first;  // index of the builder's own group
        int count;
        std::function<std::vector<float>(A)> build;
    } cases[] = {
        {"fm", 0, 4, 5,
         [](A a) { return OPSynth::fm(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); }},
        {"pluck", 1, 9, 5,
         [](A a) { return OPSynth::pluck(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); }},
        {"sub", 2, 14, 12,
         [](A a) {
             return OPSynth::sub(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10],
                                 a[11], a[12], a[13], a[14]);
         }},
        {"sampler", 3, 33, 12,
         [](A a) {
             return OPSynth::sampler(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                     a[10], a[11], a[12], a[13], a[14]);
         }},
        {"dust", 4, 49, 8,
         [](A a) {
             return OPSynth::dust(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                  a[10]);
         }},
        {"voidpad", 5, 57, 8,
         [](A a) {
             return OPSynth::voidpad(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                     a[10]);
         }},
        {"pulse", 6, 95, 12,
         [](A a) {
             return OPSynth::pulse(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                   a[10], a[11], a[12], a[13], a[14]);
         }},
        {"orbit", 7, 107, 8,
         [](A a) {
             return OPSynth::orbit(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                   a[10]);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> a = args(3 + c.count);
        const std::vector<float> v = c.build(a);
        ASSERT_EQ(v.size(), 121u);
        EXPECT_EQ(v[param::kVolume], a[0]);
        // The engine is not an argument: the builder writes it between volume and velsens, so from
        // here on argument and program indices differ.
        EXPECT_EQ(v[param::kEngine], float(c.engine));
        EXPECT_EQ(v[param::kVelsens], a[1]);
        EXPECT_EQ(v[param::kBend], a[2]);
        // Own values map by a[3 + i - first]. For pluck, index 9 takes a[3] = 1003 and index 13
        // takes a[7] = 1007; outside 9 to 13 the table default must stand.
        for (int i = 4; i < 121; ++i) {
            const bool own = i >= c.first && i < c.first + c.count;
            EXPECT_EQ(v[size_t(i)],
                      own ? a[size_t(3 + i - c.first)] : table[size_t(i)].defaultValue)
                << table[size_t(i)].id;
        }
    }
}

// Each function appends to the end of the vector, so the order of the calls is the layout. The 4
// leading values plus the group counts add up to 121.
TEST(ProgramBuilders, DefaultGroupsFollowEachOther) {
    const struct {
        void (*append)(std::vector<float>&);
        size_t count;
    } groups[] = {
        {OPSynth::appendFmDefaults, 5},       {OPSynth::appendPluckDefaults, 5},
        {OPSynth::appendSubDefaults, 12},     {OPSynth::appendTapeDefaults, 7},
        {OPSynth::appendSamplerDefaults, 12}, {OPSynth::appendMacroDefaults, 4},
        {OPSynth::appendDustDefaults, 8},     {OPSynth::appendVoidDefaults, 8},
        {OPSynth::appendFxDefaults, 30},      {OPSynth::appendPulseDefaults, 12},
        {OPSynth::appendOrbitDefaults, 8},    {OPSynth::appendDelayDefaults, 6},
    };
    std::vector<float> v = {-6, 0, 100, 2};
    for (const auto& g : groups) {
        const size_t before = v.size();
        g.append(v);
        EXPECT_EQ(v.size() - before, g.count);
    }
    // Two groups of equal size, such as the first two with 5 values each, could swap places
    // without changing a count; comparing the whole program catches that.
    EXPECT_EQ(v, OPSynth::fm(-6, 100, 2, 3, 40, 0, 700, 250));
}

}  // namespace
