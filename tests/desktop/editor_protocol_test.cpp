// The plugin's side of the editor protocol, through the web-view layer with a
// fake view: what the page is sent, and what its messages do.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "desktop/factory_install.h"
#include "platform/app_window.h"
#include "platform/base64.h"
#include "platform/fake_web_view.h"
#include "platform/folder_opener.h"
#include "tests/desktop/zandrel_fixture.h"
#include "ui/ui_html.h"

namespace {

// One script call as the page would see it.
struct Call {
    std::string fn;    // "SPVFD", "SAMFD", "SMMFD"
    int first = 0;     // parameter index, tag or status
    std::string rest;  // the value text, the decoded payload, or the data bytes
};

// Splits a call such as "SMMFD(144, 64, 99)" into the name, the first number 144 and the rest "64,
// 99". It relies on a closing bracket as the last character and on at least two arguments
// separated by a comma and a blank.
Call parse(const std::string& script) {
    Call c;
    const size_t open = script.find('(');
    c.fn = script.substr(0, open);
    const std::string args = script.substr(open + 1, script.size() - open - 2);
    const size_t comma = args.find(", ");
    c.first = std::stoi(args.substr(0, comma));
    c.rest = args.substr(comma + 2);
    // Here the rest is a length and a quoted base64 text. For the payload "[]" it reads "5,
    // 'W10='": the stated length is one more than the four base64 characters.
    if (c.fn == "SAMFD") {
        const size_t quote = c.rest.find('\'');
        const std::string b64 = c.rest.substr(quote + 1, c.rest.size() - quote - 2);
        EXPECT_EQ(std::stoi(c.rest.substr(0, quote - 2)), int(b64.size()) + 1) << script;
        const auto bytes = iplug::base64Decode(b64);
        EXPECT_TRUE(bytes) << script;
        // A failed decode has already been reported above; the empty text lets the test go on
        // without touching a missing value.
        c.rest = bytes ? std::string(bytes->begin(), bytes->end()) : "";
    }
    return c;
}

class EditorProtocolTest : public ZandrelTest {
protected:
    void SetUp() override {
        ZandrelTest::SetUp();
        auto fake = std::make_unique<iplug::FakeWebView>();
        // The plugin takes ownership of the view, so this raw pointer is good only as long as the
        // plugin keeps it.
        view = fake.get();
        plug->AttachWebView(std::move(fake));
        // Scripts are dropped until the load has finished. Finishing it makes the plugin send its
        // first batch, which is then cleared so that a test sees only the calls it caused.
        view->finishLoad();
        view->scripts.clear();
    }

    // The script calls made since the last take.
    std::vector<Call> take() {
        std::vector<Call> calls;
        for (const auto& s : view->scripts) calls.push_back(parse(s));
        view->scripts.clear();
        return calls;
    }

    // Tags of the SAMFD calls and the indices of the SPVFD calls, in order.
    static std::vector<int> tags(const std::vector<Call>& calls) {
        std::vector<int> t;
        for (const auto& c : calls)
            if (c.fn == "SAMFD") t.push_back(c.first);
        return t;
    }
    static std::vector<int> values(const std::vector<Call>& calls) {
        std::vector<int> v;
        for (const auto& c : calls)
            if (c.fn == "SPVFD") v.push_back(c.first);
        return v;
    }
    // Comparing with this list checks three things at once: no index is missing, none comes twice,
    // and they come in rising order.
    static std::vector<int> allParams() {
        std::vector<int> v;
        for (int i = 0; i < Zandrel::kNumParams; ++i) v.push_back(i);
        return v;
    }

    void post(const std::string& json) { view->post(json); }
    // ctrlTag carries the argument where a message has one, such as the program number for
    // kMsgTagSelectProgram.
    void postTag(int tag, int ctrlTag) {
        post(R"({"msg":"SAMFUI","msgTag":)" + std::to_string(tag) + R"(,"ctrlTag":)" +
             std::to_string(ctrlTag) + R"(,"data":0})");
    }

