// The application in this process: its main window with the editor, the
// menu commands and the preferences dialog, with a JACK server for sound and MIDI.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/IPlugAPP_dialog.h"
#include "app/IPlugAPP_host.h"
#include "app/app_main_window.h"
#include "app/app_services.h"
#include "app/app_shell.h"
#include "tests/support/child_process.h"
#include "tests/support/gtk_session.h"
#include "tests/support/jack_server.h"
#include "tests/support/unmap_behind_gtk.h"

namespace {

namespace fs = std::filesystem;
using namespace iplug;

// The tests drive the application through the same entry point its menu and start-up use, and look
// at the results in its windows, its settings file and the JACK port list. Each test starts the
// application afresh on its own JACK server without a settings file. Windows and streams change
// while events are pumped, so most checks wait for a state instead of reading it once. Dialogs
// block the command that opens them, so whatever acts inside one is queued or put on a timer
// beforehand.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool jackHasPort(const std::string& part) { return jackPorts().find(part) != std::string::npos; }

// The root window as a PNG in ZANDREL_SHOT_DIR, for a person to look at.
void pictureOfTheScreen(const char* name) {
    const char* dir = std::getenv("ZANDREL_SHOT_DIR");
    if (!dir) return;
    // Lets pending drawing reach the screen before it is copied.
    pumpFor(0.3);
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* p = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (p) {
        gdk_pixbuf_save(p, (std::string(dir) + "/" + name).c_str(), "png", nullptr, nullptr);
        g_object_unref(p);
    }
}

class AppWindowLive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(jack.ready());
        // XDG_CONFIG_HOME has to be set by now, as a null pointer cannot become a path.
        settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "ZANDREL" / "settings.ini";
        // Without the file the application starts on its defaults; removing a missing file is no
        // error.
        fs::remove(settings);
        services = std::make_unique<AppServices>();
        gScreenshotPath.clear();
        gNoIO = false;
        SWELLAppMain(kAppLoaded, 0, 0);
        modalLoopBreaker() = [] { wnd::Get().EndModalLoops(); };
        SWELLAppMain(kAppLaunched, 0, 0);
        ASSERT_NE(gHWND, nullptr);
        ASSERT_TRUE(pumpUntil([] { return sPlugWindowOpen; }));
    }
    void TearDown() override {
        // The quit and termination tests have already destroyed the window, hence the check. The
        // host goes next and the services last, while the JACK server still runs.
        if (gHWND) wnd::Get().DestroyWindow(gHWND);
        IPlugAPPHost::sInstance.reset();
        services.reset();
        modalLoopBreaker() = nullptr;
    }

    IPlugAPPHost& host() { return *IPlugAPPHost::sInstance; }
    bool streamRunning() { return IPlugAPPHost::sInstance && host().IsAudioStreamRunning(); }

    // Runs the Preferences command; `user` acts inside the dialog. Returns when the dialog has ended.
    void preferences(std::function<void(wnd::Handle)> user) {
        auto& w = wnd::Get();
        // Queued before the command, because the command returns only after the dialog has ended.
        // The task then runs in the dialog's own loop, and what it captures by reference is still
        // alive. A failed assertion leaves only this task, not the test.
        w.PostTask([&] {
            wnd::Handle d = w.ActiveDialog();
            ASSERT_NE(d, nullptr);
            user(d);
        });
        // If `user` leaves the dialog open, the command below would never return. After 30 seconds
        // this records a failure and ends the loop.
        guint guard = g_timeout_add_seconds(30, [](gpointer) -> gboolean {
            ADD_FAILURE() << "the dialog is still open";
            wnd::Get().EndModalLoops();
            return G_SOURCE_REMOVE;
        }, nullptr);
        SWELLAppMain(kAppMenuCommand, IDM_FILE_PREFERENCES, 0);
        g_source_remove(guard);
    }

    // Gives the first entry whose text matches exactly, or -1, which callers must rule out before
    // selecting.
    static int indexOf(wnd::Handle d, int id, const std::string& text) {
        auto& w = wnd::Get();
        for (int i = 0; i < w.ListCount(d, id); ++i)
            if (w.ListText(d, id, i) == text) return i;
        return -1;
    }

    // Declared first so that it is destroyed last, after everything that may still be its client.
    JackServer jack;
    fs::path settings;
    std::unique_ptr<AppServices> services;
};

