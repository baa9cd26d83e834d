// The WebKitGTK view under a private X server: scripts injected before and
// after the document, messages posted by the page, script calls into it,
// load tracking and a snapshot.
#include "platform/gtk/webkit_view.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/editor_protocol.h"
#include "tests/support/gtk_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_snapshot.h"

namespace {

// As the application does before any thread starts.
const bool gWebViewEnvironment = (iplug::PrepareWebViewEnvironment(), true);
// GoogleTest takes ownership of the environment and deletes it. Variables at this scope are
// initialised in the order of their definition, so the web view environment is prepared before
// GtkSession is constructed.
const auto* const gSession = ::testing::AddGlobalTestEnvironment(new GtkSession);

// JSON text as a value: the page does not keep member order.
nlohmann::json J(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }

// Keeps the view's reports in order of arrival. The text comes as a string_view, so it is copied
// into a string that stays valid after the call.
struct Client : iplug::WebViewClient {
    void onScriptMessage(std::string_view json) override { messages.emplace_back(json); }
    void onPageLoaded() override { ++loads; }
    std::vector<std::string> messages;
    int loads = 0;
};

// The page answers SPVFD with the same value as SPVFUI and reports itself.
constexpr char kPage[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head>
<body style="margin:0;background:#101010">
<div style="height:3000px;background:linear-gradient(#c6ff3d,#3dddff 40%,#ff3dd8)">page</div>
<input id="field">
<script>
'use strict';
const inPlugin = typeof IPlugSendMsg === 'function';
function SPVFD(i, v) { IPlugSendMsg({msg: 'SPVFUI', paramIdx: i, value: v}); }
function SAMFD(tag, size, b64) { IPlugSendMsg({msg: 'echo', tag: tag, size: size, text: atob(b64)}); }
function report(what, value) { IPlugSendMsg({msg: 'report', what: what, value: value}); }
if (inPlugin) IPlugSendMsg({msg: 'SAMFUI', msgTag: 0, ctrlTag: -1, data: 0});
</script></body></html>)HTML";

// Hosts a view in an offscreen window, which lets GTK lay it out and draw it without showing
// anything. Tests load a page and then run the main loop, because page loads and posted messages
// arrive through it.
class WebKitViewLive : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 600, 400);
        view = std::make_unique<iplug::WebKitView>();
        // The view is given the client's address, so the client must live longer. TearDown resets
        // the view first, and the client is declared before it.
        view->setClient(&client);
        gtk_container_add(GTK_CONTAINER(window), view->widget());
        gtk_widget_show_all(window);
    }
    void TearDown() override {
        view.reset();
        gtk_widget_destroy(window);
        TempDirTest::TearDown();
    }

    void loadPage() {
        view->loadHtml(kPage);
        // Loading continues in later turns of the main loop, so the page cannot be ready straight
        // after the call.
        EXPECT_FALSE(view->pageReady());
        ASSERT_TRUE(pumpUntil([&] { return view->pageReady(); }));
    }

    // Evaluates a script whose last message is the answer and returns it. The
    // messages a script posts may arrive over several turns of the loop: wait
    // for `last` (a message kind) when the script posts others first.
    std::string ask(const std::string& script, const char* last = nullptr) {
        // Remembers the count, so that a message from an earlier step is not taken for the answer.
        const size_t before = client.messages.size();
        view->evaluateScript(script);
        // An empty kind is found in any text, so without `last` the first new message ends the
        // wait. With "report" the search is for "msg":"report", which relies on the posted JSON
        // having no blank after the colon.
        const std::string kind = last ? std::string(R"("msg":")") + last + '"' : "";
        // On a timeout the caller gets a text that is not JSON. J parses without exceptions, so
        // the comparison fails and nothing is thrown.
        if (!pumpUntil([&] {
                return client.messages.size() > before &&
                       client.messages.back().find(kind) != std::string::npos;
            }))
            return "(nothing)";
        return client.messages.back();
    }

    GtkWidget* window = nullptr;
    Client client;
    std::unique_ptr<iplug::WebKitView> view;
};