    iplug::FakeWebView* view = nullptr;
};

TEST_F(EditorProtocolTest, EditorInitLoadsTheDocumentWithoutScrolling) {
    // Attaching the view in SetUp has loaded the page once.
    ASSERT_EQ(view->loadedHtml.size(), 1u);
    EXPECT_EQ(view->loadedHtml[0].size(), kUiHtmlSize);
    EXPECT_EQ(view->loadedHtml[0], std::string(kUiHtml, kUiHtmlSize));
    EXPECT_FALSE(view->scrollEnabled);
    EXPECT_EQ(plug->GetMaxJSStringLength(), 1048576);
}

TEST_F(EditorProtocolTest, ScriptsAreDroppedWhileThePageLoads) {
    plug->InitEditor();  // a new load starts
    // This tick and the ready message below both fall into the load, so what they send is lost.
    plug->OnIdle();
    EXPECT_TRUE(view->scripts.empty());
    postTag(kMsgTagEditorReady, -1);
    EXPECT_TRUE(view->scripts.empty());
    view->finishLoad();
    // Dropped scripts are not kept for later: if they were, values would turn up here more than
    // once.
    const auto calls = take();
    // The kit's parameter list, every value, then the info and program list
    // the dropped answer to the ready message carried.
    EXPECT_EQ(tags(calls), (std::vector<int>{-1, kMsgTagInfo, kMsgTagPrograms}));
    EXPECT_EQ(values(calls), allParams());
    const auto list = nlohmann::json::parse(calls[0].rest, nullptr, false);
    ASSERT_TRUE(list.is_object());
    EXPECT_EQ(list["id"], "params");
    ASSERT_EQ(list["params"].size(), 156u);
    EXPECT_EQ(list["params"][121]["name"], "Preset (ui 121)");
    EXPECT_EQ(list["params"][0]["type"], "float");
    EXPECT_EQ(list["params"][0]["rate"], "control");
    // The ready message reset what was sent: the next tick sends every value again.
    plug->OnIdle();
    EXPECT_EQ(values(take()), allParams());
}

TEST_F(EditorProtocolTest, ReadyIsAnsweredWithInfoProgramsAndEveryValue) {
    // The first tick sends every value. Taking those calls away leaves only the answer to the
    // ready message.
    plug->OnIdle();
    take();
    postTag(kMsgTagEditorReady, -1);
    const auto calls = take();
    // Info, programs and one call for each of the 156 parameters; the stats are not part of the
    // answer.
    ASSERT_EQ(calls.size(), 2u + 156u);
    EXPECT_EQ(calls[0].first, kMsgTagInfo);
    EXPECT_EQ(calls[1].first, kMsgTagPrograms);
    EXPECT_EQ(values(calls), allParams());

    const auto info = nlohmann::json::parse(calls[0].rest, nullptr, false);
    ASSERT_TRUE(info.is_object());
    EXPECT_EQ(info["ver"], "1.0.0");
    EXPECT_EQ(info["data"], plug->mCore->dataFolder());
    EXPECT_EQ(info["progs"].size(), size_t(plug->mCore->numPrograms()));
    EXPECT_EQ(info["progs"][3], plug->mCore->programName(3));
    EXPECT_EQ(info["smp"], plug->mCore->sampleNames());
    EXPECT_EQ(nlohmann::json::parse(calls[1].rest, nullptr, false), info["progs"]);
    // The ready message also clears the record of sent values, so this tick repeats them although
    // the answer has just carried them.
    plug->OnIdle();
    EXPECT_EQ(values(take()), allParams());
}

TEST_F(EditorProtocolTest, IdleSendsChangedValuesOnlyAndDoesNotEchoTheEditor) {
    plug->OnIdle();
    EXPECT_EQ(values(take()), allParams());  // nothing recorded yet
    plug->OnIdle();
    EXPECT_TRUE(values(take()).empty());

    // A value from the editor reaches the instrument and is not sent back.
    const int volume = param::kVolume;
    post(R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(volume) + R"(,"value":0.25})");
    EXPECT_FLOAT_EQ(plug->mCore->toNormalised(volume, plain(volume)), 0.25f);
    // The page already has the value it sent, so the plugin must record it as sent; otherwise this
    // tick would return it and could disturb a control being dragged.
    plug->OnIdle();
    EXPECT_TRUE(values(take()).empty());

    // A value the instrument changed itself goes out on the next tick.
    plug->mCore->setPlain(volume, plug->mCore->toPlain(volume, 0.75f));
    plug->OnIdle();
    const auto calls = take();
    ASSERT_EQ(values(calls), std::vector<int>{volume});
    EXPECT_EQ(calls[0].rest, "0.750000");
    // The tick also brings the plugin's own parameter into line with the core.
    EXPECT_DOUBLE_EQ(plug->GetParam(volume)->GetNormalized(), 0.75);
}

TEST_F(EditorProtocolTest, SelectingAProgramResendsEveryValue) {
    // Program 3 exists, the other two numbers do not. The values are sent again in each case, so
    // the page falls back in step with the instrument even after a bad choice.
    for (int program : {3, 9999, -1}) {
        // Once this tick has sent any outstanding values, a full set later can only come from the
        // selection.
        plug->OnIdle();
        take();
        postTag(kMsgTagSelectProgram, program);
        EXPECT_TRUE(take().empty()) << "no reply at once";
        plug->OnIdle();
        EXPECT_EQ(values(take()), allParams()) << program;
    }
}

TEST_F(EditorProtocolTest, StatsAtRestAndWithTheOuterNotesHeld) {
    plug->OnIdle();
    auto calls = take();
    // The stats are the last call of a tick, after any values, hence back().
    ASSERT_EQ(calls.back().first, kMsgTagStats);
    EXPECT_EQ(calls.back().rest, R"({"pk":0.0000,"lo":"0","hi":"0","pb":8192,"mw":0})");

    // Notes 0 and 127 are the lowest bit of lo and the highest bit of hi. They arrive on different
    // channels but land in the same pair of masks.
    midi(0x90, 0, 100);
    midi(0x91, 127, 1);
    // Both data bytes at their maximum give 127 + 127 * 128 = 16383, the top of the bend range;
    // 8192 is the centre.
    midi(0xE0, 127, 127);
    midi(0xB0, 1, 90);
    block();
    plug->OnIdle();
    calls = take();
    const auto stats = nlohmann::json::parse(calls.back().rest, nullptr, false);
    EXPECT_EQ(stats["lo"], "1");
    EXPECT_EQ(stats["hi"], "8000000000000000");
    EXPECT_EQ(stats["pb"], 16383);
    EXPECT_EQ(stats["mw"], 90);
}

TEST_F(EditorProtocolTest, StatsGoWhenTheyChangeAndWithInfoAndProgramsOnEveryNinetiethTick) {
    // Two full rounds of 90 ticks. Tick 1 sends stats because none went out before, and tick 40
    // because the peak changed. Tick 41 expects nothing, so a tick must not reset mPeak itself:
    // that would be another change to send.
    for (int tick = 1; tick <= 180; ++tick) {
        if (tick == 40) plug->mPeak = 0.5f;
        plug->OnIdle();
        const auto t = tags(take());
        if (tick % 90 == 0)
            EXPECT_EQ(t, (std::vector<int>{kMsgTagStats, kMsgTagInfo, kMsgTagPrograms})) << tick;
        else if (tick == 1 || tick == 40)
            EXPECT_EQ(t, std::vector<int>{kMsgTagStats}) << tick;
        else
            EXPECT_TRUE(t.empty()) << tick;
    }
}

TEST_F(EditorProtocolTest, TheReadyMessageHasTheNextTickSendTheStats) {
    // After two ticks the stats count as sent, and a third would stay silent. Only the ready
    // message can make the next tick send them again.
    plug->OnIdle();
    plug->OnIdle();
    take();
    postTag(kMsgTagEditorReady, -1);
    take();
    plug->OnIdle();
    EXPECT_EQ(tags(take()), std::vector<int>{kMsgTagStats});
}

TEST_F(EditorProtocolTest, NumbersUseAPointUnderACommaLocale) {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8";
    // A fraction is needed to show the difference: formatted by the locale, it would read 0,5000
    // and break the JSON.
    plug->mPeak = 0.5f;
    plug->OnIdle();
    std::setlocale(LC_ALL, "C");
    const auto calls = take();
    EXPECT_EQ(calls.back().rest, R"({"pk":0.5000,"lo":"0","hi":"0","pb":8192,"mw":0})");
    // In a value call a decimal comma would also split the number into two script arguments.
    for (const auto& c : calls) {
        if (c.fn == "SPVFD") {
            EXPECT_EQ(c.rest.find(','), std::string::npos) << c.rest;
        }
    }
}

// Keeps the client size and derives the outer rectangle from it, with the corner fixed at 100, 50.
struct FakeWindow : iplug::AppWindow {
    bool GetWindowRect(iplug::WindowRect& r) const override {
        r = {100, 50, 100 + width, 50 + height + 30};  // a 30-pixel title bar
        return true;
    }
    bool GetClientRect(iplug::WindowRect& r) const override {
        r = {0, 0, width, height};
        return true;
    }
    // The plugin passes outer sizes, so the title bar is taken off again: an outer height of 830
    // leaves a client height of 800.
    void SetWindowPos(int left, int top, int w, int h) override {
        moves.push_back({left, top, w, h});
        width = w;
        height = h - 30;
    }
    int width = 0, height = 0;
    std::vector<std::vector<int>> moves;
};

TEST_F(EditorProtocolTest, SnapWindowAsksForTheLargestThreeByTwoShape) {
    struct Case {
        int w, h;
        std::vector<int> move;  // empty: the window stays
    } cases[] = {
        {1200, 800, {}},
        {1300, 800, {100, 50, 1200, 830}},
        {900, 900, {100, 50, 900, 630}},
        {500, 500, {100, 50, 600, 430}},
        {3000, 2400, {100, 50, 3000, 2030}},
        {4000, 3000, {100, 50, 3600, 2430}},
    };
    FakeWindow window;
    iplug::SetAppWindow(&window);
    // Without a reported size there is nothing to snap, and the message must leave the window
    // alone.
    postTag(kMsgTagSnapWindow, 0);  // no size reported yet
    EXPECT_TRUE(window.moves.empty());
    for (const auto& c : cases) {
        window.width = c.w;
        window.height = c.h;
        window.moves.clear();
        // The snap works from the size last reported here, so this call has to come before the
        // message. For 1300 x 800 the shape is 1200 x 800, and with the title bar the window is
        // asked to become 1200 x 830.
        plug->OnParentWindowResize(c.w, c.h);
        postTag(kMsgTagSnapWindow, 0);
        if (c.move.empty())
            EXPECT_TRUE(window.moves.empty()) << c.w << " x " << c.h;
        else
            EXPECT_EQ(window.moves, std::vector<std::vector<int>>{c.move}) << c.w << " x " << c.h;
    }
    iplug::SetAppWindow(nullptr);
}

TEST_F(EditorProtocolTest, ConstrainEditorResizeUsesTheSameRule) {
    int w = 1300, h = 800;
    // Corrects w and h in place and returns true only if they already fitted, which is why the
    // second call with the corrected size succeeds.
    EXPECT_FALSE(plug->ConstrainEditorResize(w, h));
    EXPECT_EQ(w, 1200);
    EXPECT_EQ(h, 800);
    EXPECT_TRUE(plug->ConstrainEditorResize(w, h));
    w = 0, h = 0;
    EXPECT_FALSE(plug->ConstrainEditorResize(w, h));
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 400);
}

