/*
 * Checks the parameter table that gives each index its id, range, default and choices. Some tests
 * pin chosen rows and group starts to literal numbers, because programs are plain vectors
 * addressed by these indices and a shifted row would change what a stored value means. Another
 * walks through the whole table for rules that hold whatever the row. The rest cover conversion to
 * normalised values and the choice lists, including the cutting of sample names to a length in
 * characters. Most tests share one table built with dashes as sample names.
 */
#include "instrument/param_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "instrument/preset_names.h"
#include "instrument/utf8_prefix.h"

namespace {

using mpc::ParamKind;

std::array<std::string, kSampleChoiceCount> noSamples() {
    std::array<std::string, kSampleChoiceCount> names;
    names.fill("-");
    return names;
}

// Built on the first call and then shared; the tests only read it. Being local to the function, it
// isn't built during static initialisation, when other files' globals might not exist yet.
const std::vector<mpc::Param>& table() {
    static const std::vector<mpc::Param> t = buildParamTable(noSamples());
    return t;
}

// Expected contents of one table row. choices is only the number of entries, 0 for rows that
// aren't a choice.
struct Row {
    int index;
    const char* id;
    const char* name;
    ParamKind kind;
    float minValue, maxValue, defaultValue;
    const char* unit;
    bool logScale;
    int decimals;
    bool automatable;
    size_t choices;
};

TEST(ParamTable, SpotRows) {
    const Row rows[] = {
        {param::kVolume, "volume", "Volume", ParamKind::Float, -40, 6, -6, "dB", false, 1, true, 0},
        {param::kEngine, "engine", "Engine", ParamKind::Choice, 0, 7, 2, "", false, 2, true, 8},
        {param::kVdRate, "vd_rate", "Void Rate", ParamKind::Float, 0.05f, 4, 0.3f, "Hz", true, 2,
         true, 0},
        {param::kRvPre, "rv_pre", "Rv PreDelay", ParamKind::Float, 0, 100, 10, "ms", false, 0, true,
         0},
        {param::kOrPartials, "or_partials", "Orb Partials", ParamKind::Float, 1, 8, 6, "", false, 0,
         true, 0},
        {param::kPreset, "preset", "Preset", ParamKind::Choice, 0, 12, 0, "", false, 2, false, 13},
        {param::kPadXTexture, "pad_x_Texture", "Texture", ParamKind::Int, 0, 100, 0, "%", false, 0,
         false, 0},
        {param::kPadYTexture, "pad_y_Texture Y", "Texture Y", ParamKind::Float, 0, 100, 50, "%",
         false, 0, false, 0},
        {param::kPadYFocus, "pad_y_Focus Y", "Focus Y", ParamKind::Float, 0, 100, 50, "%", false, 0,
         false, 0},
        {param::kAnimTexture, "anim_Texture", "Anim Texture", ParamKind::Float, 0, 100, 0, "",
         false, 0, false, 0},
        {param::kAnimFocus, "anim_Focus", "Anim Focus", ParamKind::Float, 0, 100, 0, "", false, 0,
         false, 0},
        {param::kStVoices, "st_voices", "Voice Limit", ParamKind::Int, 1, 8, 8, "", false, 0, true,
         0},
        {param::kPresetName, "preset_name", "Preset Name", ParamKind::Choice, 0, 77, 0, "", false,
         2, false, 78},
    };
    // The rows above find their parameter through the named constants, so a constant and its row
    // moving together would go unnoticed. These literals hold the positions themselves, in the
    // same order as the rows.
    const int expectedIndex[] = {0, 1, 62, 80, 107, 121, 133, 137, 140, 146, 149, 151, 155};
    ASSERT_EQ(table().size(), 156u);
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row& r = rows[k];
        SCOPED_TRACE(r.id);
        EXPECT_EQ(r.index, expectedIndex[k]);
        const mpc::Param& p = table()[size_t(r.index)];
        EXPECT_EQ(p.id, r.id);
        EXPECT_EQ(p.name, r.name);
        EXPECT_EQ(p.kind, r.kind);
        EXPECT_FLOAT_EQ(p.minValue, r.minValue);
        EXPECT_FLOAT_EQ(p.maxValue, r.maxValue);
        EXPECT_FLOAT_EQ(p.defaultValue, r.defaultValue);
        EXPECT_EQ(p.unit, r.unit);
        EXPECT_EQ(p.logScale, r.logScale);
        EXPECT_EQ(p.decimals, r.decimals);
        EXPECT_EQ(p.automatable, r.automatable);
        EXPECT_EQ(p.choices.size(), r.choices);
        EXPECT_EQ(p.skew, 1.0f);
    }
    EXPECT_EQ(table()[param::kEngine].choices,
              (std::vector<std::string>{"FM", "Pluck", "Sub", "Sampler", "Dust", "Void", "Pulse",
                                        "Orbit"}));
    EXPECT_EQ(table()[param::kPreset].choices.back(), "12");
    // This list has its own order: Orbit is entry 3 here but entry 7 of the engine choice, so an
    // index from one can't be used in the other.
    EXPECT_EQ(table()[param::kEnginePos].choices[3], "Orbit");
    EXPECT_EQ(table()[param::kStLogomode].choices,
              (std::vector<std::string>{"Sweep", "Zones", "Bars"}));
}

