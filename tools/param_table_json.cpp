// Prints the instrument's parameter table and samples of its value mapping as
// JSON on standard output, for the browser tests of the editor's copy:
//   param_table_json
// {"params": [record per index, in the editor's key names],
//  "maps": [{"i", "toPlain": [[n, plain, tie]...], "display": [[plain, text, tie]...],
//            "toNorm": [[plain, norm]...]}...]}
// "tie" marks a value whose rounding the editor does differently by design (a half).
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "instrument/param_table.h"

namespace {

// The text the editor's copy starts with: the built-in sample, then empty slots.
std::array<std::string, kSampleChoiceCount> builtInSlots() {
    std::array<std::string, kSampleChoiceCount> names;
    names.fill("-");
    names[0] = "Built-in";
    return names;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Shortest text that reads back as the same float.
std::string num(float v) {
    char buf[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    return buf;
}

bool nearHalf(double x) {
    const double f = x - std::floor(x);
    return std::fabs(f - 0.5) < 1e-4;
}

// True when the exact decimal value of v lies halfway between two texts of
// the given number of decimals (printf rounds such a tie to even).
bool decimalTie(float v, int decimals) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%.160f", static_cast<double>(v));
    const std::string s(buf);
    const size_t point = s.find('.');
    const size_t at = point + 1 + static_cast<size_t>(decimals);
    if (decimals < 0 || at >= s.size() || s[at] != '5') return false;
    return s.find_first_not_of('0', at + 1) == std::string::npos;
}

// Whether rounding v to a whole number depends on how halves are treated,
// in float or in double arithmetic.
bool displayTie(const mpc::Param& p, float v) {
    switch (p.kind) {
    case mpc::ParamKind::Int:
    case mpc::ParamKind::Choice:
        return nearHalf(v);
    case mpc::ParamKind::Float:
        return decimalTie(v, p.decimals);
    case mpc::ParamKind::Toggle:
        return false;
    }
    return false;
}

bool toPlainTie(const mpc::Param& p, float x) {
    const double range = double(p.maxValue) - double(p.minValue);
    switch (p.kind) {
    case mpc::ParamKind::Int:
        return nearHalf(p.minValue + x * (p.maxValue - p.minValue)) ||
               nearHalf(double(p.minValue) + double(x) * range);
    case mpc::ParamKind::Choice: {
        const double steps = double(p.choices.size()) - 1;
        return nearHalf(x * float(steps)) || nearHalf(double(x) * steps);
    }
    default:
        return false;
    }
}

std::string record(int i, const mpc::Param& p) {
    const bool isChoice = p.kind == mpc::ParamKind::Choice;
    std::string s = "{\"i\":" + std::to_string(i) + ",\"id\":" + quoted(p.id) +
                    ",\"name\":" + quoted(p.name) +
                    ",\"kind\":" + std::to_string(static_cast<int>(p.kind)) +
                    ",\"min\":" + num(p.minValue) + ",\"max\":" + num(p.maxValue) +
                    ",\"def\":" + num(p.defaultValue) + ",\"unit\":" + quoted(p.unit) +
                    ",\"n\":" + std::to_string(isChoice ? p.choices.size() : 0) +
                    ",\"sk\":" + num(p.skew) + ",\"lg\":" + (p.logScale ? "1" : "0") +
                    ",\"dec\":" + std::to_string(p.decimals);
    if (isChoice) {
        s += ",\"ch\":[";
        for (size_t k = 0; k < p.choices.size(); ++k)
            s += (k ? "," : "") + quoted(p.choices[k]);
        s += "]";
    }
    return s + "}";
}

std::vector<float> normalisedSamples() {
    std::vector<float> xs;
    for (int k = 0; k <= 200; ++k) xs.push_back(float(k) / 200.0f);
    for (float x : {0.0714f, 0.0715f, 0.46875f, 0.53125f, 1.0f / 3.0f, 2.0f / 3.0f, 0.999f,
                    -0.5f, 1.7f})
        xs.push_back(x);
    return xs;
}

std::vector<float> plainSamples(const mpc::Param& p) {
    const float lo = p.minValue, hi = p.maxValue, span = hi - lo;
    std::vector<float> vs = {lo, hi, p.defaultValue, lo - 0.25f * span, hi + 0.25f * span,
                             -0.04f, -0.06f, 0.5f, 2.5f, -3.0f};
    for (int k = 0; k <= 40; ++k) vs.push_back(lo + span * float(k) / 40.0f);
    for (int k = 0; k < 12; ++k) vs.push_back(lo + float(k) + 0.5f);
    return vs;
}

std::string mapping(int i, const mpc::Param& p) {
    std::string toPlain, display, toNorm;
    std::vector<float> plains;
    for (float x : normalisedSamples()) {
        const float v = p.toPlain(x);
        plains.push_back(v);
        toPlain += (toPlain.empty() ? "[" : ",[") + num(x) + "," + num(v) + "," +
                   (toPlainTie(p, x) ? "1" : "0") + "]";
    }
    for (float v : plainSamples(p)) {
        plains.push_back(v);
        toNorm += (toNorm.empty() ? "[" : ",[") + num(v) + "," + num(p.toNormalised(v)) + "]";
    }
    for (float v : plains)
        display += (display.empty() ? "[" : ",[") + num(v) + "," + quoted(p.display(v)) + "," +
                   (displayTie(p, v) ? "1" : "0") + "]";
    return "{\"i\":" + std::to_string(i) + ",\"toPlain\":[" + toPlain + "],\"display\":[" +
           display + "],\"toNorm\":[" + toNorm + "]}";
}

}  // namespace

int main() {
    const std::vector<mpc::Param> table = buildParamTable(builtInSlots());
    std::string out = "{\"params\":[";
    for (size_t i = 0; i < table.size(); ++i)
        out += (i ? ",\n" : "\n") + record(int(i), table[i]);
    out += "],\n\"maps\":[";
    for (size_t i = 0; i < table.size(); ++i)
        out += (i ? ",\n" : "\n") + mapping(int(i), table[i]);
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