TEST_F(EditorProtocolTest, ReloadAnswersWithInfoAndOpenFolderOpensTheSampleFolder) {
    postTag(kMsgTagReloadSamples, 0);
    EXPECT_EQ(tags(take()), std::vector<int>{kMsgTagInfo});

    iplug::FakeFolderOpener opener;
    iplug::SetFolderOpener(&opener);
    postTag(kMsgTagOpenSamplesFolder, 0);
    // The opener is a local, so it is taken off as soon as the message has been handled.
    iplug::SetFolderOpener(nullptr);
    EXPECT_EQ(opener.opened, std::vector<std::string>{plug->mCore->dataFolder() + "/Content/Samples"});
    EXPECT_TRUE(take().empty());
}

TEST_F(EditorProtocolTest, ANameThatIsNotUtf8GarblesNothingElseAndStillLoads) {
    const std::string folder = plug->mCore->dataFolder() + "/Content/Samples";
    // A built-in sample supplies the content, so only the file name can make a difference to
    // loading.
    const zancore::FactoryFile& wav = zancore::kFactoryFiles[0];
    const std::string latin1 = "Caf\xE9", utf8 = "Caf\xC3\xA9";
    for (const std::string& name : {latin1, utf8})
        std::ofstream(folder + "/" + name + ".wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data), std::streamsize(wav.size));
    postTag(kMsgTagReloadSamples, 0);
    // Names are read before the files go, and the files go before the first check that could end
    // the test, so neither is left behind in the folder.
    const std::vector<std::string> loaded = plug->mCore->sampleNames();
    for (const std::string& name : {latin1, utf8}) std::filesystem::remove(folder + "/" + name + ".wav");

    // Both load, each by its real name.
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), latin1), loaded.end());
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), utf8), loaded.end());
    const std::vector<Call> calls = take();
    ASSERT_EQ(tags(calls), std::vector<int>{kMsgTagInfo});
    const auto info = nlohmann::json::parse(calls[0].rest, nullptr, false);
    ASSERT_TRUE(info.is_object()) << calls[0].rest;
    const std::vector<std::string> shown = info["smp"];
    // Only the text for the page is changed: the byte E9 becomes U+FFFD there, while the core
    // keeps the real file name.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Caf\xEF\xBF\xBD"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), utf8), shown.end());
}

