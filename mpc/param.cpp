/*
 * Maps parameter values between normalised 0..1 and plain units, and turns plain values into text.
 * The kind picks the mapping; a Float uses the logarithmic curve if it applies, else the skewed
 * one, else a straight line. toNormalised inverts the curve toPlain uses, so both must test the
 * cases in the same order. Non-finite input to either gives 0 before any mapping, which keeps NaN
 * out of the stored values.
 */
#include "mpc/param.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace mpc {

namespace {

// The curve divides by minValue and takes logarithms, so a range touching 0 falls back to skew or
// linear.
bool usesLog(const Param& p) {
    return p.logScale && p.minValue > 0.0f && p.maxValue > 0.0f;
}

int32_t choiceCount(const Param& p) {
    return static_cast<int32_t>(std::min<size_t>(p.choices.size(), INT32_MAX));
}

// "-0", "-0.0", "-0.00" ... lose their sign.
void dropNegativeZero(std::string& text) {
    // With two decimals -0.004 is written "-0.00" and becomes "0.00"; "-0.01" holds another digit
    // and keeps its sign.
    if (text.size() > 1 && text[0] == '-' &&
        text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
}

// "%.*f" in the C locale, cut to 63 characters like a 64-byte buffer.
std::string formatFixed(double v, int32_t decimals) {
    // A float widened to double has at most 149 digits after the point; more are zeros.
    const int precision = decimals < 0 ? 6 : std::min(decimals, 160);
    // The longest text is a sign, 39 digits, the point and 160 decimals: 201 characters.
    char buf[256];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    std::string text(buf, res.ec == std::errc() ? res.ptr : buf);
    if (text.size() > 63) text.resize(63);
    return text;
}

}  // namespace

float sanitiseNormalised(float x) { return std::isfinite(x) ? clampUnit(x) : 0.0f; }

int32_t roundClamped(float v, int32_t lo, int32_t hi) {
    const float r = std::isnan(v) ? 0.0f : std::round(v);
    if (r <= static_cast<float>(lo)) return lo;
    // As a float INT32_MAX becomes 2147483648, which does not fit. Comparing with >= returns hi
    // for it, so the cast below only sees values in range.
    if (r >= static_cast<float>(hi)) return hi;
    return static_cast<int32_t>(r);
}

float Param::toPlain(float normalised) const {
    const float x = sanitiseNormalised(normalised);
    switch (kind) {
    case ParamKind::Toggle:
        return x >= 0.5f ? 1.0f : 0.0f;
    case ParamKind::Choice: {
        const int32_t n = choiceCount(*this);
        if (n < 2) return 0.0f;
        // With five choices 0.6 * 4 = 2.4 gives index 2.
        return static_cast<float>(roundClamped(x * static_cast<float>(n - 1), 0, n - 1));
    }
    case ParamKind::Int:
        return std::round(minValue + x * (maxValue - minValue));
    case ParamKind::Float:
        break;
    }
    // From 20 to 20000, 0.5 gives 20 * sqrt(1000), about 632.
    if (usesLog(*this)) return minValue * std::pow(maxValue / minValue, x);
    // With skew 0.5, 0.5 is squared to 0.25 of the range; toNormalised takes 0.25 to the power 0.5
    // and is back at 0.5.
    if (skew != 1.0f) return minValue + (maxValue - minValue) * std::pow(x, 1.0f / skew);
    return minValue + (maxValue - minValue) * x;
}

float Param::toNormalised(float plain) const {
    if (!std::isfinite(plain)) return 0.0f;
    const float v = plain;
    switch (kind) {
    case ParamKind::Toggle:
        return v >= 0.5f ? 1.0f : 0.0f;
    case ParamKind::Choice: {
        const int32_t n = choiceCount(*this);
        if (n < 2) return 0.0f;
        return clampUnit(v / static_cast<float>(n - 1));
    }
    case ParamKind::Int:
    case ParamKind::Float:
        break;
    }
    // Equal ends would divide by zero below.
    if (minValue == maxValue) return 0.0f;
    // minValue may be the larger end; std::clamp needs its bounds in order.
    const float c = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    float result;
    if (kind == ParamKind::Float && usesLog(*this)) {
        result = std::log(c / minValue) / std::log(maxValue / minValue);
    } else {
        result = (c - minValue) / (maxValue - minValue);
        if (kind == ParamKind::Float && skew != 1.0f) result = std::pow(result, skew);
    }
    // Rounding in log or pow can land a hair outside 0..1.
    return clampUnit(result);
}

std::string Param::display(float plain) const {
    switch (kind) {
    case ParamKind::Int: {
        constexpr int32_t lo = std::numeric_limits<int32_t>::min();
        constexpr int32_t hi = std::numeric_limits<int32_t>::max();
        return std::to_string(roundClamped(plain, lo, hi));
    }
    case ParamKind::Choice: {
        const int32_t n = choiceCount(*this);
        // Without choices n - 1 would be -1, no valid index.
        if (n == 0) return {};
        std::string text = choices[static_cast<size_t>(roundClamped(plain, 0, n - 1))];
        if (text.size() > 63) text.resize(63);
        return text;
    }
    case ParamKind::Toggle:
        return plain >= 0.5f ? "On" : "Off";
    case ParamKind::Float:
        break;
    }
    std::string text = formatFixed(static_cast<double>(plain), decimals);
    dropNegativeZero(text);
    return text;
}

Param choiceParam(std::string id, std::string name, std::vector<std::string> choices,
                  int32_t defaultIndex) {
    Param p;
    p.kind = ParamKind::Choice;
    p.id = std::move(id);
    p.name = std::move(name);
    p.choices = std::move(choices);
    p.minValue = 0.0f;
    // For an empty list size() - 1 would wrap round to a huge number.
    p.maxValue = p.choices.empty() ? 0.0f : static_cast<float>(p.choices.size() - 1);
    p.defaultValue = static_cast<float>(defaultIndex);
    return p;
}

}  // namespace mpc
