// Factory programs: the builders, the default groups, staging and grouping.
#include <initializer_list>
#include <string>
#include <utility>

#include "instrument/op_synth.h"
#include "instrument/utf8_prefix.h"

namespace {

using AppendDefaults = void (*)(std::vector<float>&);

// The parameter groups from index 4 on, in index order, with the engine that
// owns each one (-1: shared by all engines).
struct Group {
    // Compared with the engine number given to build. As -1 equals none of 0..7, a shared group
    // takes its defaults in every builder.
    int32_t engine;
    AppendDefaults appendDefaults;
};
// The order of the rows is the layout of the value vector. After four leading values the groups
// hold 5, 5, 12, 7, 12, 4, 8, 8, 30, 12, 8 and 6 values, 117 in all, so a program ends at index
// 120. Swapping rows or changing a group's length moves the values behind it to other indices.
constexpr Group kGroups[] = {
    {0, &OPSynth::appendFmDefaults},      {1, &OPSynth::appendPluckDefaults},
    {2, &OPSynth::appendSubDefaults},     {-1, &OPSynth::appendTapeDefaults},
    {3, &OPSynth::appendSamplerDefaults}, {-1, &OPSynth::appendMacroDefaults},
    {4, &OPSynth::appendDustDefaults},    {5, &OPSynth::appendVoidDefaults},
    {-1, &OPSynth::appendFxDefaults},     {6, &OPSynth::appendPulseDefaults},
    {7, &OPSynth::appendOrbitDefaults},   {-1, &OPSynth::appendDelayDefaults},
};

// Lays out a program so that a value's position equals its parameter index. The groups are walked
// in table order: the one owned by the engine takes own, the others append their defaults. For
// engine 1 that puts the FM defaults at 4..8, own at 9..13 and the Sub defaults from 14 on.
std::vector<float> build(int32_t engine, float volume, float velsens, float bend,
                         std::initializer_list<float> own) {
    std::vector<float> v{volume, static_cast<float>(engine), velsens, bend};
    v.reserve(param::kProgramValueCount);
    for (const Group& g : kGroups) {
        // The length of own isn't checked. It must equal the number of values the group's defaults
        // would append, or the later groups land at the wrong indices.
        if (g.engine == engine)
            v.insert(v.end(), own);
        else
            g.appendDefaults(v);
    }
    return v;
}

// Program values with some values of other groups changed.
std::vector<float> with(std::vector<float> values,
                        std::initializer_list<std::pair<int32_t, float>> changes) {
    // Works because build puts each value at its parameter index. The subscript is unchecked, so
    // an index must lie inside the vector; an index listed twice keeps the last value.
    for (const auto& [index, value] : changes) values[static_cast<size_t>(index)] = value;
    return values;
}

// The engine a staged program belongs to; -1 when its engine value lies outside 0..7.
int32_t stagedEngine(const OPSynth::Staged& s) {
    // There is no size check, so a staged vector must reach at least this index.
    const float v = s.values[param::kEngine];
    // Written as a negated range test so that NaN, which fails both comparisons, also gives -1.
    if (!(v >= 0.0f && v <= static_cast<float>(OPSynth::kEngineCount - 1))) return -1;
    // Adding 0.5 before the truncating cast rounds to the nearest engine: 1.6 gives 2.
    return static_cast<int32_t>(v + 0.5f);
}

}  // namespace

// The arguments are all floats told apart by position alone, so two swapped ones still compile.
// Bell, with 6, 55, 0, 2500, 900 as its own values, gets -8, 0, 80, 2 at indices 0..3 and those
// five at 4..8.
std::vector<float> OPSynth::fm(float volume, float velsens, float bend, float ratio, float depth,
                               float feedback, float decay, float release) {
    return build(0, volume, velsens, bend, {ratio, depth, feedback, decay, release});
}

// The braced list must keep the order of appendPluckDefaults, since both fill the same indices
// 9..13.
std::vector<float> OPSynth::pluck(float volume, float velsens, float bend, float bright,
                                  float decay, float pos, float pick, float release) {
    return build(1, volume, velsens, bend, {bright, decay, pos, pick, release});
}

