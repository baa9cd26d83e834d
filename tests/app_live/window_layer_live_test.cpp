// The GTK window layer under a private X server.
#include <gtk/gtk.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/app_shell.h"
#include "platform/gtk/gtk_window_layer.h"
#include "tests/support/gtk_session.h"
#include "tests/support/png_picture.h"

namespace {

using namespace iplug;

// What the dialog procedure was told, in order of arrival, so a test can compare the whole
// sequence and not just the last command.
struct Record {
    std::vector<std::pair<int, unsigned>> commands;  // id, notification
};
Record gRecord;
// Runs while the dialog handles its init message, before the user's part of runDialog. Tests fill
// the lists here.
std::function<void(wnd::Handle)> gOnInit;

// Records a command before acting on it, so the OK or Cancel that closes a dialog is in the record
// too. The id becomes the dialog's result: a click on OK makes DialogBox return kIdOk.
intptr_t recordingProc(wnd::Handle d, unsigned msg, uintptr_t wParam, intptr_t) {
    if (msg == wnd::kInitDialog && gOnInit) gOnInit(d);
    if (msg == wnd::kCommand) {
        gRecord.commands.push_back({static_cast<int>(wnd::LowWord(wParam)), wnd::HighWord(wParam)});
        if (wnd::LowWord(wParam) == wnd::kIdCancel || wnd::LowWord(wParam) == wnd::kIdOk)
            wnd::Get().EndDialog(d, static_cast<int>(wnd::LowWord(wParam)));
    }
    return 0;
}

class WindowLayerLive : public ::testing::Test {
protected:
    // The record and the init hook are globals, because the dialog procedure is a plain function
    // without captures. Without this reset one test would see another's commands.
    void SetUp() override {
        gRecord = {};
        gOnInit = nullptr;
    }
    // Runs the dialog; `user` runs inside its modal loop once the dialog shows.
    int runDialog(std::function<void(wnd::Handle)> user) {
        // Must be posted before DialogBox, which blocks until the dialog ends; the task then runs
        // from the modal loop. Capturing by reference works because this frame stays alive all
        // that time.
        layer.PostTask([&] {
            // Bounded: a dialog that never ends fails the test instead of hanging it.
            g_timeout_add_seconds(20, [](gpointer) -> gboolean {
                ADD_FAILURE() << "dialog still open";
                wnd::Get().EndModalLoops();
                return G_SOURCE_REMOVE;
            }, nullptr);
            user(layer.ActiveDialog());
        });
        return layer.DialogBox(PreferencesDialogTemplate(), nullptr, recordingProc);
    }
    static GtkWidget* toplevel(wnd::Handle d) {
        return gtk_widget_get_toplevel(static_cast<GtkWidget*>(wnd::Get().NativeContent(d)));
    }
    wnd::GtkLayer layer;
};

TEST_F(WindowLayerLive, ListsNotifyOnlyForTheUser) {
    gOnInit = [](wnd::Handle d) {
        auto& w = wnd::Get();
        for (const char* t : {"JACK", "PulseAudio", "ALSA"}) w.ListAdd(d, IDC_PREF_DRIVER, t);
        // Attaches 42 to the third entry, index 2. The data is read back below by the same index.
        w.ListSetData(d, IDC_PREF_DRIVER, 2, 42);
        w.ListSetSel(d, IDC_PREF_DRIVER, 1);
    };
    const int result = runDialog([&](wnd::Handle d) {
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(gRecord.commands.empty());  // filling and selecting by program are silent
        EXPECT_EQ(layer.ListSel(d, IDC_PREF_DRIVER), 1);
        EXPECT_EQ(layer.ListCount(d, IDC_PREF_DRIVER), 3);
        EXPECT_EQ(layer.ListText(d, IDC_PREF_DRIVER, 2), "ALSA");
        EXPECT_EQ(layer.ListData(d, IDC_PREF_DRIVER, 2), 42);
        // Entry 1 is selected at this point, so the first call changes the selection to 2 and the
        // second changes nothing. Both must be recorded.
        layer.UserSelect(d, IDC_PREF_DRIVER, 2);
        layer.UserSelect(d, IDC_PREF_DRIVER, 2);  // the same entry again still notifies
        // Emptying the list drops the selection to -1 but adds no command: the expected list goes
        // straight from the two selections to Apply.
        layer.ListReset(d, IDC_PREF_DRIVER);
        EXPECT_EQ(layer.ListSel(d, IDC_PREF_DRIVER), -1);
        layer.UserClick(d, IDC_PREF_APPLY);
        layer.UserClick(d, wnd::kIdOk);
    });
    EXPECT_EQ(result, wnd::kIdOk);
    const std::vector<std::pair<int, unsigned>> want = {{IDC_PREF_DRIVER, wnd::kSelChange},
                                                        {IDC_PREF_DRIVER, wnd::kSelChange},
                                                        {IDC_PREF_APPLY, wnd::kButtonClicked},
                                                        {wnd::kIdOk, wnd::kButtonClicked}};
    EXPECT_EQ(gRecord.commands, want);
}

TEST_F(WindowLayerLive, CloseBoxAndEscapeTakeTheCancelPath) {
    for (bool escape : {false, true}) {
        // SetUp runs once per test, not once per pass, so the second pass needs its own empty
        // record.
        gRecord = {};
        const int result = runDialog([&](wnd::Handle d) {
            GtkWidget* win = toplevel(d);
            if (!escape) {
                gtk_window_close(GTK_WINDOW(win));
                return;
            }
            GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
            // gdk_event_free releases the event's window, so the event must own a reference.
            // Without g_object_ref the free would drop one that belongs to the widget.
            e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(win)));
            e->key.keyval = GDK_KEY_Escape;
            // Hands the event straight to the widget, so the result does not depend on which
            // window has the X focus.
            gtk_widget_event(win, e);
            gdk_event_free(e);
        });
        EXPECT_EQ(result, wnd::kIdCancel) << escape;
        // Exactly one command: neither way of closing may report Cancel twice.
        ASSERT_EQ(gRecord.commands.size(), 1u) << escape;
        EXPECT_EQ(gRecord.commands[0].first, wnd::kIdCancel);
    }
}

