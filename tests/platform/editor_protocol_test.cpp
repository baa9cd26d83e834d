/*
 * Feeds JSON texts to dispatchEditorMessage and compares both its result code and what reached the
 * sink. RecordingSink turns the calls into text, so one string comparison in check() shows which
 * method ran and with which arguments. Tables of Case rows hold the accepted, unknown and
 * malformed messages. A separate fixture runs the script builders under a German locale, to show
 * that their numbers keep a decimal point.
 */
#include "platform/editor_protocol.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using iplug::EditorMessageResult;

// Writes each call as one line of text.
struct RecordingSink : iplug::EditorMessageSink {
    void setParameterFromEditor(int i, double v) override {
        calls += "param " + std::to_string(i) + " " + iplug::formatFixed(v, 3);
    }
    void beginGestureFromEditor(int i) override { calls += "begin " + std::to_string(i); }
    void endGestureFromEditor(int i) override { calls += "end " + std::to_string(i); }
    void messageFromEditor(int tag, int ctrl, const std::vector<uint8_t>& data) override {
        // The brackets make an empty payload visible: a message without data is recorded as "msg 1
        // 12 []".
        calls += "msg " + std::to_string(tag) + " " + std::to_string(ctrl) + " [" +
                 std::string(data.begin(), data.end()) + "]";
    }
    void midiFromEditor(uint8_t s, uint8_t d1, uint8_t d2) override {
        calls += "midi " + std::to_string(s) + " " + std::to_string(d1) + " " + std::to_string(d2);
    }
    void keyFromEditor(const iplug::EditorKey& k) override {
        // The flags follow as digits in the order shift, ctrl, alt, isUp, so 0101 means ctrl held
        // while the key is released.
        calls += "key " + std::to_string(k.keyCode) + " " + k.utf8 + " " + std::to_string(k.shift) +
                 std::to_string(k.ctrl) + std::to_string(k.alt) + std::to_string(k.isUp);
    }
    // Calls are appended with no separator or reset, so a second, unexpected call lengthens the
    // text and fails the comparison.
    std::string calls;
};

struct Case {
    std::string json;
    EditorMessageResult result;
    std::string calls;  // what the sink saw
};

// A fresh sink for each case keeps calls from carrying over. The failure text is cut to 120
// characters because the nesting cases are hundreds of thousands of characters long.
void check(const Case& c) {
    RecordingSink sink;
    EXPECT_EQ(iplug::dispatchEditorMessage(c.json, sink), c.result) << c.json.substr(0, 120);
    EXPECT_EQ(sink.calls, c.calls) << c.json.substr(0, 120);
}

constexpr auto ok = EditorMessageResult::Dispatched;
constexpr auto bad = EditorMessageResult::Malformed;
constexpr auto unknown = EditorMessageResult::Unknown;

TEST(EditorMessages, WellFormedMessagesReachTheSink) {
    // Member order does not matter, and 4.0 counts as the integer 4. A missing data member, the
    // number 0 and an empty text all give an empty payload. An unrecognised msg, the empty text
    // included, gives Unknown and not Malformed.
    const Case cases[] = {
        {R"({"msg":"SPVFUI","paramIdx":3,"value":0.25})", ok, "param 3 0.250"},
        {R"({"value":1,"paramIdx":155,"msg":"SPVFUI"})", ok, "param 155 1.000"},
        {R"({"msg":"SPVFUI","paramIdx":4.0,"value":-2})", ok, "param 4 -2.000"},
        {R"({"msg":"BPCFUI","paramIdx":7})", ok, "begin 7"},
        {R"({"msg":"EPCFUI","paramIdx":7})", ok, "end 7"},
        {R"({"msg":"SAMFUI","msgTag":0,"ctrlTag":-1,"data":0})", ok, "msg 0 -1 []"},
        {R"({"msg":"SAMFUI","msgTag":1,"ctrlTag":12})", ok, "msg 1 12 []"},
        {R"({"msg":"SAMFUI","msgTag":9,"ctrlTag":0,"data":"eyJhIjoxfQ=="})", ok,
         R"(msg 9 0 [{"a":1}])"},
        {R"({"msg":"SAMFUI","msgTag":5,"ctrlTag":0,"data":""})", ok, "msg 5 0 []"},
        {R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60,"dataByte2":100})", ok,
         "midi 144 60 100"},
        {R"({"msg":"SMMFUI","statusByte":255,"dataByte1":0,"dataByte2":0})", ok, "midi 255 0 0"},
        {R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":false,"C":true,"A":false,"isUp":true})",
         ok, "key 65 a 0101"},
        {R"({"msg":"SPVFUX","paramIdx":3,"value":0.25})", unknown, ""},
        {R"({"msg":"","paramIdx":3})", unknown, ""},
    };
    for (const auto& c : cases) check(c);
}

