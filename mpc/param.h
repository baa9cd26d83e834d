#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mpc {

enum class ParamKind : int32_t {
    Float = 0,   // continuous between minValue and maxValue
    Int = 1,     // whole numbers between minValue and maxValue
    Toggle = 2,  // 0 or 1
    Choice = 3,  // index into choices
};

// Description of one parameter. Values are stored normalised (0..1) and
// converted to plain units with toPlain / toNormalised.
struct Param {
    ParamKind kind = ParamKind::Float;
    std::string id;
    std::string name;
    std::string unit;  // never part of display()
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;      // exponent of the normalised spread of a Float; 1 = linear
    bool logScale = false;  // Float only, and only when both ends are above 0
    int32_t decimals = 2;   // digits after the point in a Float's display text
    bool automatable = true;
    std::vector<std::string> choices;

    float toNormalised(float plain) const;
    float toPlain(float normalised) const;
    // Display text without unit, at most 63 characters, numbers in the C locale.
    std::string display(float plain) const;
};

Param choiceParam(std::string id, std::string name, std::vector<std::string> choices,
                  int32_t defaultIndex);

// 0..1; NaN and -inf give 0, +inf gives 1.
inline float clampUnit(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// A normalised value coming from outside: clamped to 0..1, any non-finite value gives 0.
float sanitiseNormalised(float x);

// round(v) with halves away from zero, clamped to lo..hi as an integer; NaN counts as 0.
int32_t roundClamped(float v, int32_t lo, int32_t hi);

}  // namespace mpc