// Twelve values from index 14 on; the cutoff is the fifth, so Fat Bass has its 500 at index 18.
std::vector<float> OPSynth::sub(float volume, float velsens, float bend, float wave, float detune,
                                float mix, float subLevel, float cutoff, float reso, float envAmt,
                                float keyTrack, float attack, float decay, float sustain,
                                float release) {
    return build(2, volume, velsens, bend,
                 {wave, detune, mix, subLevel, cutoff, reso, envAmt, keyTrack, attack, decay,
                  sustain, release});
}

// Twelve values from index 33 on. Switches travel as 0 or 1 like any other value: keyMode is the
// sixth, so Kick has its 1 at index 38.
std::vector<float> OPSynth::sampler(float volume, float velsens, float bend, float sample,
                                    float start, float end, float mode, float reverse,
                                    float keyMode, float root, float tune, float attack,
                                    float release, float cutoff, float reso) {
    return build(
        3, volume, velsens, bend,
        {sample, start, end, mode, reverse, keyMode, root, tune, attack, release, cutoff, reso});
}

// Eight values from index 49 on; the rate is the third, so 8-Bit Lead has its 8000 at index 51.
std::vector<float> OPSynth::dust(float volume, float velsens, float bend, float wave, float bits,
                                 float rate, float crackle, float wobble, float tone, float attack,
                                 float release) {
    return build(4, volume, velsens, bend,
                 {wave, bits, rate, crackle, wobble, tone, attack, release});
}

// Eight values from index 57 on; the rate is the sixth and lands at index 62.
std::vector<float> OPSynth::voidpad(float volume, float velsens, float bend, float spread,
                                    float air, float shimmer, float tone, float move, float rate,
                                    float attack, float release) {
    return build(5, volume, velsens, bend,
                 {spread, air, shimmer, tone, move, rate, attack, release});
}

// Twelve values from index 95 on. The group sits behind the shared effects, so a change in their
// number of values would move it.
std::vector<float> OPSynth::pulse(float volume, float velsens, float bend, float width, float pwm,
                                  float pwmRate, float detune, float subLevel, float cutoff,
                                  float reso, float envAmt, float attack, float decay,
                                  float sustain, float release) {
    return build(6, volume, velsens, bend,
                 {width, pwm, pwmRate, detune, subLevel, cutoff, reso, envAmt, attack, decay,
                  sustain, release});
}

// Eight values from index 107 on, the last engine group; only the delay values follow.
std::vector<float> OPSynth::orbit(float volume, float velsens, float bend, float partials,
                                  float bright, float stretch, float spread, float depth,
                                  float rate, float attack, float release) {
    return build(7, volume, velsens, bend,
                 {partials, bright, stretch, spread, depth, rate, attack, release});
}

// Same order as the list in fm: ratio choice, depth, feedback, decay, release.
void OPSynth::appendFmDefaults(std::vector<float>& v) { v.insert(v.end(), {3, 40, 0, 700, 250}); }

void OPSynth::appendPluckDefaults(std::vector<float>& v) {
    v.insert(v.end(), {60, 2500, 25, 50, 150});
}

void OPSynth::appendSubDefaults(std::vector<float>& v) {
    v.insert(v.end(), {0, 12, 50, 30, 2500, 25, 40, 50, 5, 300, 60, 250});
}

// No builder has arguments for the tape values, so a program changes them through with, as Tape
// Pad does.
void OPSynth::appendTapeDefaults(std::vector<float>& v) {
    v.insert(v.end(), {300, 40, 50, 30, 20, 20, 0});
}

// Sample choice 0 over its whole range of 0 to 100, at root key 60 without tuning.
void OPSynth::appendSamplerDefaults(std::vector<float>& v) {
    v.insert(v.end(), {0, 0, 100, 0, 0, 0, 60, 0, 1, 150, 18000, 0});
}

// A program that names no macro gets four zeros; one that names only Space, as Deep Void does,
// ends up with 0, 35, 0, 0.
void OPSynth::appendMacroDefaults(std::vector<float>& v) { v.insert(v.end(), {0, 0, 0, 0}); }