TEST(EditorMessages, MalformedMessagesChangeNothing) {
    // The range cases sit just past the edge: 2147483648 and -2147483649 are one beyond a 32-bit
    // int, 256 and -1 one beyond a byte. Values like 1e300 have to be refused before any cast,
    // since converting a double that does not fit an integer type is undefined in C++. The
    // expected call text is empty throughout, so a message must be refused before the sink hears
    // of it.
    const Case cases[] = {
        // not a JSON object
        {"", bad, ""},
        {"{", bad, ""},
        {"null", bad, ""},
        {"[1,2]", bad, ""},
        {R"("SPVFUI")", bad, ""},
        {"{\"msg\":\"SP\xff\"}", bad, ""},
        // "msg" missing or not a text
        {R"({"paramIdx":3,"value":0.5})", bad, ""},
        {R"({"msg":5})", bad, ""},
        {R"({"msg":["SPVFUI"]})", bad, ""},
        // wrong types and missing members
        {R"({"msg":"SPVFUI","paramIdx":"3","value":0.5})", bad, ""},
        {R"({"msg":"SPVFUI","paramIdx":3})", bad, ""},
        {R"({"msg":"SPVFUI","paramIdx":3,"value":"0.5"})", bad, ""},
        {R"({"msg":"SPVFUI","paramIdx":null,"value":0.5})", bad, ""},
        {R"({"msg":"SPVFUI","paramIdx":true,"value":0.5})", bad, ""},
        {R"({"msg":"BPCFUI"})", bad, ""},
        {R"({"msg":"EPCFUI","paramIdx":{}})", bad, ""},
        {R"({"msg":"SAMFUI","ctrlTag":0})", bad, ""},
        {R"({"msg":"SAMFUI","msgTag":0})", bad, ""},
        {R"({"msg":"SAMFUI","msgTag":"0","ctrlTag":0})", bad, ""},
        {R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60})", bad, ""},
        {R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","C":false,"A":false,"isUp":true})", bad, ""},
        {R"({"msg":"SKPFUI","keyCode":65,"utf8":1,"S":false,"C":false,"A":false,"isUp":true})",
         bad, ""},
        {R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":0,"C":false,"A":false,"isUp":true})", bad,
         ""},
        // numbers that are not integral or out of range
        {R"({"msg":"SPVFUI","paramIdx":3.5,"value":0.5})", bad, ""},
        {R"({"msg":"SPVFUI","paramIdx":1e300,"value":0.5})", bad, ""},
        {R"({"msg":"SPVFUI","paramIdx":-1e300,"value":0.5})", bad, ""},
        {R"({"msg":"SPVFUI","paramIdx":2147483648,"value":0.5})", bad, ""},
        {R"({"msg":"SPVFUI","paramIdx":-2147483649,"value":0.5})", bad, ""},
        {R"({"msg":"SPVFUI","paramIdx":18446744073709551615,"value":0.5})", bad, ""},
        {R"({"msg":"SPVFUI","paramIdx":1,"value":1e400})", bad, ""},
        {R"({"msg":"SAMFUI","msgTag":1e10,"ctrlTag":0})", bad, ""},
        {R"({"msg":"SAMFUI","msgTag":1,"ctrlTag":0.5})", bad, ""},
        {R"({"msg":"SMMFUI","statusByte":256,"dataByte1":60,"dataByte2":100})", bad, ""},
        {R"({"msg":"SMMFUI","statusByte":144,"dataByte1":-1,"dataByte2":100})", bad, ""},
        {R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60,"dataByte2":1e300})", bad, ""},
        {R"({"msg":"SKPFUI","keyCode":1e300,"utf8":"a","S":false,"C":false,"A":false,"isUp":true})",
         bad, ""},
        // bad Base64
        {R"({"msg":"SAMFUI","msgTag":0,"ctrlTag":-1,"data":"abc"})", bad, ""},
        {R"({"msg":"SAMFUI","msgTag":0,"ctrlTag":-1,"data":"ab=c"})", bad, ""},
        {R"({"msg":"SAMFUI","msgTag":0,"ctrlTag":-1,"data":"!!!!"})", bad, ""},
    };
    for (const auto& c : cases) check(c);
}

TEST(EditorMessages, DeepNestingIsHandledWithoutCrashing) {
    // Deep enough that code recursing once per level could exhaust the stack.
    const int depth = 200000;
    check({std::string(depth, '[') + std::string(depth, ']'), bad, ""});
    // A member that the message does not need may nest this deeply, and the gesture is still
    // dispatched.
    check({R"({"msg":"BPCFUI","paramIdx":2,"x":)" + std::string(depth, '[') +
               std::string(depth, ']') + "}",
           ok, "begin 2"});
    // Here the arrays and the object are never closed, so the message is refused whole although
    // msg and paramIdx came before the broken part.
    check({R"({"msg":"BPCFUI","paramIdx":2,"x":)" + std::string(depth, '['), bad, ""});
}

// Puts the whole process into a locale with a decimal comma for one test. TearDown returns to "C",
// the locale a C++ program starts in, so that later tests are not affected.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so a machine without this locale
        // does not report a failure.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(CommaLocale, ScriptCallsUseAPointWhateverTheLocale) {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");  // the locale is really in force
    EXPECT_EQ(iplug::setParameterScript(3, 0.739130434), "SPVFD(3, 0.739130)");
    EXPECT_EQ(iplug::setParameterScript(155, 1.0), "SPVFD(155, 1.000000)");
    // A value below half of the sixth decimal is written as zero, not in exponent form.
    EXPECT_EQ(iplug::setParameterScript(0, 0.0000004), "SPVFD(0, 0.000000)");
    // The second argument is the length of the Base64 text plus one: twelve characters give 13,
    // and the empty text below gives 1.
    EXPECT_EQ(iplug::arbitraryMessageScript(3, "eyJwayI6MH0="), "SAMFD(3, 13, 'eyJwayI6MH0=')");
    EXPECT_EQ(iplug::arbitraryMessageScript(-1, ""), "SAMFD(-1, 1, '')");
    EXPECT_EQ(iplug::midiScript(144, 60, 100), "SMMFD(144, 60, 100)");
    EXPECT_EQ(iplug::formatFixed(0.22, 4), "0.2200");
    EXPECT_EQ(iplug::formatFixed(-1234.5678, 2), "-1234.57");
}

}  // namespace
