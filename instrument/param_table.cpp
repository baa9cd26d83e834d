/*
 * Builds the list of mpc::Param rows that describes the instrument's parameters, with the ranges,
 * defaults, units and choice texts. sampleSlotNames reads the names out of a sample bank, and
 * buildParamTable takes them as plain strings, so the table can be built without a bank at hand.
 * Small row builders fill the fields, and the finished rows are appended one after another. A
 * row's position comes from the order of the push_back calls alone, so that order has to match
 * param::Index step by step. Nothing is kept between calls: each one returns a fresh vector.
 */
#include "instrument/param_table.h"

#include <string>
#include <utility>

#include "instrument/preset_names.h"
#include "instrument/utf8_prefix.h"
#include "opengine/sample_bank.h"

namespace {

// Passed as the last argument of floatRow, where a bare true would say little. Rows that leave it
// out are linear.
constexpr bool kLog = true;

// Fields not set here, such as the automation flag, keep the defaults of mpc::Param. The strings
// come in by value, so literals and ids assembled in a loop both work and are moved into the row.
mpc::Param floatRow(std::string id, std::string name, float minValue, float maxValue,
                    float defaultValue, const char* unit, int32_t decimals, bool logScale = false) {
    mpc::Param p;
    p.kind = mpc::ParamKind::Float;
    p.id = std::move(id);
    p.name = std::move(name);
    p.unit = unit;
    p.minValue = minValue;
    p.maxValue = maxValue;
    p.defaultValue = defaultValue;
    p.logScale = logScale;
    p.decimals = decimals;
    return p;
}

// Whole-number rows share the float builder with 0 decimals and no log scale, so a field added to
// floatRow reaches them too.
mpc::Param intRow(std::string id, std::string name, float minValue, float maxValue,
                  float defaultValue, const char* unit) {
    mpc::Param p =
        floatRow(std::move(id), std::move(name), minValue, maxValue, defaultValue, unit, 0);
    // Has to come after the call, because floatRow has already marked the row as Float.
    p.kind = mpc::ParamKind::Int;
    return p;
}

// A row that hosts must not automate.
mpc::Param fixed(mpc::Param p) {
    // p is this function's own copy, so a row from any of the builders can be wrapped, and its
    // other fields pass through unchanged.
    p.automatable = false;
    return p;
}

// Gives exactly one text per slot, in slot order, so the choice index is the slot number. Two long
// names may be cut to the same text, and the index still tells them apart.
std::vector<std::string> sampleChoices(
    const std::array<std::string, kSampleChoiceCount>& sampleNames) {
    std::vector<std::string> texts;
    // The limit counts characters, not bytes: 12 two-byte letters stay whole at 24 bytes, while a
    // 13-letter ASCII name loses its last letter.
    for (const std::string& name : sampleNames)
        texts.push_back(utf8Prefix(name, kSampleChoiceChars));
    return texts;
}

std::vector<std::string> presetNameChoices() {
    // The braces copy the range as long as the iterators themselves do not convert to std::string;
    // if they did, this would be a list of two texts.
    return {kPresetNameList.begin(), kPresetNameList.end()};
}

}  // namespace

// The result holds copies, so a table built from it keeps the names of that moment and has to be
// built again to show later ones.
std::array<std::string, kSampleChoiceCount> sampleSlotNames(const opengine::SampleBank& bank) {
    std::array<std::string, kSampleChoiceCount> names;
    // Asks for slots 0 to 7, so the bank must accept all eight indices, loaded or not. The text is
    // taken as the bank gives it.
    for (int i = 0; i < kSampleChoiceCount; ++i) names[size_t(i)] = bank.name(i);
    return names;
}