TEST_F(AppWindowLive, MainWindowCentresTheEditorAndFollowsItsSize) {
    auto& w = wnd::Get();
    ASSERT_TRUE(pumpUntil([&] { return w.GetClientRect(gHWND).Width() == 1200; }));
    wnd::Rect client = w.GetClientRect(gHWND), outer = w.GetWindowRect(gHWND);
    EXPECT_EQ(client.Width(), 1200);
    EXPECT_EQ(client.Height(), 800);
    // On the 1920 pixel wide screen, a 1200 pixel window starts at 960 - 600 = 360.
    EXPECT_EQ(outer.left, 1920 / 2 - 600);
    EXPECT_EQ(outer.top, (1080 - outer.Height()) / 2);  // the menu bar counts in the centring
    // The editor asks for another size: the client area follows, the corner stays.
    ASSERT_TRUE(host().GetPlug()->EditorResize(1500, 1000));
    ASSERT_TRUE(pumpUntil([&] { return w.GetClientRect(gHWND).Width() == 1500; }));
    EXPECT_EQ(w.GetClientRect(gHWND).Height(), 1000);
    EXPECT_EQ(w.GetWindowRect(gHWND).left, outer.left);
    EXPECT_EQ(w.GetWindowRect(gHWND).top, outer.top);
    // A hand resize stops at the smallest size.
    GtkWidget* top = gtk_widget_get_toplevel(static_cast<GtkWidget*>(w.NativeContent(gHWND)));
    gtk_window_resize(GTK_WINDOW(top), 100, 100);
    pumpFor(0.5);
    // The request was for 100 by 100; the limit of 400 by 266 keeps the editor's 3:2 shape,
    // rounded down.
    EXPECT_EQ(w.GetClientRect(gHWND).Width(), 400);
    EXPECT_EQ(w.GetClientRect(gHWND).Height(), 266);
}

TEST_F(AppWindowLive, PreferencesOkKeepsAChoiceAndCancelPutsItBack) {
    ASSERT_TRUE(pumpUntil([&] { return streamRunning(); }));
    preferences([&](wnd::Handle d) {
        auto& w = wnd::Get();
        EXPECT_EQ(w.ListText(d, IDC_PREF_AUDIO_OUT_DEVICE, w.ListSel(d, IDC_PREF_AUDIO_OUT_DEVICE)),
                  host().mState.mAudioOutputDevice);
        const int virtualInput = indexOf(d, IDC_PREF_MIDI_IN_DEVICE, "virtual input");
        ASSERT_GE(virtualInput, 0);
        w.UserSelect(d, IDC_PREF_MIDI_IN_DEVICE, virtualInput);
        EXPECT_TRUE(jackHasPort("To ZANDREL"));  // at once, before OK
        pictureOfTheScreen("zandrel_preferences_over_main.png");
        w.UserClick(d, wnd::kIdOk);
    });
    EXPECT_EQ(host().mState.mMidiInputDevice, "virtual input");
    EXPECT_NE(readFile(settings).find("indev=virtual input"), std::string::npos) << readFile(settings);
    EXPECT_TRUE(streamRunning());  // a MIDI change re-opens the stream too

    // Kept to compare the whole file after Cancel, not just the one entry.
    const std::string written = readFile(settings);
    preferences([&](wnd::Handle d) {
        wnd::Get().UserSelect(d, IDC_PREF_MIDI_IN_DEVICE, 0);  // "off"
        // The choice takes effect at once, so Cancel has to bring the port back as well as the
        // stored name.
        EXPECT_FALSE(jackHasPort("To ZANDREL"));
        wnd::Get().UserClick(d, wnd::kIdCancel);
    });
    EXPECT_EQ(host().mState.mMidiInputDevice, "virtual input");
    EXPECT_TRUE(jackHasPort("To ZANDREL"));
    EXPECT_EQ(readFile(settings), written);
    EXPECT_TRUE(streamRunning());
}