TEST_F(WebKitViewLive, PageSeesTheMessageFunctionBeforeItsScriptAndPostsReady) {
    loadPage();
    ASSERT_FALSE(client.messages.empty());
    // The page posts this from its own script, and only if IPlugSendMsg already exists. Its
    // arrival shows that the function was injected before that script ran.
    EXPECT_EQ(J(client.messages.front()), J(R"({"msg":"SAMFUI","msgTag":0,"ctrlTag":-1,"data":0})"));
    EXPECT_EQ(client.loads, 1);
}

TEST_F(WebKitViewLive, ValuesFlowBothWays) {
    loadPage();
    // The script calls the page's SPVFD, which posts the value straight back. The script text
    // carries six decimals, so 0.739130434 returns as 0.73913.
    EXPECT_EQ(J(ask(iplug::setParameterScript(3, 0.739130434))),
              J(R"({"msg":"SPVFUI","paramIdx":3,"value":0.73913})"));
    // The page answers with the size it was given and the text it decoded: 16 Base64 characters
    // arrive with the size 17.
    EXPECT_EQ(J(ask(iplug::arbitraryMessageScript(3, "eyJwayI6MC4yMn0="))),
              J(R"({"msg":"echo","tag":3,"size":17,"text":"{\"pk\":0.22}"})"));
}

TEST_F(WebKitViewLive, SecondLoadReplacesTheFirst) {
    view->loadHtml("<p>first</p>");
    view->loadHtml(kPage);
    // The first page posts nothing, so a message shows that the second page's script has run.
    ASSERT_TRUE(pumpUntil([&] { return view->pageReady() && !client.messages.empty(); }));
    // Leaves time for late events of the first load, which must not upset the state of the second.
    pumpFor(0.3);
    EXPECT_TRUE(view->pageReady());
    EXPECT_EQ(J(ask("report('inPlugin', inPlugin)")),
              J(R"({"msg":"report","what":"inPlugin","value":true})"));
}

TEST_F(WebKitViewLive, MalformedObjectsAreDroppedAndThePageCarriesOn) {
    loadPage();
    // Values that are not objects, an object that contains itself, numbers out of range, bad
    // Base64 and arrays nested 5000 deep.
    const char* posts[] = {
        "undefined", "null", "42", "'text'", "[1, [2, [3]]]", "function () {}",
        "(() => { const o = {msg: 'SPVFUI'}; o.self = o; return o; })()",
        "{msg: 'SPVFUI', paramIdx: 1e300, value: 0.5}",
        "{msg: 'SPVFUI', paramIdx: NaN, value: Infinity}",
        "{msg: 'SAMFUI', msgTag: 0, ctrlTag: -1, data: '!!!'}",
        "{msg: 'SMMFUI', statusByte: 999, dataByte1: -1, dataByte2: '60'}",
        "(() => { let a = []; for (let i = 0; i < 5000; ++i) a = [a]; return {msg: 'x', a}; })()",
    };
    for (const char* p : posts) {
        // Posts directly to WebKit's message handler, past the page's IPlugSendMsg. The catch is
        // there because postMessage may throw for a value it cannot copy, such as a function.
        view->evaluateScript(std::string("try { window.webkit.messageHandlers.callback.postMessage(") +
                             p + "); } catch (e) {}");
    }
    view->evaluateScript("report('alive', 1)");
    const auto alive = J(R"({"msg":"report","what":"alive","value":1})");
    // This report is posted last, so once it is the newest message, the results of the earlier
    // posts are in the list as well.
    ASSERT_TRUE(pumpUntil([&] { return J(client.messages.back()) == alive; }));
    struct Silent : iplug::EditorMessageSink {
        void setParameterFromEditor(int, double) override { ++calls; }
        void beginGestureFromEditor(int) override { ++calls; }
        void endGestureFromEditor(int) override { ++calls; }
        void messageFromEditor(int, int, const std::vector<uint8_t>&) override { ++calls; }
        void midiFromEditor(uint8_t, uint8_t, uint8_t) override { ++calls; }
        void keyFromEditor(const iplug::EditorKey&) override { ++calls; }
        int calls = 0;
    } sink;
    // Leaves out the first message, which the page posts by itself, and the last, which is the
    // alive report. Whatever the bad posts produced lies between them and must not lead to a sink
    // call.
    for (size_t i = 1; i + 1 < client.messages.size(); ++i)
        iplug::dispatchEditorMessage(client.messages[i], sink);
    EXPECT_EQ(sink.calls, 0);
}

TEST_F(WebKitViewLive, KeysOutsideTextFieldsArePostedAndCancelled) {
    loadPage();
    // Sends a keydown with shift held to the element that the target expression names, and returns
    // the report on whether it was cancelled. It waits for the kind "report" because a key message
    // may come first.
    const auto press = [&](const char* target, int keyCode, const char* key) {
        return J(ask(std::string("(() => { const t = ") + target +
                   "; if (t.focus) t.focus();"
                   " const e = new KeyboardEvent('keydown', {key: '" + key + "', keyCode: " +
                   std::to_string(keyCode) +
                   ", shiftKey: true, bubbles: true, cancelable: true});"
                   " t.dispatchEvent(e); report('cancelled', e.defaultPrevented); })()",
                   "report"));
    };
    const auto cancelled = [](bool yes) {
        return J(std::string(R"({"msg":"report","what":"cancelled","value":)") +
                 (yes ? "true}" : "false}"));
    };
    const size_t before = client.messages.size();
    EXPECT_EQ(press("document.body", 65, "A"), cancelled(true));
    // One key message and one report. dispatchEvent runs the handlers before it returns, so the
    // key message is posted first.
    ASSERT_EQ(client.messages.size(), before + 2);
    EXPECT_EQ(J(client.messages[before]),
              J(R"({"msg":"SKPFUI","keyCode":65,"utf8":"A","S":true,"C":false,"A":false,"isUp":false})"));
    // A space on the body is left to the page: it is neither posted as a key nor cancelled.
    EXPECT_EQ(press("document.body", 32, " "), cancelled(false));
    // The same A belongs to the text field when that is the target, so it is not taken from the
    // page.
    EXPECT_EQ(press("document.getElementById('field')", 65, "A"), cancelled(false));
    EXPECT_EQ(client.messages.size(), before + 4);  // only the three reports and one key
}

TEST_F(WebKitViewLive, ViewportMetaAndNoScroll) {
    // Set before the page loads. The page's own markup has no viewport meta and no overflow rule,
    // so both values read below come from the view.
    view->enableScroll(false);
    loadPage();
    EXPECT_EQ(J(ask("report('meta', document.querySelector('meta[name=viewport]').content)")),
              J(R"({"msg":"report","what":"meta","value":"width=device-width, initial-scale=1.0, )"
                R"(maximum-scale=1.0, user-scalable=no, shrink-to-fit=YES"})"));
    EXPECT_EQ(J(ask("report('overflow', getComputedStyle(document.body).overflow)")),
              J(R"({"msg":"report","what":"overflow","value":"hidden"})"));
}