// Checks where groups begin, so a row added or removed inside one shows up as a shift in the
// starts after it.
TEST(ParamTable, GroupBoundaries) {
    const std::pair<int, const char*> rows[] = {
        {param::kFmRatio, "fm_ratio"},
        {param::kPkBright, "pk_bright"},
        {param::kSbWave, "sb_wave"},
        {param::kTpTime, "tp_time"},
        {param::kSmSample, "sm_sample"},
        {param::kMcTexture, "mc_texture"},
        {param::kDsWave, "ds_wave"},
        {param::kVdSpread, "vd_spread"},
        {param::kFltOn, "flt_on"},
        {param::kChOn, "ch_on"},
        {param::kRvOn, "rv_on"},
        {param::kGtOn, "gt_on"},
        {param::kCpOn, "cp_on"},
        {param::kPlWidth, "pl_width"},
        {param::kOrPartials, "or_partials"},
        {param::kDlOn, "dl_on"},
        {param::kDlMix, "dl_mix"},
        {param::kStTranspose, "st_transpose"},
        {param::kNavMode, "nav_mode"},
        {param::kStPadyflip, "st_padyflip"},
        {param::kStGlide, "st_glide"},
        {param::kStMonomode, "st_monomode"},
    };
    const int expected[] = {4,  9,  14, 26,  33,  45,  49,  57,  65,  71,  77,
                            82, 88, 95, 107, 115, 120, 126, 132, 141, 150, 154};
    for (size_t k = 0; k < std::size(rows); ++k) {
        EXPECT_EQ(rows[k].first, expected[k]) << rows[k].second;
        EXPECT_EQ(table()[size_t(rows[k].first)].id, rows[k].second);
    }
    // Program values are rows 0 to 120, ending with dl_mix; preset, at 121, is the first row
    // outside a program.
    EXPECT_EQ(param::kProgramValueCount, 121);
}

TEST(ParamTable, EveryRowIsConsistent) {
    std::set<std::string> ids;
    // Rows that must not be automatable. A new row counts as automatable here unless its index is
    // added, and an insertion before these rows shifts the numbers.
    const std::set<int> fixedRows = {121, 122, 123, 124, 125, 131, 132, 133, 134, 135, 136,
                                     137, 138, 139, 140, 143, 144, 146, 147, 148, 149, 155};
    for (size_t i = 0; i < table().size(); ++i) {
        const mpc::Param& p = table()[i];
        SCOPED_TRACE(p.id);
        EXPECT_TRUE(ids.insert(p.id).second) << "duplicate id";
        EXPECT_FALSE(p.name.empty());
        EXPECT_EQ(p.skew, 1.0f);
        EXPECT_EQ(p.automatable, fixedRows.count(int(i)) == 0);
        EXPECT_LE(p.minValue, p.defaultValue);
        EXPECT_LE(p.defaultValue, p.maxValue);
        EXPECT_NE(p.kind, ParamKind::Toggle);
        if (p.kind == ParamKind::Choice) {
            EXPECT_GE(p.choices.size(), 2u);
            EXPECT_EQ(p.minValue, 0.0f);
            // The largest value is the last index, so a whole value in the range picks an existing
            // entry.
            EXPECT_EQ(p.maxValue, float(p.choices.size() - 1));
            EXPECT_EQ(p.decimals, 2);
            EXPECT_TRUE(p.unit.empty());
        } else {
            EXPECT_TRUE(p.choices.empty());
        }
        // Int and Choice rows step in whole numbers: a fractional default could not be reached
        // again, and a log scale is not used for them.
        if (p.kind != ParamKind::Float) {
            EXPECT_EQ(p.defaultValue, std::round(p.defaultValue));
            EXPECT_FALSE(p.logScale);
        }
        if (p.kind == ParamKind::Int) {
            EXPECT_EQ(p.decimals, 0);
        }
        // A log scale divides by the minimum and takes logarithms, which needs a minimum above 0.
        if (p.logScale) {
            EXPECT_GT(p.minValue, 0.0f);
        }
    }
}