TEST_F(AppWindowLive, FirstStartShowsOnJackAsZandrelWithItsVirtualInput) {
    ASSERT_TRUE(pumpUntil([&] { return streamRunning(); }));
    // Every client of ours is ZANDREL (JACK numbers the ones after the first).
    std::vector<std::string> ours;
    std::istringstream lines(jackPorts());
    // Searching backwards from position 0 can match only at the start, so this drops the server's
    // own ports and keeps the rest.
    for (std::string port; std::getline(lines, port);)
        if (port.rfind("system:", 0) != 0) ours.push_back(port);
    ASSERT_FALSE(ours.empty());
    for (const std::string& port : ours) EXPECT_EQ(port.rfind("ZANDREL", 0), 0u) << port;
    int audioOutputs = 0, virtualInputs = 0;
    for (const std::string& port : ours) {
        audioOutputs += port.find(":outport ") != std::string::npos;
        // ":To ZANDREL" is 11 characters long. Comparing the end of the name matters because the
        // client name in front contains ZANDREL too.
        virtualInputs += port.size() > 11 && port.compare(port.size() - 11, 11, ":To ZANDREL") == 0;
    }
    EXPECT_EQ(audioOutputs, 2);
    EXPECT_EQ(virtualInputs, 1);
}

TEST_F(AppWindowLive, OutOfSightTheEditorsTickStopsAndBackInSightItRuns) {
    auto* content = static_cast<GtkWidget*>(wnd::Get().NativeContent(gHWND));
    IPlugAPP& plug = *host().GetPlug();
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(content); }));
    EXPECT_TRUE(plug.IdleTimerRunning());
    setMappedBehindGtk(content, false);
    // The timer follows the window's events, so both changes are waited for, not expected at once.
    EXPECT_TRUE(pumpUntil([&] { return !plug.IdleTimerRunning(); }, 10.0));
    setMappedBehindGtk(content, true);
    EXPECT_TRUE(pumpUntil([&] { return plug.IdleTimerRunning(); }, 10.0));
}

TEST_F(AppWindowLive, QuitWithAStreamRunningEndsWithinTheFadeBound) {
    ASSERT_TRUE(pumpUntil([&] { return streamRunning(); }));
    const auto start = std::chrono::steady_clock::now();
    SWELLAppMain(kAppMenuCommand, IDM_FILE_QUIT, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // Nothing is pumped after the command: window, host and ports must all be gone when it
    // returns.
    EXPECT_EQ(gHWND, nullptr);
    EXPECT_EQ(IPlugAPPHost::sInstance, nullptr);
    EXPECT_FALSE(jackHasPort("ZANDREL"));
}

TEST_F(AppWindowLive, TerminationEndsAnOpenDialogThenTheWindow) {
    // The request arrives inside the dialog's loop, so the dialog must end before this call can
    // return; the window may follow a little later.
    preferences([](wnd::Handle) { SWELLAppMain(kAppTerminate, 0, 0); });
    ASSERT_TRUE(pumpUntil([] { return gHWND == nullptr; }, 10));
    EXPECT_EQ(IPlugAPPHost::sInstance, nullptr);
}

TEST_F(AppWindowLive, SaveScreenshotWritesIntoTmpdir) {
    // A writable array, because mkdtemp replaces the X's in place; afterwards it holds the
    // directory's name.
    char pattern[] = "/tmp/zandrel_shots.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The application has to add the separator itself, or the picture would land beside the
    // directory and the count below would stay 0.
    setenv("TMPDIR", pattern, 1);  // no trailing slash
    // The "Screenshot Saved" box is answered by closing it: No.
    const guint closer = g_timeout_add(100, [](gpointer) -> gboolean {
        wnd::Get().EndModalLoops();
        // Nobody knows when the box will appear, so the timer tries again every 100 ms until it is
        // removed.
        return G_SOURCE_CONTINUE;
    }, nullptr);
    SWELLAppMain(kAppMenuCommand, IDM_DEBUG_SAVE_SCREENSHOT, 0);
    const auto shots = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(pattern))
            n += e.path().filename().string().rfind("ZANDREL_screenshot_", 0) == 0 && e.path().extension() == ".png";
        return n;
    };
    EXPECT_TRUE(pumpUntil([&] { return shots() == 1; }, 20));
    // The file can exist before the box does; this gives the timer about three more turns to close
    // it.
    pumpFor(0.3);
    g_source_remove(closer);
    unsetenv("TMPDIR");
    fs::remove_all(pattern);
}

}  // namespace