TEST_F(WebKitViewLive, SnapshotShowsThePage) {
    loadPage();
    // A loaded page need not be painted yet, so the loop runs a little longer before the snapshot.
    pumpFor(0.2);
    const ViewSnapshot shot = snapshotView(*view, dir + "/shot.png", 4);
    ASSERT_TRUE(shot.ok);
    EXPECT_GT(shot.width, 100);
    EXPECT_GT(shot.height, 100);
    EXPECT_GT(shot.colours, 20u);  // the gradient, not a blank or grey view
}

// The pixel at (x, y) of a PNG as 0xRRGGBB, or -1.
long pixelAt(const std::string& path, int x, int y) {
    // Cairo returns a surface with an error status on failure, never null, so the status is what
    // gets checked and the surface is destroyed either way.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    long rgb = -1;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x < cairo_image_surface_get_width(s) &&
        y < cairo_image_surface_get_height(s)) {
        cairo_surface_flush(s);
        // The stride is the length of a row in bytes and may include padding, so it cannot be
        // replaced by the width times four.
        const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        // In cairo's 24-bit and 32-bit colour formats a pixel is one native 32-bit word with red,
        // green and blue in the lower three bytes. The mask drops the top byte, which holds alpha
        // or nothing.
        rgb = long(reinterpret_cast<const uint32_t*>(row)[x] & 0xffffff);
    }
    cairo_surface_destroy(s);
    return rgb;
}