void OPSynth::appendDustDefaults(std::vector<float>& v) {
    v.insert(v.end(), {0, 8, 11025, 30, 30, 3500, 5, 300});
}

void OPSynth::appendVoidDefaults(std::vector<float>& v) {
    v.insert(v.end(), {18, 20, 30, 2200, 40, 0.3f, 1200, 2500});
}

// One row per effect, of 6, 6, 5, 6 and 7 values. The rows therefore start at indices 65, 71, 77,
// 82 and 88, and a value added to one moves all later rows and groups.
void OPSynth::appendFxDefaults(std::vector<float>& v) {
    v.insert(v.end(), {0, 0,    1200, 20, 0,   0.5f,         // filter
                       0, 0.6f, 50,   12, 0,   50,           // chorus
                       0, 50,   40,   10, 30,                // reverb
                       0, -40,  1,    50, 150, -80,          // gate
                       0, -18,  4,    10, 120, 0,    100});  // compressor
}

// Same order as the list in pulse. These values fill the group in programs of the other engines.
void OPSynth::appendPulseDefaults(std::vector<float>& v) {
    v.insert(v.end(), {30, 50, 0.8f, 10, 30, 2800, 20, 35, 4, 350, 65, 250});
}

void OPSynth::appendOrbitDefaults(std::vector<float>& v) {
    v.insert(v.end(), {6, 50, 0, 60, 70, 0.5f, 20, 600});
}

// Six values that close the program at index 120.
void OPSynth::appendDelayDefaults(std::vector<float>& v) {
    v.insert(v.end(), {0, 375, 40, 60, 50, 30});
}

// Takes the values by value and moves them into the queue. The engine isn't looked at until
// flushPrograms; the order of the calls decides the order within an engine. The name must not be
// null, as it is turned into a string.
void OPSynth::stage(const char* name, std::vector<float> values) {
    staged.push_back(Staged{name, std::move(values)});
}

// Goes through the whole queue once per engine and appends the matches, so programs are grouped by
// engine but keep their staging order inside a group. The per-program vectors grow together, one
// entry each per program. Positions are counted from 0, so the lists have to be empty at the
// start.
void OPSynth::flushPrograms() {
    // Engine order of the list (as the editor's sidebar) and engine tags by EngineIndex.
    static constexpr std::array<int32_t, kEngineCount> order = {2, 0, 1, 3, 4, 5, 6, 7};
    // Indexed by engine number, not by position in order: the first pass has e = 2, takes Mono and
    // names its first program "Mono - Init Sub".
    static constexpr std::array<const char*, kEngineCount> tag = {
        "Glass", "Drift", "Mono", "Grain", "Dust", "Void", "Pulse", "Orbit"};

    int32_t added = 0;
    for (const int32_t e : order) {
        // Recorded before any program of the engine is added, so it is the running total of the
        // groups before it. With 9 Sub and 11 FM programs, engine 2 starts at 0, engine 0 at 9 and
        // engine 1 at 20.
        engineFirstProgram[e] = added;
        engineProgramCount[e] = 0;
        for (const Staged& s : staged) {
            // A program whose engine value is out of range gives -1, which matches no pass, so it
            // is dropped without a message.
            if (stagedEngine(s) != e) continue;
            programListIndex.push_back(added);
            programs.push_back(mpc::Program{
                utf8Prefix(std::string(tag[e]) + " - " + s.name, kProgramNameChars), s.values});
            programEngine.push_back(e);
            // The row counts from 0 within the engine, because the counter is raised only after
            // the entry is stored.
            programRow.push_back(engineProgramCount[e]);
            // Kept in knob units, not as fractions: Mono Glow stores 30, 22, 0, 18.
            programMacros.push_back({s.values[param::kMcTexture], s.values[param::kMcSpace],
                                     s.values[param::kMcMotion], s.values[param::kMcFocus]});
            // Factory programs carry no targets of their own, so each starts with full amounts.
            programMacroTargets.push_back({1.0f, 1.0f, 1.0f, 1.0f});
            ++engineProgramCount[e];
            ++added;
        }
        // Only a message: the surplus programs stay in the list. The largest factory groups, FM
        // and Sampler, have 11 programs against 12 rows.
        if (engineProgramCount[e] > kPresetRows)
            mpc::log("OPSynth: engine %d has more presets than list rows", e);
    }
    // Swapping with an empty temporary also gives back the queue's memory, which clear would keep.
    std::vector<Staged>().swap(staged);
}