std::vector<mpc::Param> buildParamTable(
    const std::array<std::string, kSampleChoiceCount>& sampleNames) {
    std::vector<mpc::Param> t;
    // Reserves room but leaves the vector empty. With resize, the rows would land behind 156 blank
    // ones and each index would be wrong.
    t.reserve(param::kCount);
    // Row 0. The static_assert in the header counts the enumerators, not these calls, so a row
    // added, moved or removed here needs the same change at the same place in param::Index.
    t.push_back(floatRow("volume", "Volume", -40, 6, -6, "dB", 1));
    t.push_back(
        mpc::choiceParam("engine", "Engine",
                         {"FM", "Pluck", "Sub", "Sampler", "Dust", "Void", "Pulse", "Orbit"}, 2));
    t.push_back(floatRow("velsens", "Velocity", 0, 100, 100, "%", 0));
    t.push_back(intRow("bend", "Bend Range", 0, 24, 2, "st"));
    // The value is a position in this list, not the ratio itself: position 3 is "2" and position 6
    // is "5". Code that needs the ratio has to map it.
    t.push_back(
        mpc::choiceParam("fm_ratio", "Ratio", {"0.5", "1", "1.5", "2", "3", "4", "5", "7"}, 3));
    t.push_back(floatRow("fm_depth", "Depth", 0, 100, 40, "%", 0));
    t.push_back(floatRow("fm_fb", "Feedback", 0, 100, 0, "%", 0));
    t.push_back(floatRow("fm_decay", "FM Decay", 20, 4000, 700, "ms", 0, kLog));
    t.push_back(floatRow("fm_release", "FM Release", 5, 3000, 250, "ms", 0, kLog));
    t.push_back(floatRow("pk_bright", "Brightness", 0, 100, 60, "%", 0));
    t.push_back(floatRow("pk_decay", "Pluck Decay", 100, 12000, 2500, "ms", 0, kLog));
    t.push_back(floatRow("pk_pos", "Position", 0, 100, 25, "%", 0));
    t.push_back(floatRow("pk_pick", "Pick", 0, 100, 50, "%", 0));
    t.push_back(floatRow("pk_release", "Pluck Release", 20, 3000, 150, "ms", 0, kLog));
    t.push_back(mpc::choiceParam("sb_wave", "Wave", {"Saw", "Square", "Tri"}, 0));
    t.push_back(floatRow("sb_detune", "Detune", 0, 50, 12, "ct", 0));
    t.push_back(floatRow("sb_mix", "Osc Mix", 0, 100, 50, "%", 0));
    t.push_back(floatRow("sb_sub", "Sub Level", 0, 100, 30, "%", 0));
    t.push_back(floatRow("sb_cutoff", "Cutoff", 40, 18000, 2500, "Hz", 0, kLog));
    t.push_back(floatRow("sb_reso", "Reso", 0, 100, 25, "%", 0));
    t.push_back(floatRow("sb_envamt", "Env Amt", 0, 100, 40, "%", 0));
    t.push_back(floatRow("sb_keytrk", "Key Track", 0, 100, 50, "%", 0));
    t.push_back(floatRow("sb_attack", "Attack", 1, 4000, 5, "ms", 0, kLog));
    t.push_back(floatRow("sb_decay", "Decay", 10, 5000, 300, "ms", 0, kLog));
    t.push_back(floatRow("sb_sustain", "Sustain", 0, 100, 60, "%", 0));
    t.push_back(floatRow("sb_release", "Release", 5, 5000, 250, "ms", 0, kLog));
    t.push_back(floatRow("tp_time", "Tape Time", 20, 1500, 300, "ms", 0, kLog));
    t.push_back(floatRow("tp_fb", "Tape FB", 0, 100, 40, "%", 0));
    t.push_back(floatRow("tp_tone", "Tape Tone", 0, 100, 50, "%", 0));
    t.push_back(floatRow("tp_drive", "Tape Drive", 0, 100, 30, "%", 0));
    t.push_back(floatRow("tp_wow", "Wow", 0, 100, 20, "%", 0));
    t.push_back(floatRow("tp_flutter", "Flutter", 0, 100, 20, "%", 0));
    t.push_back(floatRow("tp_mix", "Tape Mix", 0, 100, 0, "%", 0));
    t.push_back(mpc::choiceParam("sm_sample", "Sample", sampleChoices(sampleNames), 0));
    // Start and end are independent rows with the same limits, so a pair such as 80 and 20 is
    // within range and the reader has to settle the order.
    t.push_back(floatRow("sm_start", "Start", 0, 100, 0, "%", 1));
    t.push_back(floatRow("sm_end", "End", 0, 100, 100, "%", 1));
    t.push_back(mpc::choiceParam("sm_mode", "Mode", {"Gate", "One-Shot", "Loop"}, 0));
    // Off comes first and On second in the switches, because isOnParam takes a rounded value of 1
    // as on.
    t.push_back(mpc::choiceParam("sm_reverse", "Reverse", {"Off", "On"}, 0));
    t.push_back(mpc::choiceParam("sm_keymode", "Key Mode", {"Pitched", "Fixed"}, 0));
    t.push_back(intRow("sm_root", "Root Key", 0, 127, 60, ""));
    t.push_back(floatRow("sm_tune", "Tune", -24, 24, 0, "st", 1));
    t.push_back(floatRow("sm_attack", "Smp Attack", 1, 2000, 1, "ms", 0, kLog));
    t.push_back(floatRow("sm_release", "Smp Release", 5, 5000, 150, "ms", 0, kLog));
    t.push_back(floatRow("sm_cutoff", "Smp Cutoff", 40, 18000, 18000, "Hz", 0, kLog));
    t.push_back(floatRow("sm_reso", "Smp Reso", 0, 100, 0, "%", 0));
    // The four macro rows are written out by hand in the order of kMacroNames; the loops further
    // down rely on that same order.
    t.push_back(floatRow("mc_texture", "Texture", 0, 100, 0, "%", 0));
    t.push_back(floatRow("mc_space", "Space", 0, 100, 0, "%", 0));
    t.push_back(floatRow("mc_motion", "Motion", 0, 100, 0, "%", 0));
    t.push_back(floatRow("mc_focus", "Focus", 0, 100, 0, "%", 0));
    t.push_back(mpc::choiceParam("ds_wave", "Dust Wave", {"Saw", "Square", "Tri"}, 0));
    // A float row with one decimal, so the value can lie between whole bits, such as 7.5.
    t.push_back(floatRow("ds_bits", "Crush", 3, 16, 8, "bit", 1));
    t.push_back(floatRow("ds_rate", "Rate", 1000, 44100, 11025, "Hz", 0, kLog));
    t.push_back(floatRow("ds_crackle", "Crackle", 0, 100, 30, "%", 0));
    t.push_back(floatRow("ds_wobble", "Wobble", 0, 100, 30, "%", 0));
    t.push_back(floatRow("ds_tone", "Dust Tone", 300, 12000, 3500, "Hz", 0, kLog));
    t.push_back(floatRow("ds_attack", "Dust Attack", 1, 3000, 5, "ms", 0, kLog));
    t.push_back(floatRow("ds_release", "Dust Release", 5, 5000, 300, "ms", 0, kLog));
    t.push_back(floatRow("vd_spread", "Spread", 0, 60, 18, "ct", 0));
    t.push_back(floatRow("vd_air", "Air", 0, 100, 20, "%", 0));
    t.push_back(floatRow("vd_shimmer", "Shimmer", 0, 100, 30, "%", 0));
    t.push_back(floatRow("vd_tone", "Void Tone", 200, 12000, 2200, "Hz", 0, kLog));
    t.push_back(floatRow("vd_move", "Movement", 0, 100, 40, "%", 0));
    // The minimum of 0.05 needs two decimals; with none it would read as 0.
    t.push_back(floatRow("vd_rate", "Void Rate", 0.05f, 4, 0.3f, "Hz", 2, kLog));
    t.push_back(floatRow("vd_attack", "Void Attack", 20, 8000, 1200, "ms", 0, kLog));
    t.push_back(floatRow("vd_release", "Void Release", 50, 10000, 2500, "ms", 0, kLog));
    t.push_back(mpc::choiceParam("flt_on", "Filter", {"Off", "On"}, 0));
    t.push_back(mpc::choiceParam("flt_type", "Flt Type", {"LP", "HP", "BP"}, 0));
    t.push_back(floatRow("flt_cutoff", "Flt Cutoff", 30, 18000, 1200, "Hz", 0, kLog));
    t.push_back(floatRow("flt_reso", "Flt Reso", 0, 100, 20, "%", 0));
    t.push_back(floatRow("flt_lfo", "Flt LFO", 0, 100, 0, "%", 0));
    t.push_back(floatRow("flt_lforate", "Flt LFO Rate", 0.05f, 10, 0.5f, "Hz", 2, kLog));
    t.push_back(mpc::choiceParam("ch_on", "Chorus", {"Off", "On"}, 0));
    t.push_back(floatRow("ch_rate", "Ch Rate", 0.05f, 5, 0.6f, "Hz", 2, kLog));
    t.push_back(floatRow("ch_depth", "Ch Depth", 0, 100, 50, "%", 0));
    t.push_back(floatRow("ch_delay", "Ch Delay", 2, 30, 12, "ms", 1));
    t.push_back(floatRow("ch_fb", "Ch Feedback", 0, 70, 0, "%", 0));
    t.push_back(floatRow("ch_mix", "Ch Mix", 0, 100, 50, "%", 0));
    t.push_back(mpc::choiceParam("rv_on", "Reverb", {"Off", "On"}, 0));
    t.push_back(floatRow("rv_size", "Rv Size", 0, 100, 50, "%", 0));
    t.push_back(floatRow("rv_damp", "Rv Damp", 0, 100, 40, "%", 0));
    t.push_back(floatRow("rv_pre", "Rv PreDelay", 0, 100, 10, "ms", 0));
    t.push_back(floatRow("rv_mix", "Rv Mix", 0, 100, 30, "%", 0));
    t.push_back(mpc::choiceParam("gt_on", "Gate", {"Off", "On"}, 0));
    t.push_back(floatRow("gt_thresh", "Gt Thresh", -80, 0, -40, "dB", 0));
    t.push_back(floatRow("gt_attack", "Gt Attack", 0.1f, 50, 1, "ms", 1, kLog));
    // Linear, unlike the other gate times: the range starts at 0, which has no logarithm. The rows
    // marked kLog all have a minimum above 0.
    t.push_back(floatRow("gt_hold", "Gt Hold", 0, 500, 50, "ms", 0));
    t.push_back(floatRow("gt_release", "Gt Release", 5, 2000, 150, "ms", 0, kLog));
    t.push_back(floatRow("gt_range", "Gt Range", -80, 0, -80, "dB", 0));
    t.push_back(mpc::choiceParam("cp_on", "Comp", {"Off", "On"}, 0));
    t.push_back(floatRow("cp_thresh", "Cp Thresh", -60, 0, -18, "dB", 0));
    t.push_back(floatRow("cp_ratio", "Cp Ratio", 1, 20, 4, ":1", 1));
    t.push_back(floatRow("cp_attack", "Cp Attack", 0.1f, 100, 10, "ms", 1, kLog));
    t.push_back(floatRow("cp_release", "Cp Release", 10, 1000, 120, "ms", 0, kLog));
    t.push_back(floatRow("cp_makeup", "Cp Makeup", 0, 24, 0, "dB", 1));
    t.push_back(floatRow("cp_mix", "Cp Mix", 0, 100, 100, "%", 0));
    t.push_back(floatRow("pl_width", "Pulse Width", 5, 50, 30, "%", 0));
    t.push_back(floatRow("pl_pwm", "PWM Depth", 0, 100, 50, "%", 0));
    t.push_back(floatRow("pl_pwmrate", "PWM Rate", 0.05f, 10, 0.8f, "Hz", 2, kLog));
    t.push_back(floatRow("pl_detune", "Pls Detune", 0, 50, 10, "ct", 0));
    t.push_back(floatRow("pl_sub", "Pls Sub", 0, 100, 30, "%", 0));
    t.push_back(floatRow("pl_cutoff", "Pls Cutoff", 40, 18000, 2800, "Hz", 0, kLog));
    t.push_back(floatRow("pl_reso", "Pls Reso", 0, 100, 20, "%", 0));
    t.push_back(floatRow("pl_envamt", "Pls Env Amt", 0, 100, 35, "%", 0));
    t.push_back(floatRow("pl_attack", "Pls Attack", 1, 4000, 4, "ms", 0, kLog));
    t.push_back(floatRow("pl_decay", "Pls Decay", 10, 5000, 350, "ms", 0, kLog));
    t.push_back(floatRow("pl_sustain", "Pls Sustain", 0, 100, 65, "%", 0));
    t.push_back(floatRow("pl_release", "Pls Release", 5, 5000, 250, "ms", 0, kLog));
    t.push_back(floatRow("or_partials", "Orb Partials", 1, 8, 6, "", 0));
    t.push_back(floatRow("or_bright", "Orb Bright", 0, 100, 50, "%", 0));
    t.push_back(floatRow("or_stretch", "Orb Stretch", 0, 100, 0, "%", 0));
    t.push_back(floatRow("or_spread", "Orb Spread", 0, 100, 60, "%", 0));
    t.push_back(floatRow("or_depth", "Orb Depth", 0, 100, 70, "%", 0));
    t.push_back(floatRow("or_rate", "Orb Rate", 0.05f, 8, 0.5f, "Hz", 2, kLog));
    t.push_back(floatRow("or_attack", "Orb Attack", 1, 4000, 20, "ms", 0, kLog));
    t.push_back(floatRow("or_release", "Orb Release", 5, 6000, 600, "ms", 0, kLog));
    t.push_back(mpc::choiceParam("dl_on", "Delay", {"Off", "On"}, 0));
    t.push_back(floatRow("dl_time", "Dl Time", 20, 1500, 375, "ms", 0, kLog));
    // As a fraction the ceiling is 0.92, below the 1.0 at which a plain feedback loop stops dying
    // away.
    t.push_back(floatRow("dl_fb", "Dl Feedback", 0, 92, 40, "%", 0));
    t.push_back(floatRow("dl_tone", "Dl Tone", 0, 100, 60, "%", 0));
    t.push_back(floatRow("dl_spread", "Dl Spread", 0, 100, 50, "%", 0));
    t.push_back(floatRow("dl_mix", "Dl Mix", 0, 100, 30, "%", 0));
    // Index 121, equal to kProgramValueCount, so this is the first row that programs do not hold.
    // A row inserted above it lengthens the programs' value list. With "-" at position 0, preset n
    // sits at position n.
    t.push_back(fixed(
        mpc::choiceParam("preset", "Preset",
                         {"-", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}, 0)));
    t.push_back(fixed(mpc::choiceParam("preset_step", "Preset Step", {"-", "Prev", "Next"}, 0)));
    // Not the order of the "engine" row: Dust is position 6 here and 4 there, so a position in one
    // list must not be used directly in the other.
    t.push_back(fixed(mpc::choiceParam(
        "engine_pos", "Engine List",
        {"Mono", "Drift", "Grain", "Orbit", "Pulse", "Glass", "Dust", "Void"}, 0)));
    t.push_back(fixed(mpc::choiceParam("preset_prev", "Preset Prev", {"a", "b"}, 0)));
    t.push_back(fixed(mpc::choiceParam("preset_next", "Preset Next", {"a", "b"}, 0)));
    t.push_back(intRow("st_transpose", "Transpose", -24, 24, 0, "st"));
    t.push_back(
        mpc::choiceParam("st_velcurve", "Vel Curve", {"Linear", "Soft", "Hard", "Fixed"}, 0));
    t.push_back(floatRow("st_outtrim", "Out Trim", -12, 6, 0, "dB", 1));
    t.push_back(floatRow("st_pan", "Pan", -100, 100, 0, "%", 0));
    t.push_back(mpc::choiceParam("st_monoout", "Mono Out", {"Off", "On"}, 0));
    t.push_back(fixed(mpc::choiceParam("st_panic", "Panic", {"Ready", "Panic"}, 0)));
    t.push_back(fixed(mpc::choiceParam("nav_mode", "Wheel Mode", {"Engines", "Presets"}, 0)));
    // Fills indices 133 to 136. The macro's display name is part of the id, so changing
    // kMacroNames also changes the ids of the pad and animation rows.
    for (const char* m : param::kMacroNames) {
        t.push_back(fixed(intRow(std::string("pad_x_") + m, m, 0, 100, 0, "%")));
    }
    // A loop of its own, since the enum lists the four X rows before the four Y rows. Merged into
    // one loop, "Texture Y" would land on index 134, which is kPadXSpace.
    for (const char* m : param::kMacroNames) {
        // Goes into both the display name and the id, so the id contains a space, as in
        // "pad_y_Texture Y".
        const std::string name = std::string(m) + " Y";
        t.push_back(fixed(floatRow("pad_y_" + name, name, 0, 100, 50, "%", 0)));
    }
    t.push_back(mpc::choiceParam("st_padyflip", "Pad Y", {"Up", "Down"}, 0));
    t.push_back(mpc::choiceParam("st_logomode", "Logo Touch", {"Sweep", "Zones", "Bars"}, 1));
    t.push_back(fixed(floatRow("sweep_x", "Sweep", 0, 100, 0, "%", 0)));
    t.push_back(fixed(floatRow("sweep_y", "Sweep Y", 0, 100, 50, "%", 0)));
    t.push_back(
        mpc::choiceParam("st_accent", "Accent", {"Lime", "Cyan", "Amber", "Magenta", "-"}, 0));
    for (const char* m : param::kMacroNames) {
        t.push_back(
            fixed(floatRow(std::string("anim_") + m, std::string("Anim ") + m, 0, 100, 0, "", 0)));
    }
    t.push_back(floatRow("st_glide", "Glide", 0, 100, 0, "%", 0));
    t.push_back(intRow("st_voices", "Voice Limit", 1, 8, 8, ""));
    // Off takes position 0, so a macro's position here is its place in kMacroNames plus one: Space
    // is 2 here and 1 there.
    t.push_back(mpc::choiceParam("st_attarget", "Aftertouch",
                                 {"Off", "Texture", "Space", "Motion", "Focus"}, 0));
    t.push_back(mpc::choiceParam("st_ccmacros", "CC Macros", {"Off", "On"}, 1));
    t.push_back(mpc::choiceParam("st_monomode", "Voice Mode", {"Poly", "Mono"}, 0));
    // The last row, index 155. Its choice count follows kPresetNameList, while the "preset" row
    // has its 13 texts written out, so the two lists do not grow together.
    t.push_back(fixed(mpc::choiceParam("preset_name", "Preset Name", presetNameChoices(), 0)));
    return t;
}