TEST_F(WebKitViewLive, APageWithoutBackgroundShowsTheEditorsDarkNotWhite) {
    // The page sets no colour, so the pixels show the view's own background.
    view->loadHtml("<!doctype html><html><body></body></html>");
    ASSERT_TRUE(pumpUntil([&] { return view->pageReady(); }));
    pumpFor(0.2);
    const std::string png = dir + "/blank.png";
    ASSERT_TRUE(snapshotView(*view, png, 4).ok);
    EXPECT_EQ(pixelAt(png, 10, 10), 0x070808);
    EXPECT_EQ(pixelAt(png, 300, 200), 0x070808);
}

// Nothing in a folder and below it.
int entriesBelow(const char* folder) {
    int n = 0;
    // A folder that cannot be opened sets this error and the loop does not start, so a missing
    // folder counts as empty.
    std::error_code e;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, e);
         !e && it != std::filesystem::recursive_directory_iterator(); it.increment(e)) {
        // Fails the test for each entry found, so that the log names what was left and not just
        // how many.
        ADD_FAILURE() << "left: " << it->path();
        ++n;
    }
    return n;
}

TEST_F(WebKitViewLive, AViewThatTriedStorageLeavesTheUsersFoldersEmpty) {
    loadPage();
    // Separate try blocks let the second kind of storage be tried even if the first is refused.
    view->evaluateScript("try { localStorage.setItem('k', 'v'); } catch (e) {}"
                         "try { indexedDB.open('db'); } catch (e) {}");
    pumpFor(0.5);
    // The folders are checked after the view is gone and the loop has run again, so that data
    // written on closing is caught too.
    view.reset();
    pumpFor(0.5);
    // getenv gives null for an unset variable, so both variables must be set before this test
    // runs.
    EXPECT_EQ(entriesBelow(std::getenv("XDG_DATA_HOME")), 0);
    EXPECT_EQ(entriesBelow(std::getenv("XDG_CACHE_HOME")), 0);
}

TEST_F(WebKitViewLive, ViewOutlivingItsWindowDiesQuietly) {
    loadPage();
    // Destroying a window destroys the widgets in it, so the view is left with a widget that GTK
    // has already torn down.
    gtk_widget_destroy(window);
    window = gtk_offscreen_window_new();  // for TearDown
    const size_t messages = client.messages.size();
    int complaints = 0;
    // GObject logs misuse of its objects, such as a bad reference or signal handler, as warnings
    // and criticals in this domain. The handler counts them through a pointer to a local, so it
    // has to be removed before the test returns.
    const guint handler = g_log_set_handler(
        "GLib-GObject", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); },
        &complaints);
    view.reset();
    g_log_remove_handler("GLib-GObject", handler);
    pumpFor(0.2);
    EXPECT_EQ(complaints, 0);
    EXPECT_EQ(client.messages.size(), messages);
}

TEST_F(WebKitViewLive, DyingViewCancelsItsSnapshot) {
    loadPage();
    bool called = false;
    // The view is destroyed before the loop turns again, while the snapshot is still pending. The
    // callback must then be dropped, not called with false, because a caller's captured variables
    // may be gone by that time.
    view->snapshotPng(dir + "/never.png", [&](bool) { called = true; });
    view.reset();
    // Gives a late snapshot result time to arrive before the flag is read.
    pumpFor(0.5);
    EXPECT_FALSE(called);
}

}  // namespace