// X repeats a held key as presses without releases: the editor's content gets
// the first press of a key, and every press of Up and Down.
TEST_F(WindowLayerLive, HeldKeysRepeatIntoTheEditorOnlyForUpAndDown) {
    // A window without a modal loop, so the test sends its events directly and destroys the window
    // itself at the end.
    const wnd::Handle editor = layer.CreateDialogWindow(MainDialogTemplate(), nullptr, recordingProc, nullptr);
    layer.ShowWindow(editor);
    GtkWidget* win = toplevel(editor);
    GtkWidget* content = static_cast<GtkWidget*>(layer.NativeContent(editor));
    gtk_widget_set_can_focus(content, TRUE);
    gtk_widget_grab_focus(content);
    int presses = 0;
    // Counts the presses that get as far as the content. Returning TRUE marks each as handled, so
    // it goes no further.
    g_signal_connect(content, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer n) {
        ++*static_cast<int*>(n);
        return TRUE;
    }), &presses);
    // Events go to the top-level window, not to the content, so they pass through the layer's
    // handling of repeats before the counter can see them.
    const auto send = [&](GdkEventType type, guint keyval, guint16 code) {
        GdkEvent* e = gdk_event_new(type);
        e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(win)));
        e->key.keyval = keyval;
        e->key.hardware_keycode = code;
        gtk_widget_event(win, e);
        gdk_event_free(e);
    };
    const auto focusOut = [&] {
        GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
        e->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(win)));
        e->focus_change.in = FALSE;
        gtk_widget_event(win, e);
        gdk_event_free(e);
    };
    // p: a press, r: the release, f: the focus leaves.
    const struct {
        const char* what;
        guint keyval;
        guint16 code;
        const char* events;
        int seen;
    } cases[] = {
        {"A held", GDK_KEY_a, 38, "ppp", 1},
        {"A held, released, pressed again", GDK_KEY_a, 38, "pprp", 2},
        {"A held while the focus leaves, pressed again", GDK_KEY_a, 38, "ppfp", 2},
        {"Up held", GDK_KEY_Up, 111, "ppp", 3},
        {"Down held", GDK_KEY_Down, 116, "ppp", 3},
        {"keypad Down held", GDK_KEY_KP_Down, 88, "ppp", 3},
    };
    for (const auto& c : cases) {
        presses = 0;
        for (const char* k = c.events; *k; ++k) {
            if (*k == 'f') focusOut();
            else send(*k == 'p' ? GDK_KEY_PRESS : GDK_KEY_RELEASE, c.keyval, c.code);
        }
        // Leaves the key up for the next case. The first three cases use the same key, so a hold
        // carried over would swallow the first press of the next one.
        send(GDK_KEY_RELEASE, c.keyval, c.code);
        EXPECT_EQ(presses, c.seen) << c.what;
    }
    layer.DestroyWindow(editor);
}