TEST_F(EditorProtocolTest, OnMessageReportsWhichTagsItHandles) {
    // The handled tags must also cope with a call that brings no data.
    for (int tag : {0, 1, 5, 6, 7}) EXPECT_TRUE(plug->OnMessage(tag, 0, 0, nullptr)) << tag;
    for (int tag : {-1, 2, 3, 4, 8, 1000}) EXPECT_FALSE(plug->OnMessage(tag, 0, 0, nullptr)) << tag;
}

TEST_F(EditorProtocolTest, EditorNotesReachTheAudioThreadAndDeviceMidiReachesThePage) {
    // Status 144 is 0x90, a note-on. The message only waits in a queue at first; the key counts as
    // held once the block has taken it.
    post(R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60,"dataByte2":100})");
    block();
    EXPECT_EQ(plug->mHeldLo.load(), 1ull << 60);

    // Pushed straight into the editor queues, so no block is needed to fill them.
    plug->mMidiToEditor.Push(iplug::IMidiMsg(0, 0x90, 64, 99));
    plug->mSysExToEditor.Push(iplug::SysExData(0, 4, "\xF0\x01\x02\xF7"));
    plug->OnTimer();
    const auto calls = take();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].fn, "SMMFD");  // first the device MIDI, SysEx dropped
    EXPECT_EQ(calls[0].first, 144);
    EXPECT_EQ(calls[0].rest, "64, 99");
    EXPECT_EQ(calls[1].fn, "SPVFD");  // then the idle tick
}