// Programs of each engine in list order; the order across engines is set by flushPrograms.
// clang-format off
void OPSynth::stageFactoryPrograms() {
    using namespace param;
    // Becomes program 0, the one the constructor applies. Its own values repeat appendSubDefaults.
    // A program inserted in this group moves every later group up by one, so Init FM would go from
    // 9 to 10.
    stage("Init Sub", sub(-6, 100, 2, 0, 12, 50, 30, 2500, 25, 40, 50, 5, 300, 60, 250));
    stage("Fat Bass", sub(-5, 100, 2, 0, 8, 60, 60, 500, 35, 55, 30, 2, 250, 45, 120));
    stage("Sub Bass", sub(-4, 100, 2, 2, 0, 0, 100, 600, 10, 20, 0, 3, 200, 80, 150));
    stage("Warm Pad", sub(-8, 80, 2, 0, 18, 70, 15, 1800, 20, 30, 40, 600, 800, 75, 900));
    stage("Pluck Lead", sub(-6, 100, 2, 1, 10, 50, 10, 1200, 30, 70, 60, 2, 260, 0, 180));
    stage("Acid", sub(-6, 100, 2, 0, 0, 0, 20, 450, 80, 75, 20, 2, 200, 10, 80));
    // Repeats the own values of Warm Pad as literals, as Sweep Pad does, so an edit to Warm Pad
    // reaches neither. All seven tape values are set here.
    stage("Tape Pad", with(sub(-8, 80, 2, 0, 18, 70, 15, 1800, 20, 30, 40, 600, 800, 75, 900),
           {{kTpTime, 520}, {kTpFb, 55}, {kTpTone, 35}, {kTpDrive, 40}, {kTpWow, 45},
           {kTpFlutter, 30}, {kTpMix, 35}}));
    stage("Mono Glow", with(sub(-7, 100, 2, 0, 14, 55, 35, 2200, 22, 45, 50, 8, 320, 65, 300),
           {{kMcTexture, 30}, {kMcSpace, 22}, {kMcFocus, 18}}));
    // The effect switches are ordinary values and are set along with the amounts; filter and
    // chorus values not named stay at appendFxDefaults.
    stage("Sweep Pad", with(sub(-8, 80, 2, 0, 18, 70, 15, 1800, 20, 30, 40, 600, 800, 75, 900),
           {{kFltOn, 1}, {kFltCutoff, 900}, {kFltReso, 45}, {kFltLfo, 55}, {kFltLforate, 0.2f},
           {kChOn, 1}, {kChMix, 40}}));
    // The five own values equal appendFmDefaults; keep the two in step if the table defaults
    // change.
    stage("Init FM", fm(-6, 100, 2, 3, 40, 0, 700, 250));
    stage("E-Piano", fm(-6, 90, 2, 5, 22, 0, 1400, 300));
    stage("Bell", fm(-8, 80, 2, 6, 55, 0, 2500, 900));
    stage("Fm Bass", fm(-5, 100, 2, 1, 60, 15, 350, 120));
    stage("Metal Pluck", fm(-8, 100, 2, 7, 70, 35, 300, 200));
    stage("Soft Keys", fm(-7, 70, 2, 3, 18, 5, 1800, 500));
    // E-Piano with tape echo. Drive and flutter aren't named and keep their tape defaults of 30
    // and 20.
    stage("E-Piano Echo", with(fm(-6, 90, 2, 5, 22, 0, 1400, 300),
           {{kTpTime, 375}, {kTpFb, 45}, {kTpTone, 45}, {kTpWow, 25}, {kTpMix, 30}}));
    stage("Wobble Keys", with(fm(-7, 70, 2, 3, 18, 5, 1800, 500),
           {{kTpTime, 340}, {kTpFb, 45}, {kTpTone, 40}, {kTpDrive, 35}, {kTpWow, 90},
           {kTpFlutter, 40}, {kTpMix, 35}}));
    stage("Glass Shimmer", with(fm(-8, 85, 2, 6, 40, 5, 2200, 700),
           {{kMcTexture, 10}, {kMcSpace, 60}, {kMcMotion, 40}}));
    stage("Wide E-Piano", with(fm(-7, 90, 2, 5, 22, 0, 1400, 300),
           {{kChOn, 1}, {kChRate, 0.5f}, {kChMix, 55}, {kRvOn, 1}, {kRvSize, 55}, {kRvMix, 25}}));
    stage("Dub Keys", with(fm(-7, 90, 2, 5, 22, 0, 1400, 300),
           {{kDlOn, 1}, {kDlTime, 420}, {kDlFb, 55}, {kDlTone, 40}, {kDlSpread, 80},
           {kDlMix, 40}}));
    // Own values equal to appendPluckDefaults.
    stage("Init Pluck", pluck(-6, 100, 2, 60, 2500, 25, 50, 150));
    stage("Nylon", pluck(-5, 100, 2, 35, 1800, 30, 25, 180));
    stage("Steel", pluck(-7, 90, 2, 78, 3500, 18, 70, 200));
    stage("Harp", pluck(-6, 85, 2, 62, 4500, 35, 55, 400));
    stage("Muted", pluck(-4, 100, 2, 25, 400, 25, 40, 60));
    stage("Dulcimer", pluck(-7, 80, 2, 85, 2800, 12, 90, 300));
    stage("Dub Pluck", with(pluck(-6, 100, 2, 55, 1800, 25, 45, 150),
           {{kTpTime, 420}, {kTpFb, 65}, {kTpTone, 30}, {kTpDrive, 55}, {kTpWow, 25},
           {kTpMix, 40}}));
    stage("Drift Haze", with(pluck(-6, 95, 2, 55, 2800, 30, 40, 220),
           {{kMcTexture, 15}, {kMcSpace, 45}, {kMcMotion, 35}}));
    // Init Pluck at -8 instead of -6, with reverb and a compressor whose ratio goes from the
    // default 4 to 8.
    stage("Pumped Pluck", with(pluck(-8, 100, 2, 60, 2500, 25, 50, 150),
           {{kRvOn, 1}, {kRvMix, 15}, {kCpOn, 1}, {kCpThresh, -30}, {kCpRatio, 8}, {kCpAttack, 3},
           {kCpMakeup, 8}}));
    // Differs from appendSamplerDefaults in one value, the sample choice 3 instead of 0.
    stage("Init Sampler", sampler(-6, 100, 2, 3, 0, 100, 0, 0, 0, 60, 0, 1, 150, 18000, 0));
    // The 1 after reverse switches the key mode, which readSettings passes on as fixedPitch. Kick,
    // Snare and Hat share this and differ in sample choice, volume and release.
    stage("Kick", sampler(-5, 100, 2, 0, 0, 100, 1, 0, 1, 60, 0, 1, 30, 18000, 0));
    stage("Snare", sampler(-6, 100, 2, 1, 0, 100, 1, 0, 1, 60, 0, 1, 30, 18000, 0));
    stage("Hat", sampler(-8, 100, 2, 2, 0, 100, 1, 0, 1, 60, 0, 1, 20, 18000, 0));
    stage("Pad Loop", sampler(-8, 80, 2, 4, 0, 100, 2, 0, 0, 60, 0, 400, 900, 3000, 15));
    stage("Chime", sampler(-7, 100, 2, 5, 0, 100, 0, 0, 0, 60, 0, 1, 600, 18000, 0));
    // Same sample choice as Chime, with mode 1, reverse on and a release of 200 instead of 600.
    stage("Reverse Chime", sampler(-7, 100, 2, 5, 0, 100, 1, 1, 0, 60, 0, 1, 200, 18000, 0));
    stage("Grain Dust", with(sampler(-7, 100, 2, 5, 0, 100, 0, 0, 0, 60, 0, 1, 700, 18000, 0),
           {{kMcTexture, 40}, {kMcSpace, 50}, {kMcMotion, 25}, {kMcFocus, 30}}));
    stage("Dark Chime", sampler(-8, 90, 2, 5, 0, 100, 0, 0, 0, 60, 0, 1, 900, 4000, 0));
    stage("Soft Loop", sampler(-9, 80, 2, 4, 0, 100, 2, 0, 0, 60, 0, 800, 1200, 1800, 10));
    stage("Warm Bass", sampler(-6, 100, 2, 3, 0, 100, 0, 0, 0, 60, 0, 5, 400, 1200, 10));
    // Own values equal to appendDustDefaults, though the name doesn't begin with Init as in the
    // groups above.
    stage("Dusty Keys", dust(-6, 100, 2, 0, 8, 11025, 30, 30, 3500, 5, 300));
    stage("Cassette", with(dust(-6, 90, 2, 2, 10, 16000, 15, 60, 2800, 10, 400),
           {{kMcTexture, 20}, {kMcSpace, 20}, {kMcMotion, 30}, {kMcFocus, 10}}));
    stage("8-Bit Lead", dust(-8, 100, 2, 1, 5, 8000, 0, 0, 6000, 2, 120));
    stage("Vinyl Pad", with(dust(-8, 80, 2, 0, 12, 22050, 60, 40, 2200, 700, 1200),
           {{kMcTexture, 10}, {kMcSpace, 40}, {kMcMotion, 30}, {kMcFocus, 20}}));
    stage("Lo-Fi Bass", dust(-5, 100, 2, 0, 8, 8000, 20, 20, 1200, 3, 200));
    stage("Broken Radio", with(dust(-7, 90, 2, 2, 6, 6000, 50, 55, 2500, 10, 300),
           {{kMcTexture, 30}, {kMcSpace, 30}, {kMcMotion, 40}, {kMcFocus, 10}}));
    stage("Tape Hiss Pad", with(dust(-9, 80, 2, 0, 12, 16000, 70, 35, 1800, 900, 1500),
           {{kMcTexture, 15}, {kMcSpace, 45}, {kMcMotion, 25}, {kMcFocus, 15}}));
    stage("Crunch Lead", dust(-8, 100, 2, 1, 4, 11025, 10, 10, 5000, 2, 150));
    stage("Dust Pluck", dust(-6, 100, 2, 1, 9, 13000, 25, 20, 3200, 2, 250));
    stage("Old Music Box", with(dust(-7, 90, 2, 0, 7, 9000, 35, 45, 4200, 3, 900),
           {{kMcTexture, 20}, {kMcSpace, 40}, {kMcMotion, 30}, {kMcFocus, 10}}));
    // Own values equal to appendVoidDefaults; the Space macro is the only addition.
    stage("Deep Void", with(voidpad(-7, 80, 2, 18, 20, 30, 2200, 40, 0.3f, 1200, 2500),
           {{kMcSpace, 35}}));
    stage("Night Air", with(voidpad(-8, 70, 2, 30, 55, 15, 1500, 55, 0.15f, 2500, 4000),
           {{kMcTexture, 10}, {kMcSpace, 50}, {kMcMotion, 20}, {kMcFocus, 15}}));
    stage("Glass Cathedral", with(voidpad(-8, 80, 2, 12, 10, 70, 3800, 25, 0.5f, 900, 3500),
           {{kMcSpace, 60}, {kMcMotion, 15}}));
    stage("Dark Matter", with(voidpad(-7, 70, 2, 22, 10, 10, 900, 35, 0.2f, 2000, 4000),
           {{kMcSpace, 45}, {kMcMotion, 10}}));
    stage("Ice Fields", with(voidpad(-9, 80, 2, 14, 40, 60, 4500, 30, 0.35f, 1500, 3000),
           {{kMcTexture, 10}, {kMcSpace, 55}, {kMcMotion, 20}, {kMcFocus, 10}}));
    stage("Breath", voidpad(-8, 75, 2, 35, 70, 5, 1800, 60, 0.12f, 1800, 3500));
    stage("Static Dream", with(voidpad(-8, 70, 2, 25, 30, 40, 2600, 70, 0.6f, 2200, 3000),
           {{kMcTexture, 15}, {kMcSpace, 50}, {kMcMotion, 35}, {kMcFocus, 10}}));
    stage("Cloud Bed", voidpad(-9, 70, 2, 45, 25, 20, 2000, 45, 0.25f, 2800, 4500));
    stage("Deep Sea", with(voidpad(-6, 80, 2, 15, 15, 25, 700, 50, 0.18f, 2400, 5000),
           {{kMcSpace, 40}, {kMcMotion, 25}}));
    // Differs from appendPulseDefaults in sub level, cutoff, resonance and envelope amount.
    stage("Pulse Lead", pulse(-7, 100, 2, 30, 50, 0.8f, 10, 25, 3200, 25, 40, 4, 350, 65, 250));
    stage("PWM Pad", with(pulse(-9, 80, 2, 35, 80, 0.35f, 14, 20, 1800, 15, 20, 500, 800, 80, 900),
           {{kMcSpace, 35}, {kMcMotion, 25}}));
    stage("Pulse Bass", pulse(-6, 100, 2, 20, 25, 1.5f, 6, 70, 700, 35, 55, 2, 220, 40, 120));
    stage("Square Lead", pulse(-7, 100, 2, 50, 0, 0.5f, 8, 15, 3600, 20, 35, 3, 300, 70, 200));
    stage("Hollow Keys", pulse(-8, 90, 2, 15, 40, 1, 5, 10, 2400, 15, 45, 2, 400, 30, 250));
    stage("Chip Arp", pulse(-8, 100, 2, 25, 60, 2, 0, 0, 5000, 10, 50, 1, 150, 20, 80));
    stage("Pulse Sub", pulse(-6, 100, 2, 30, 30, 0.9f, 10, 80, 600, 40, 50, 2, 200, 50, 100));
    stage("Glide Pad",
          with(pulse(-9, 75, 2, 40, 70, 0.25f, 18, 25, 1500, 20, 15, 700, 900, 80, 1100),
           {{kMcTexture, 10}, {kMcSpace, 40}, {kMcMotion, 30}, {kMcFocus, 10}}));
    stage("Detuned Stack",
          with(pulse(-8, 90, 2, 35, 50, 0.6f, 25, 20, 2800, 20, 30, 40, 500, 70, 500),
           {{kMcSpace, 35}, {kMcMotion, 30}}));
    // Departs from appendOrbitDefaults in brightness, rate, attack and release; attack rises from
    // 20 to 600.
    stage("Orbit Pad", with(orbit(-8, 80, 2, 6, 45, 0, 60, 70, 0.4f, 600, 1200),
           {{kMcSpace, 40}, {kMcMotion, 20}}));
    stage("Bell Orbit", orbit(-8, 100, 2, 8, 60, 55, 40, 40, 0.8f, 2, 1800));
    stage("Satellite", with(orbit(-9, 90, 2, 5, 70, 15, 100, 100, 2.5f, 10, 700),
           {{kMcSpace, 30}, {kMcMotion, 35}}));
    stage("Glass Harp", orbit(-8, 90, 2, 8, 55, 20, 50, 30, 0.5f, 20, 1500));
    stage("Deep Orbit", with(orbit(-8, 80, 2, 4, 25, 0, 80, 60, 0.25f, 900, 2000),
           {{kMcSpace, 45}, {kMcMotion, 25}}));
    stage("Spin Chime", orbit(-8, 100, 2, 7, 75, 40, 60, 50, 1.2f, 2, 1200));
    stage("Planet Pad", with(orbit(-9, 75, 2, 6, 35, 10, 90, 80, 0.3f, 1200, 2500),
           {{kMcTexture, 10}, {kMcSpace, 50}, {kMcMotion, 20}}));
    stage("Comet", orbit(-8, 100, 2, 3, 80, 60, 30, 20, 3, 2, 600));
    stage("Rings", with(orbit(-8, 90, 2, 8, 50, 70, 100, 90, 0.7f, 5, 2200),
           {{kMcSpace, 40}, {kMcMotion, 40}}));
}
// clang-format on