// Linear rows use (default - min) / (max - min): volume is (-6 + 40) / 46. Log rows use
// log(default / min) / log(max / min), where the ratios for fm_decay are 35 and 200.
TEST(ParamTable, NormalisedDefaults) {
    const std::pair<int, float> cases[] = {
        {param::kVolume, 34.0f / 46.0f}, {param::kEngine, 2.0f / 7.0f},
        {param::kFmRatio, 3.0f / 7.0f},  {param::kFmDecay, float(std::log(35.0) / std::log(200.0))},
        {param::kStLogomode, 0.5f},      {param::kPresetName, 0.0f},
    };
    for (const auto& [index, normalised] : cases) {
        const mpc::Param& p = table()[size_t(index)];
        EXPECT_NEAR(p.toNormalised(p.defaultValue), normalised, 1e-6f) << p.id;
    }
    // Both rows run from 0 to 100, so 0.125 means 12.5. The Int row rounds the half up to 13,
    // while the Float row keeps it.
    EXPECT_EQ(table()[param::kPadXTexture].toPlain(0.125f), 13.0f);
    EXPECT_EQ(table()[param::kPadYTexture].toPlain(0.125f), 12.5f);
}

// Entry 0 is a dash for no name, so 77 presets make 78 choices and the first preset has index 1.
TEST(ParamTable, PresetNameChoices) {
    const mpc::Param& p = table()[param::kPresetName];
    ASSERT_EQ(p.choices.size(), 78u);
    for (size_t i = 0; i < kPresetNameList.size(); ++i) EXPECT_EQ(p.choices[i], kPresetNameList[i]);
    EXPECT_EQ(p.choices[0], "-");
    EXPECT_EQ(p.choices[1], "Init Sub");
    EXPECT_EQ(p.choices[10], "Init FM");
    EXPECT_EQ(p.choices[77], "Rings");
    EXPECT_EQ(p.display(1.0f), "Init Sub");
    EXPECT_EQ(p.display(0.0f), "-");
}

// The limit counts characters, not bytes: the fifth name keeps 11 ASCII characters and the
// two-byte one, 13 bytes in total. An empty name stays as an entry of its own, because dropping it
// would move the following slots to other indices.
TEST(ParamTable, SampleChoicesAreSlotNamesCutTo12Characters) {
    std::array<std::string, kSampleChoiceCount> names = {
        "01 Kick", "Fifteen chars!!", "-", "Built-in",
        // 11 ASCII characters, then a two-byte character and more text
        "Ambient Pad\xC3\xA9 long", "\xE2\x99\xAA\xE2\x99\xAA", "", "-"};
    const auto t = buildParamTable(names);
    const std::vector<std::string> expected = {"01 Kick",
                                               "Fifteen char",
                                               "-",
                                               "Built-in",
                                               "Ambient Pad\xC3\xA9",
                                               "\xE2\x99\xAA\xE2\x99\xAA",
                                               "",
                                               "-"};
    EXPECT_EQ(t[param::kSmSample].choices, expected);
    EXPECT_EQ(t[param::kSmSample].maxValue, 7.0f);
}

// A cut never lands inside a character. With a limit of 4 the accented letter stays and the result
// has 5 bytes; with 3 it goes completely. The last emoji case keeps 4 bytes for one character, and
// a limit of 0 gives an empty string.
TEST(Utf8Prefix, CutsWholeCharacters) {
    const struct {
        const char* text;
        size_t chars;
        const char* expected;
    } cases[] = {
        {"", 12, ""},
        {"Kick", 12, "Kick"},
        {"123456789012", 12, "123456789012"},
        {"1234567890123", 12, "123456789012"},
        {"caf\xC3\xA9 au lait", 4, "caf\xC3\xA9"},
        {"caf\xC3\xA9 au lait", 3, "caf"},
        {"\xF0\x9F\x8E\xB9\xF0\x9F\x8E\xB9", 1, "\xF0\x9F\x8E\xB9"},
        {"abc", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8Prefix(c.text, c.chars), c.expected) << c.text;
}

}  // namespace
