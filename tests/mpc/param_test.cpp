/*
 * Pins down how mpc::Param converts between normalised 0..1 values and plain values, and how it
 * turns a plain value into text. Small builders make float, int, toggle and choice parameters, and
 * tables feed them ordinary, out-of-range and non-finite input. Further tests cover the round
 * trip, text length, the process locale and the defaults of a fresh record.
 */
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mpc/mpc_plugin.h"

namespace {

using mpc::Param;
using mpc::ParamKind;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The kind stays Float, and with the default arguments the mapping is linear; intParam builds on
// this and changes just the kind.
Param floatParam(float lo, float hi, float skew = 1.0f, bool logScale = false, int decimals = 2) {
    Param p;
    p.minValue = lo;
    p.maxValue = hi;
    p.skew = skew;
    p.logScale = logScale;
    p.decimals = decimals;
    return p;
}

Param intParam(float lo, float hi) {
    Param p = floatParam(lo, hi);
    p.kind = ParamKind::Int;
    return p;
}

Param toggleParam() {
    Param p;
    p.kind = ParamKind::Toggle;
    return p;
}

// Labels carry their index, so the text "c3" in a display case says which choice was picked.
std::vector<std::string> texts(int n) {
    std::vector<std::string> t;
    for (int i = 0; i < n; ++i) t.push_back("c" + std::to_string(i));
    return t;
}

// Counts of 0 and 1 give an empty value range, the case where dividing by the range would fail.
Param choices(int n) { return mpc::choiceParam("c", "C", texts(n), 0); }

struct MapCase {
    const char* what;
    Param param;
    // Normalised input and plain output in ToPlain; the other way round in ToNormalised.
    float in;
    float out;
};

// Discrete kinds round to the nearest step, with halves going away from zero. Eight choices span 7
// steps: 0.0714 * 7 = 0.4998 gives 0, while 0.0715 * 7 = 0.5005 gives 1. For the int range, -24 +
// 0.46875 * 48 = -1.5 gives -2. A skew of 2 takes the square root first: sqrt(0.25) * 100 = 50.
// NaN and both infinities land on the lower end, unlike a finite 1.7, which clamps to the top.
TEST(ParamMapping, ToPlain) {
    const MapCase cases[] = {
        {"choice8 0", choices(8), 0.0f, 0.0f},
        {"choice8 just below half step", choices(8), 0.0714f, 0.0f},
        {"choice8 just above half step", choices(8), 0.0715f, 1.0f},
        {"choice8 top", choices(8), 1.0f, 7.0f},
        {"choice8 above range", choices(8), 1.7f, 7.0f},
        {"choice8 below range", choices(8), -0.5f, 0.0f},
        {"choice8 NaN", choices(8), kNaN, 0.0f},
        {"choice8 +inf", choices(8), kInf, 0.0f},
        {"choice0", choices(0), 0.8f, 0.0f},
        {"choice1", choices(1), 1.0f, 0.0f},
        {"int half rounds away from zero", intParam(-24, 24), 0.46875f, -2.0f},
        {"int positive half", intParam(-24, 24), 0.53125f, 2.0f},
        {"int bottom", intParam(-24, 24), 0.0f, -24.0f},
        {"int NaN", intParam(-24, 24), kNaN, -24.0f},
        {"toggle half", toggleParam(), 0.5f, 1.0f},
        {"toggle below half", toggleParam(), 0.4999f, 0.0f},
        {"toggle NaN", toggleParam(), kNaN, 0.0f},
        {"log bottom", floatParam(20, 4000, 1, true), 0.0f, 20.0f},
        {"log top", floatParam(20, 4000, 1, true), 1.0f, 4000.0f},
        {"log middle", floatParam(20, 4000, 1, true), 0.5f, std::sqrt(20.0f * 4000.0f)},
        {"log ignored with zero end", floatParam(0, 100, 1, true), 0.5f, 50.0f},
        {"skew", floatParam(0, 100, 2.0f), 0.25f, 50.0f},
        {"linear", floatParam(-40, 6), 0.5f, -17.0f},
        {"linear -inf", floatParam(-40, 6), -kInf, -40.0f},
        {"empty range", floatParam(5, 5), 0.3f, 5.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.param.toPlain(c.in), c.out, 0.01f) << c.what;
}

// The inverse divides the distance from minValue by the range: (-6 + 40) / 46 = 34 / 46. With a
// reversed range the same sum gives (2.5 - 10) / (0 - 10) = 0.75, and clamping has to follow that
// direction. A choice index is not rounded first, so 3.5 / 7 stays 0.5. Plus infinity gives 0,
// although a finite value above the range gives 1.
TEST(ParamMapping, ToNormalised) {
    Param intSkewed = intParam(0, 10);
    // If an int parameter applied its skew, the middle value 5 would map to 0.25 instead of 0.5.
    intSkewed.skew = 2.0f;
    const MapCase cases[] = {
        {"volume", floatParam(-40, 6), -6.0f, 34.0f / 46.0f},
        {"above range", floatParam(-40, 6), 10.0f, 1.0f},
        {"below range", floatParam(-40, 6), -100.0f, 0.0f},
        {"NaN", floatParam(-40, 6), kNaN, 0.0f},
        {"+inf", floatParam(-40, 6), kInf, 0.0f},
        {"-inf", floatParam(-40, 6), -kInf, 0.0f},
        {"log middle", floatParam(20, 4000, 1, true), 282.84f, 0.5f},
        {"log bottom", floatParam(20, 4000, 1, true), 20.0f, 0.0f},
        {"skew", floatParam(0, 100, 2.0f), 50.0f, 0.25f},
        {"int ignores skew", intSkewed, 5.0f, 0.5f},
        {"int", intParam(-24, 24), -2.0f, 22.0f / 48.0f},
        {"reversed range inside", floatParam(10, 0), 2.5f, 0.75f},
        {"reversed range above", floatParam(10, 0), 20.0f, 0.0f},
        {"reversed range below", floatParam(10, 0), -5.0f, 1.0f},
        {"empty range", floatParam(5, 5), 5.0f, 0.0f},
        {"choice fractional index", choices(8), 3.5f, 0.5f},
        {"choice above", choices(8), 9.0f, 1.0f},
        {"choice below", choices(8), -1.0f, 0.0f},
        {"choice NaN", choices(8), kNaN, 0.0f},
        {"choice0", choices(0), 5.0f, 0.0f},
        {"choice1", choices(1), 5.0f, 0.0f},
        {"toggle half", toggleParam(), 0.5f, 1.0f},
        {"toggle below half", toggleParam(), 0.49f, 0.0f},
        {"toggle +inf", toggleParam(), kInf, 0.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.param.toNormalised(c.in), c.out, 1e-4f) << c.what;
}

TEST(ParamMapping, LogAndSkewRoundTrip) {
    const Param spreads[] = {floatParam(20, 4000, 1, true), floatParam(0, 100, 3.0f),
                             floatParam(-1, 1, 0.5f)};
    // Steps of 0.125 are exact in binary, so the loop hits 1.0 exactly and both ends are tested.
    for (const auto& p : spreads)
        for (float x = 0.0f; x <= 1.0f; x += 0.125f)
            EXPECT_NEAR(p.toNormalised(p.toPlain(x)), x, 1e-5f) << p.minValue << ".." << p.maxValue;
}

struct DisplayCase {
    const char* what;
    Param param;
    float plain;
    std::string text;
};

TEST(ParamDisplay, Texts) {
    Param longText = choices(2);
    longText.choices[1] = std::string(80, 'x');
    const DisplayCase cases[] = {
        {"rounds to zero, no sign", floatParam(-1, 1, 1, false, 1), -0.04f, "0.0"},
        {"negative stays negative", floatParam(-1, 1, 1, false, 1), -0.06f, "-0.1"},
        {"negative zero", floatParam(-1, 1, 1, false, 2), -0.0f, "0.00"},
        {"no decimals", floatParam(-1, 1, 1, false, 0), -0.4f, "0"},
        {"two decimals", floatParam(0, 2000, 1, false, 2), 1234.5678f, "1234.57"},
        {"int half away from zero", intParam(-24, 24), -1.5f, "-2"},
        {"int positive half", intParam(-24, 24), 2.5f, "3"},
        {"int small negative", intParam(-24, 24), -0.4f, "0"},
        {"int NaN", intParam(-24, 24), kNaN, "0"},
        {"int huge", intParam(-24, 24), 1e20f, "2147483647"},
        {"choice half", choices(8), 2.5f, "c3"},
        {"choice below", choices(8), -3.0f, "c0"},
        {"choice above", choices(8), 99.0f, "c7"},
        {"choice NaN", choices(8), kNaN, "c0"},
        {"choice +inf", choices(8), kInf, "c7"},
        {"no choices", choices(0), 0.0f, ""},
        {"one choice", choices(1), 3.0f, "c0"},
        {"choice cut to 63", longText, 1.0f, std::string(63, 'x')},
        {"toggle on", toggleParam(), 0.5f, "On"},
        {"toggle off", toggleParam(), 0.4999f, "Off"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.param.display(c.plain), c.text) << c.what;
}

TEST(ParamDisplay, LongFloatTextIsCutTo63Characters) {
    // The full text would have 202 characters; the cut leaves "1.", the 5 and 60 zeros, 63 in all.
    const std::string text = floatParam(0, 2, 1, false, 200).display(1.5f);
    EXPECT_EQ(text, "1." + std::string("5") + std::string(60, '0'));
}

TEST(ParamDisplay, DecimalPointIgnoresProcessLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* found = nullptr;
    // A failed setlocale returns null and leaves the locale as it was, so the first success is the
    // locale in force for the display call.
    for (const char* n : names)
        if (std::setlocale(LC_ALL, n)) {
            found = n;
            break;
        }
    if (!found) GTEST_SKIP() << "no comma-decimal locale installed";
    const std::string text = floatParam(0, 1, 1, false, 3).display(0.5f);
    // The locale belongs to the whole process; left in place, it would change number formatting in
    // later tests.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, "0.500");
}

TEST(ParamRecord, DefaultsAndChoiceParam) {
    const Param fresh;
    EXPECT_EQ(fresh.kind, ParamKind::Float);
    EXPECT_EQ(fresh.minValue, 0.0f);
    EXPECT_EQ(fresh.maxValue, 1.0f);
    EXPECT_EQ(fresh.skew, 1.0f);
    EXPECT_EQ(fresh.decimals, 2);
    EXPECT_TRUE(fresh.automatable);
    EXPECT_FALSE(fresh.logScale);

    for (int n : {0, 1, 8}) {
        // The default index 2 lies outside the lists of 0 and 1 entries, yet it is expected back
        // unchanged: choiceParam does not clamp it.
        const Param p = mpc::choiceParam("st_mode", "Mode", texts(n), 2);
        EXPECT_EQ(p.kind, ParamKind::Choice);
        EXPECT_EQ(p.id, "st_mode");
        EXPECT_EQ(p.name, "Mode");
        EXPECT_EQ(p.choices, texts(n));
        EXPECT_EQ(p.minValue, 0.0f);
        // An empty list must give a top of 0, not -1, which would turn the range around.
        EXPECT_EQ(p.maxValue, n == 0 ? 0.0f : float(n - 1)) << n;
        EXPECT_EQ(p.defaultValue, 2.0f);
        EXPECT_TRUE(p.unit.empty());
        EXPECT_TRUE(p.automatable);
    }
}

}  // namespace