TEST_F(WindowLayerLive, EndModalLoopsEndsDialogsAndMessageBoxes) {
    const int result = runDialog([&](wnd::Handle) {
        // Posted before the box opens because MessageBox blocks; the task runs inside the box's
        // own loop, nested in the dialog's. One call ends both: the Yes/No box answers No and the
        // dialog returns Cancel.
        layer.PostTask([] { wnd::Get().EndModalLoops(); });
        EXPECT_EQ(layer.MessageBox(nullptr, "text", "Error", wnd::Buttons::YesNo), wnd::kIdNo);
    });
    EXPECT_EQ(result, wnd::kIdCancel);
    EXPECT_EQ(layer.ActiveDialog(), nullptr);
}

// A box left open by a task fails the wait with its text instead of hanging
// the test until its timeout.
TEST_F(WindowLayerLive, ABoxLeftOpenFailsTheWait) {
    // No button id is expected to be -1, so a different value at the end shows that MessageBox
    // returned and the task ran to its end.
    int answer = -1;
    layer.PostTask([&] { answer = layer.MessageBox(nullptr, "Please check the audio settings", "Error", wnd::Buttons::Ok); });
    // The condition is never true, so the wait must run out after 0.1 s. The failure it reports is
    // expected here, and must contain the text of the box.
    EXPECT_NONFATAL_FAILURE(pumpUntil([] { return false; }, 0.1), "[Please check the audio settings]");
    EXPECT_NE(answer, -1);
}

// Writes a picture of the dialog for a person to look at (ZANDREL_SHOT_DIR).
TEST_F(WindowLayerLive, PreferencesDialogPicture) {
    gOnInit = [](wnd::Handle d) {
        auto& w = wnd::Get();
        const std::pair<int, std::vector<const char*>> lists[] = {
            {IDC_PREF_DRIVER, {"JACK"}},
            {IDC_PREF_AUDIO_IN_DEVICE, {"system"}},
            {IDC_PREF_AUDIO_OUT_DEVICE, {"system"}},
            {IDC_PREF_BUFFER_SIZE, {"256"}},
            {IDC_PREF_SAMPLE_RATE, {"48000"}},
            {IDC_PREF_IN_CHAN_L, {"1"}},
            {IDC_PREF_IN_CHAN_R, {"2"}},
            {IDC_PREF_OUT_CHAN_L, {"1"}},
            {IDC_PREF_OUT_CHAN_R, {"2"}},
            {IDC_PREF_MIDI_IN_DEVICE, {"virtual input"}},
            {IDC_PREF_MIDI_OUT_DEVICE, {"off"}},
            {IDC_PREF_MIDI_IN_CHAN, {"all"}},
            {IDC_PREF_MIDI_OUT_CHAN, {"all"}},
        };
        // One entry for each list, selected at once, so the picture shows every list with a value.
        for (const auto& [id, texts] : lists) {
            for (const char* t : texts) w.ListAdd(d, id, t);
            w.ListSetSel(d, id, 0);
        }
    };
    const char* dir = std::getenv("ZANDREL_SHOT_DIR");
    const std::string path = std::string(dir ? dir : "/tmp") + "/zandrel_preferences.png";
    bool written = false;
    runDialog([&](wnd::Handle d) {
        // Lets the main loop run for half a second before the capture, so the dialog has time to
        // be drawn.
        pumpFor(0.5);
        layer.CaptureContent(d, path, [&](bool ok) { written = ok; });
        layer.EndDialog(d, wnd::kIdOk);
    });
    // Checked after the dialog has ended, so the capture must have reported success by then.
    ASSERT_TRUE(written);
    const PngPicture picture = readPngPicture(path);
    // The exact size in pixels: a change to the dialog's layout that alters its size has to change
    // these numbers as well.
    EXPECT_EQ(picture.width, 334);
    EXPECT_EQ(picture.height, 463);
    if (!dir) std::filesystem::remove(path);
}

}  // namespace
