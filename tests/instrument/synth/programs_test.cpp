/*
 * Checks the factory programs and the step that builds their list. Programs are first staged as a
 * name and a value vector; flushPrograms then groups them by engine, tags and cuts the names,
 * fills the index tables and empties the staging area. The FactoryPrograms tests read the finished
 * list of one shared instrument. The FlushPrograms tests clear the list of an instrument of their
 * own, stage small sets and flush them, to reach the limits that the factory set does not show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "instrument/preset_names.h"
#include "synth_env.h"

namespace {

using Changes = std::vector<std::pair<int32_t, float>>;

// Built on first use and shared by the tests that only read. It is handed out as const, so a test
// that stages programs has to make its own instrument.
const OPSynth& synth() {
    static const std::unique_ptr<OPSynth> s = makeSynth();
    return *s;
}

// Table defaults for parameters 0..120 with the engine and the given values set.
std::vector<float> defaultsWith(int engine, const Changes& changes) {
    std::vector<float> v;
    for (int i = 0; i < param::kProgramValueCount; ++i)
        v.push_back(synth().params[size_t(i)].defaultValue);
    // The engine goes in before the changes, and later changes overwrite earlier ones with the
    // same index.
    v[param::kEngine] = float(engine);
    for (const auto& [i, value] : changes) v[size_t(i)] = value;
    return v;
}

TEST(FactoryPrograms, GroupedByEngineInSidebarOrder) {
    const OPSynth& s = synth();
    ASSERT_EQ(s.programs.size(), 77u);
    // The arrays are indexed by engine number, but the list starts with engine 2, followed by 0, 1
    // and then 3 to 7. Engine 2 fills programs 0 to 8, so engine 0 starts at 9 and, with its 11
    // programs, engine 1 at 20.
    EXPECT_EQ(s.engineFirstProgram, (std::array<int32_t, 8>{9, 20, 0, 29, 40, 50, 59, 68}));
    EXPECT_EQ(s.engineProgramCount, (std::array<int32_t, 8>{11, 9, 9, 11, 10, 9, 9, 9}));
    ASSERT_EQ(s.programListIndex.size(), 77u);
    ASSERT_EQ(s.programEngine.size(), 77u);
    ASSERT_EQ(s.programRow.size(), 77u);
    ASSERT_EQ(s.programMacros.size(), 77u);
    ASSERT_EQ(s.programMacroTargets.size(), 77u);
    for (int32_t p = 0; p < 77; ++p) {
        const int32_t e = s.programEngine[size_t(p)];
        EXPECT_EQ(s.programListIndex[size_t(p)], p);
        EXPECT_EQ(s.programRow[size_t(p)], p - s.engineFirstProgram[size_t(e)]);
        EXPECT_EQ(s.programs[size_t(p)].values[param::kEngine], float(e));
        EXPECT_EQ(s.programMacroTargets[size_t(p)], (OPSynth::MacroQuad{1, 1, 1, 1}));
    }
    // The border between two engines: program 19 is the last of engine 0, row 19 - 9 = 10, and
    // program 20 starts again at row 0.
    EXPECT_EQ(s.programRow[19], 10);
    EXPECT_EQ(s.programRow[20], 0);
    EXPECT_TRUE(s.staged.empty());
}

TEST(FactoryPrograms, NamesCarryTheEngineTag) {
    const OPSynth& s = synth();
    EXPECT_EQ(s.programs[0].name, "Mono - Init Sub");
    EXPECT_EQ(s.programs[9].name, "Glass - Init FM");
    EXPECT_EQ(s.programs[52].name, "Void - Glass Cathedral");
    EXPECT_EQ(s.programs[76].name, "Orbit - Rings");
    // In order of engine number, not of the list. The preset name list is one entry ahead of the
    // programs, hence p + 1 below.
    const char* tags[] = {"Glass", "Drift", "Mono", "Grain", "Dust", "Void", "Pulse", "Orbit"};
    for (size_t p = 0; p < 77; ++p)
        EXPECT_EQ(s.programs[p].name,
                  std::string(tags[s.programEngine[p]]) + " - " + kPresetNameList[p + 1]);
}

TEST(FactoryPrograms, Macros) {
    const OPSynth& s = synth();
    // A quad holds texture, space, motion and focus, in that order, in percent.
    EXPECT_EQ(s.programMacros[7], (OPSynth::MacroQuad{30, 22, 0, 18}));
    EXPECT_EQ(s.programMacros[36], (OPSynth::MacroQuad{40, 50, 25, 30}));
    EXPECT_EQ(s.programMacros[0], (OPSynth::MacroQuad{0, 0, 0, 0}));
}

TEST(FactoryPrograms, SpotValues) {
    using namespace param;
    // Programs 6 and 8 share these values and differ in what is added: tape echo for one, filter
    // and chorus for the other.
    const Changes padBody = {{kVolume, -8},    {kVelsens, 80},    {kSbDetune, 18}, {kSbMix, 70},
                             {kSbSub, 15},     {kSbCutoff, 1800}, {kSbReso, 20},   {kSbEnvamt, 30},
                             {kSbKeytrk, 40},  {kSbAttack, 600},  {kSbDecay, 800}, {kSbSustain, 75},
                             {kSbRelease, 900}};
    auto plus = [](Changes a, const Changes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        size_t program;
        int engine;
        Changes changes;
    } cases[] = {
        {0, 2, {}},
        {9, 0, {}},
        {6, 2,
         plus(padBody, {{kTpTime, 520},
                        {kTpFb, 55},
                        {kTpTone, 35},
                        {kTpDrive, 40},
                        {kTpWow, 45},
                        {kTpFlutter, 30},
                        {kTpMix, 35}})},
        {8, 2,
         plus(padBody, {{kFltOn, 1},
                        {kFltCutoff, 900},
                        {kFltReso, 45},
                        {kFltLfo, 55},
                        {kFltLforate, 0.2f},
                        {kChOn, 1},
                        {kChMix, 40}})},
        {28,
         1,
         {{kVolume, -8},
          {kRvOn, 1},
          {kRvMix, 15},
          {kCpOn, 1},
          {kCpThresh, -30},
          {kCpRatio, 8},
          {kCpAttack, 3},
          {kCpMakeup, 8}}},
        {29, 3, {{kSmSample, 3}}},
        {61,
         6,
         {{kPlWidth, 20},
          {kPlPwm, 25},
          {kPlPwmrate, 1.5f},
          {kPlDetune, 6},
          {kPlSub, 70},
          {kPlCutoff, 700},
          {kPlReso, 35},
          {kPlEnvamt, 55},
          {kPlAttack, 2},
          {kPlDecay, 220},
          {kPlSustain, 40},
          {kPlRelease, 120}}},
        {76,
         7,
         {{kVolume, -8},
          {kVelsens, 90},
          {kMcSpace, 40},
          {kMcMotion, 40},
          {kOrPartials, 8},
          {kOrStretch, 70},
          {kOrSpread, 100},
          {kOrDepth, 90},
          {kOrRate, 0.7f},
          {kOrAttack, 5},
          {kOrRelease, 2200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(synth().programs[c.program].name);
        // Whole vectors are compared exactly, so a value that strays from its default without
        // being listed in the case fails too.
        EXPECT_EQ(synth().programs[c.program].values, defaultsWith(c.engine, c.changes));
    }
}

TEST(FactoryPrograms, EveryValueLiesInItsRange) {
    for (const mpc::Program& prog : synth().programs) {
        SCOPED_TRACE(prog.name);
        EXPECT_LE(prog.name.size(), 24u);
        ASSERT_EQ(prog.values.size(), 121u);
        for (size_t i = 0; i < prog.values.size(); ++i) {
            const mpc::Param& p = synth().params[i];
            const float v = prog.values[i];
            // A NaN fails both comparisons, so it cannot slip through as in range.
            EXPECT_GE(v, p.minValue) << p.id;
            EXPECT_LE(v, p.maxValue) << p.id;
            if (p.kind != mpc::ParamKind::Float) {
                EXPECT_EQ(v, std::round(v)) << p.id;
            }
        }
    }
}

// An instrument whose program list is emptied, for staging programs of its own.
std::unique_ptr<OPSynth> emptyProgramList() {
    // The lists run in parallel, one entry per program, so they have to be cleared together. The
    // per-engine first and count arrays are left for flushPrograms to rewrite.
    auto s = makeSynth();
    s->programs.clear();
    s->programListIndex.clear();
    s->programEngine.clear();
    s->programRow.clear();
    s->programMacros.clear();
    s->programMacroTargets.clear();
    return s;
}

// Makes a full value vector for staging. The engine is a float so that a test can pass values that
// are out of range, fractional or NaN.
std::vector<float> program(float engine, float texture = 0) {
    std::vector<float> v =
        OPSynth::sub(-6, 100, 2, 0, 12, 50, 30, 2500, 25, 40, 50, 5, 300, 60, 250);
    v[param::kEngine] = engine;
    v[param::kMcTexture] = texture;
    return v;
}

TEST(FlushPrograms, GroupsCutsAndDrops) {
    auto s = emptyProgramList();
    // Thirteen programs are one more than the 12 rows of an engine's list. That is only logged:
    // all 13 stay in the program list.
    for (int i = 0; i < 13; ++i)
        s->stage(("Dust " + std::to_string(i)).c_str(), program(4, float(i)));
    s->stage("A preset name long enough to be cut", program(2));
    s->stage("Dropped above", program(8));
    // Rounding gives -1, which is dropped. Cutting off the fraction would give 0 and wrongly keep
    // the program under engine 0.
    s->stage("Dropped below", program(-0.7f));
    s->stage("Dropped NaN", program(std::numeric_limits<float>::quiet_NaN()));
    s->stage("Rounded", program(2.4f));
    s->stage("Last FM", program(0));

    // Capturing starts after the instrument is built, so the log holds only what flushPrograms
    // writes.
    testing::internal::CaptureStderr();
    s->flushPrograms();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[plugin] OPSynth: engine 4 has more presets than list rows\n");

    // 19 programs were staged and three dropped, which leaves 16.
    ASSERT_EQ(s->programs.size(), 16u);
    // The limit of 24 characters includes the tag: "Mono - " takes 7, leaving 17 for the name.
    EXPECT_EQ(s->programs[0].name, "Mono - A preset name lon");
    EXPECT_EQ(s->programs[1].name, "Mono - Rounded");
    EXPECT_EQ(s->programs[2].name, "Glass - Last FM");
    EXPECT_EQ(s->programs[3].name, "Dust - Dust 0");
    EXPECT_EQ(s->programs[15].name, "Dust - Dust 12");
    // An engine without programs gets the position where its own would start: 3 for engines 1 and
    // 3, and 16, the end of the list, for engines 5 to 7.
    EXPECT_EQ(s->engineFirstProgram, (std::array<int32_t, 8>{2, 3, 0, 3, 3, 16, 16, 16}));
    EXPECT_EQ(s->engineProgramCount, (std::array<int32_t, 8>{1, 0, 2, 0, 13, 0, 0, 0}));
    EXPECT_EQ(s->programRow[15], 12);
    EXPECT_EQ(s->programEngine[15], 4);
    EXPECT_EQ(s->programListIndex[15], 15);
    // The texture value staged with "Dust 12" was 12, so the macros moved along with their program
    // through the regrouping.
    EXPECT_EQ(s->programMacros[15], (OPSynth::MacroQuad{12, 0, 0, 0}));
    EXPECT_TRUE(s->staged.empty());
    // An empty vector may still hold its memory; a capacity of 0 shows that it was given back.
    EXPECT_EQ(s->staged.capacity(), 0u);
}

TEST(FlushPrograms, TwelveProgramsPerEngineLogNothing) {
    auto s = emptyProgramList();
    // Exactly 12 is still within the limit, and programs with equal names are all kept.
    for (int i = 0; i < 12; ++i) s->stage("Row", program(7));
    testing::internal::CaptureStderr();
    s->flushPrograms();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s->engineProgramCount[7], 12);
}

}  // namespace