TEST_F(EditorProtocolTest, MalformedOrOutOfRangeMessagesChangeNothing) {
    // With every value already sent, the tick after the bad messages must stay silent unless one
    // of them changed something.
    plug->OnIdle();
    take();
    const std::string before = [&] {
        std::string s;
        for (int i = 0; i < Zandrel::kNumParams; ++i) s += std::to_string(plug->GetParam(i)->Value()) + ",";
        return s;
    }();
    // The cases cover an index just past the end, a negative one, numbers too large for an int or
    // a byte, wrong types, missing fields, unknown content and text that is not JSON. The 100000
    // nested brackets would exhaust the stack of a parser that recurses without a limit.
    for (const std::string& m : std::vector<std::string>{
             R"({"msg":"SPVFUI","paramIdx":156,"value":0.5})",
             R"({"msg":"SPVFUI","paramIdx":-1,"value":0.5})",
             R"({"msg":"SPVFUI","paramIdx":1e300,"value":0.5})",
             R"({"msg":"SPVFUI","paramIdx":"3","value":0.5})",
             R"({"msg":"SPVFUI","paramIdx":3})",
             R"({"msg":"SAMFUI","msgTag":1e300,"ctrlTag":0})",
             R"({"msg":"SAMFUI","msgTag":0,"ctrlTag":-1,"data":"not base64"})",
             R"({"msg":"SMMFUI","statusByte":400,"dataByte1":60,"dataByte2":100})",
             R"({"msg":"BPCFUI","paramIdx":999})",
             R"({"msg":"SKPFUI","keyCode":65})",
             std::string(100000, '[') + std::string(100000, ']'),
             "not json",
         }) {
        post(m);
    }
    std::string after;
    for (int i = 0; i < Zandrel::kNumParams; ++i) after += std::to_string(plug->GetParam(i)->Value()) + ",";
    EXPECT_EQ(after, before);
    EXPECT_TRUE(take().empty());
    plug->OnIdle();
    EXPECT_TRUE(values(take()).empty());
    // A note that got through would still be waiting in the queue, so a block has to run before
    // the held keys prove anything.
    block();
    EXPECT_EQ(plug->mHeldLo.load(), 0u);
}

}  // namespace

namespace {

// Not an owner: the view belongs to whoever called the factory. It is the test's way to reach a
// view that the plugin had made for itself.
iplug::FakeWebView* gMadeView = nullptr;

std::unique_ptr<iplug::WebViewBackend> makeFakeView(void*) {
    auto view = std::make_unique<iplug::FakeWebView>();
    gMadeView = view.get();
    return view;
}

TEST_F(ZandrelTest, OpeningTheWindowLoadsTheDocumentTwice) {
    EXPECT_EQ(plug->OpenWindow(nullptr), nullptr);  // no factory installed
    iplug::SetWebViewFactory(makeFakeView);
    void* native = plug->OpenWindow(nullptr);
    // The factory is needed only while the window opens; the view already made stays in use.
    iplug::SetWebViewFactory(nullptr);
    ASSERT_NE(gMadeView, nullptr);
    EXPECT_EQ(native, gMadeView->nativeView());
    // Once when the view was made, once for the opening window.
    EXPECT_EQ(gMadeView->loadedHtml.size(), 2u);
    EXPECT_EQ(plug->GetWebView(), gMadeView);
    plug->CloseWindow();
    EXPECT_EQ(plug->GetWebView(), nullptr);
    // After closing there is no view, and a tick must cope with that.
    plug->OnIdle();  // nothing to send to
}

}  // namespace
