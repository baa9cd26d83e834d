/*
 * Checks the texts sent to the editor page and the rule for its window shape. jsonEscape is tested
 * alone first, then through infoJson and programsJson, whose output is parsed back or compared
 * byte for byte. statsJson runs under a locale with a decimal comma, which must not leak into the
 * JSON. snapToThreeByTwo is checked with a table of sizes.
 */
#include "desktop/editor_payloads.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

TEST(JsonEscape, QuotesBackslashesAndControlBytes) {
    // Quotes and backslashes gain a backslash, while tab, NUL, CR and LF each become one space, so
    // "\r\n" gives two. The NUL case passes its length because the literal would otherwise end at
    // the NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"Glass - Init FM", "Glass - Init FM"},
        {R"(say "hi")", R"(say \"hi\")"},
        {R"(C:\Samples)", R"(C:\\Samples)"},
        {"tab\there", "tab here"},
        {std::string("nul\0x", 5), "nul x"},
        {"line\r\nend\x7f", "line  end\x7f"},
        {"Käse – ☃", "Käse – ☃"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(jsonEscape(in), out) << in;
}

TEST(JsonEscape, EachInvalidSequenceBecomesOneReplacementPerMaximalPart) {
    // U+FFFD in UTF-8. A start that could still have become valid counts as one part, so E2 82
    // gives one. In E0 80 AF the 80 may not follow E0, so each byte stands alone and gives three.
    const std::string r = "\xEF\xBF\xBD";
    // Some literals are split because a hex escape would take a following b, c or d as another
    // digit.
    const std::pair<std::string, std::string> cases[] = {
        {"Caf\xC3\xA9 \xF0\x9F\x8E\xB9", "Caf\xC3\xA9 \xF0\x9F\x8E\xB9"},  // valid multibyte kept
        {"\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},  // range edges
        {"Caf\xE9", "Caf" + r},                                  // Latin-1
        {"\x80\xBF", r + r},                                    // lone continuation bytes
        {"\xC0\xAF", r + r},                                    // overlong, 2 bytes
        {"\xE0\x80\xAF", r + r + r},                            // overlong, 3 bytes
        {"\xED\xA0\x80", r + r + r},                            // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},                    // past U+10FFFF
        {"\xF5\xFF", r + r},                                    // bytes never used
        {"\xE2\x82", r},                                        // cut short at the end
        {"\xF0\x9F\x8E\"q", r + "\\\"q"},                     // cut short before a quote
        // The standard's own example: F1 80 80 | E1 80 | C2 | 80 | 80 | BF.
        {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(jsonEscape(in), out) << testing::PrintToString(in);
}

TEST(JsonEscape, EscapedTextsParseBackToTheOriginal) {
    const std::vector<std::string> names = {R"(a "quoted" \ name)", "Käse", "<img src=x onerror=alert(1)>"};
    // With exceptions off, a parse error gives a discarded value, which the is_object check
    // catches.
    const auto info = nlohmann::json::parse(infoJson(R"(/home/x "y"/Library)", names, {"01 Kick"}),
                                            nullptr, false);
    ASSERT_TRUE(info.is_object());
    EXPECT_EQ(info["ver"], "1.0.0");
    EXPECT_EQ(info["data"], R"(/home/x "y"/Library)");
    EXPECT_EQ(info["progs"], names);
    EXPECT_EQ(info["smp"], std::vector<std::string>{"01 Kick"});
    EXPECT_EQ(programsJson(names), nlohmann::json(names).dump());
}

TEST(Payloads, InfoAndProgramsHaveNoBlanksOutsideTexts) {
    EXPECT_EQ(infoJson("/d", {"A", "B"}, {}), R"({"ver":"1.0.0","data":"/d","progs":["A","B"],"smp":[]})");
    EXPECT_EQ(programsJson({"Mono - Init Sub", "Glass - Bell"}), R"(["Mono - Init Sub","Glass - Bell"])");
    EXPECT_EQ(programsJson({}), "[]");
}

class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8";
    }
    // Runs after a skip too, and keeps the locale from reaching later tests.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(CommaLocale, StatsText) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The peak has four decimals, so 0.77869 becomes 0.7787; NaN and infinity become 0 because
    // JSON cannot express them. The key masks are hex strings because a JavaScript number holds
    // only 53 bits exactly.
    struct Case {
        float peak;
        uint64_t lo, hi;
        int pb, mw;
        const char* text;
    } cases[] = {
        {0.0f, 0, 0, 8192, 0, R"({"pk":0.0000,"lo":"0","hi":"0","pb":8192,"mw":0})"},
        {0.22f, 1, 0x8000000000000000ull, 16383, 127,
         R"({"pk":0.2200,"lo":"1","hi":"8000000000000000","pb":16383,"mw":127})"},
        {0.77869f, ~0ull, 0x10, 0, 90, R"({"pk":0.7787,"lo":"ffffffffffffffff","hi":"10","pb":0,"mw":90})"},
        {nan, 0, 0, 8192, 0, R"({"pk":0.0000,"lo":"0","hi":"0","pb":8192,"mw":0})"},
        {inf, 0, 0, 8192, 0, R"({"pk":0.0000,"lo":"0","hi":"0","pb":8192,"mw":0})"},
        {-inf, 0, 0, 8192, 0, R"({"pk":0.0000,"lo":"0","hi":"0","pb":8192,"mw":0})"},
    };
    for (const auto& c : cases) EXPECT_EQ(statsJson(c.peak, c.lo, c.hi, c.pb, c.mw), c.text);
}

TEST(SnapToThreeByTwo, LargestThreeByTwoShapeWithinLimits) {
    // The width is the largest whose height, w * 2 / 3 rounded down, still fits. For 1000 x 401
    // that is 602, giving 401, as 603 would need 402. Results stay between 600 x 400 and 3600 x
    // 2400, so 500 x 500 grows to the minimum.
    struct Case {
        int w, h, snappedW, snappedH;
    } cases[] = {
        {1200, 800, 1200, 800}, {1300, 800, 1200, 800},   {900, 900, 900, 600},
        {500, 500, 600, 400},   {3000, 2400, 3000, 2000}, {4000, 3000, 3600, 2400},
        {601, 1000, 601, 400},  {1000, 401, 602, 401},    {0, 0, 600, 400},
        {-5, 800, 600, 400},    {3601, 2401, 3600, 2400}, {1201, 801, 1201, 800},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(snapToThreeByTwo(c.w, c.h), std::make_pair(c.snappedW, c.snappedH))
            << c.w << " x " << c.h;
    }
}

}  // namespace
