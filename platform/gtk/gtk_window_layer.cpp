/*
 * Runs message-style window procedures on real GTK windows: a handle is the address of a GtkWin,
 * and GTK signals become calls of its proc. create builds both kinds of window, DialogBox waits in
 * a nested main loop until EndDialog quits it, and destroy takes either kind apart. Handlers and
 * timers hold the bare GtkWin pointer, so they must be gone before it is deleted. A combo box
 * keeps a list's texts while data keeps one value per row at the same index, and the two must
 * change together. All of it belongs on the GTK main thread.
 */
#include "platform/gtk/gtk_window_layer.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <string>

#include "platform/gtk/gio_folder_opener.h"

namespace wnd {

// One top-level window and all that its handlers need. The widgets belong to GTK through window,
// so the pointers in controls and connected are good only until window is destroyed.
struct GtkWin {
    GtkLayer* layer = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* menubar = nullptr;
    GtkWidget* content = nullptr;  // GtkFixed for dialogs, GtkEventBox for the editor
    DlgProc proc = nullptr;
    bool modal = false;
    bool ended = false;
    int result = 0;
    // Null in modeless windows and while a dialog is still handling kInitDialog.
    GMainLoop* loop = nullptr;
    int suppress = 0;  // > 0 while the program changes lists
    bool iconified = false;
    bool maximized = false;
    bool shown = false;  // mapped and not minimised
    // No real allocation is -1 wide, so the first size is reported.
    int lastWidth = -1, lastHeight = -1;
    std::map<int, GtkWidget*> controls;
    // Row values by list id, in row order; the length is also the row count that ListCount gives.
    std::map<int, std::vector<intptr_t>> data;
    // The caller's timer id, mapped to the GLib source id.
    std::map<unsigned, guint> timers;
    std::vector<GtkWidget*> connected;  // widgets whose handlers get this as data
    std::set<guint16> keysDown;         // hardware key codes pressed and not released
};

namespace {

// A plain cast with no check: the handle must belong to a window that still exists.
GtkWin* Of(Handle h) { return reinterpret_cast<GtkWin*>(h); }
Handle HandleOf(GtkWin* w) { return reinterpret_cast<Handle>(w); }

void report(const char* where, const char* what) { std::fprintf(stderr, "window layer: %s: %s\n", where, what); }

// The C boundary: nothing thrown may cross into GLib.
template <class F>
void guarded(const char* where, F&& f) {
    // After a throw the caller's preset result stands: onDelete still answers true and onKey
    // false.
    try {
        f();
    } catch (const std::exception& e) {
        report(where, e.what());
    } catch (...) {
        report(where, "unknown exception");
    }
}

// Calls the procedure directly and returns its answer; a window without one answers 0.
intptr_t send(GtkWin* w, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    return w->proc ? w->proc(HandleOf(w), msg, wParam, lParam) : 0;
}

void command(GtkWin* w, int id, unsigned code) { send(w, kCommand, MakeWParam(static_cast<unsigned>(id), code), 0); }

// Every handler that takes the window as data must be connected through here: destroy finds the
// widgets in connected and disconnects by that same pointer.
template <class Fn>
void connect(GtkWin* w, GtkWidget* widget, const char* signal, Fn fn) {
    g_signal_connect(widget, signal, G_CALLBACK(fn), w);
    w->connected.push_back(widget);
}

// Menus ------------------------------------------------------------------

// "&Save Screenshot\tCtrl+Shift+S" -> "_Save Screenshot"
std::string mnemonicLabel(const std::string& text) {
    std::string out;
    // Without a tab, find gives npos and the whole text is used. A lone underscore would mark a
    // mnemonic in GTK, so a literal one is doubled: "A&B_C" gives "A_B__C".
    for (char c : text.substr(0, text.find('\t'))) {
        if (c == '&') out += '_';
        else if (c == '_') out += "__";
        else out += c;
    }
    return out;
}

guint keyval(char key) {
    if (key == ',') return GDK_KEY_comma;
    // GTK matches accelerators on the lower-case key with Shift as a modifier, so 'S' becomes the
    // key s. The unsigned char cast keeps tolower defined for negative chars.
    return gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(static_cast<unsigned char>(key))));
}

GdkModifierType modifiers(unsigned m) {
    int out = 0;
    if (m & kModShift) out |= GDK_SHIFT_MASK;
    if (m & kModControl) out |= GDK_CONTROL_MASK;
    if (m & kModAlt) out |= GDK_MOD1_MASK;
    return static_cast<GdkModifierType>(out);
}

void onMenuActivate(GtkMenuItem* item, gpointer data) {
    guarded("menu", [&] {
        const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "wnd-id"));
        // The low 16 bits carry the command, and zero there means none: 0x10000 is dropped,
        // 0x10001 is sent. Code 0 marks the command as coming from a menu.
        if ((id & 0xFFFF) != 0) command(static_cast<GtkWin*>(data), id, 0);
    });
}

GtkWidget* buildMenuBar(GtkWin* w, const MenuBar& menu) {
    GtkAccelGroup* accel = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(w->window), accel);
    // The window holds its own reference, which keeps the group alive for the rest of this
    // function and for the window's life.
    g_object_unref(accel);
    GtkWidget* bar = gtk_menu_bar_new();
    for (const Popup& p : menu) {
        GtkWidget* top = gtk_menu_item_new_with_mnemonic(mnemonicLabel(p.title).c_str());
        GtkWidget* sub = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(sub), accel);
        for (const MenuItem& m : p.items) {
            if (m.IsSeparator()) {
                gtk_menu_shell_append(GTK_MENU_SHELL(sub), gtk_separator_menu_item_new());
                continue;
            }
            GtkWidget* item = gtk_menu_item_new_with_mnemonic(mnemonicLabel(m.text).c_str());
            g_object_set_data(G_OBJECT(item), "wnd-id", GINT_TO_POINTER(m.id));
            connect(w, item, "activate", onMenuActivate);
            // A zero key means no shortcut. mnemonicLabel cut the shortcut text off the label, so
            // GTK draws it from the accelerator instead.
            if (m.key)
                gtk_widget_add_accelerator(item, "activate", accel, keyval(m.key), modifiers(m.modifiers),
                                           GTK_ACCEL_VISIBLE);
            gtk_menu_shell_append(GTK_MENU_SHELL(sub), item);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    return bar;
}

// Signal handlers ----------------------------------------------------------

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    // True stops GTK's default handler, which would destroy the window while its GtkWin still
    // points at it.
    bool handled = true;
    guarded("close", [&] { handled = w->layer->OnDelete(w); });
    return handled;
}

gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    bool handled = false;
    guarded("key", [&] { handled = w->layer->OnKey(w, event); });
    return handled;
}

gboolean onKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
    // The hardware code is the same for press and release, whereas the key value can change when
    // Shift is let go in between.
    static_cast<GtkWin*>(data)->keysDown.erase(event->hardware_keycode);
    return FALSE;
}

// A key released elsewhere sends no release here.
gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkWin*>(data)->keysDown.clear();
    return FALSE;
}

// Without a window manager that marks hidden windows, GDK reports a window
// unmapped by another client as minimised too.
gboolean onWindowState(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    w->iconified = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    w->maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    const bool shown = (e->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0;
    // Other state changes, such as maximising, arrive here too and send nothing. The flags above
    // are set first, so the procedure and later size events see the new state.
    if (shown != w->shown) {
        w->shown = shown;
        guarded("show", [&] { send(w, kShowWindow, shown ? 1 : 0, 0); });
    }
    return FALSE;
}

void onSizeAllocate(GtkWidget*, GdkRectangle* a, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    guarded("size", [&] {
        // GTK allocates again without a change of size, and a minimised window's size is of no use
        // to the procedure; neither is sent.
        if (w->iconified || (a->width == w->lastWidth && a->height == w->lastHeight)) return;
        w->lastWidth = a->width;
        w->lastHeight = a->height;
        // Width goes in the low 16 bits and height in the next 16: 800 by 600 gives 0x02580320.
        const intptr_t size = (a->width & 0xFFFF) | ((a->height & 0xFFFF) << 16);
        send(w, kSize, w->maximized ? kSizeMaximized : kSizeRestored, size);
    });
}

void onClicked(GtkButton* b, gpointer data) {
    guarded("button", [&] {
        command(static_cast<GtkWin*>(data), GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "wnd-id")), kButtonClicked);
    });
}

void onChanged(GtkComboBox* c, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    // GTK emits "changed" for the program's own edits as well; only a choice made outside them
    // becomes a command.
    if (w->suppress > 0) return;
    guarded("list", [&] { command(w, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(c), "wnd-id")), kSelChange); });
}

// What a timer callback needs to name its window and id. The GLib source owns it and frees it
// through freeTimer when the source is removed.
struct TimerCtx {
    GtkWin* w;
    unsigned id;
};

gboolean onTimer(gpointer data) {
    auto* t = static_cast<TimerCtx*>(data);
    guarded("timer", [&] { send(t->w, kTimer, t->id, 0); });
    // The timer repeats until its source is removed. GLib keeps the context until a running
    // callback returns, so a tick may kill its own timer.
    return G_SOURCE_CONTINUE;
}

void freeTimer(gpointer data) { delete static_cast<TimerCtx*>(data); }

// Dialog look: the template's sizes are small, so the controls are compact. The
// editor's window has the editor's background (#070808) until its view paints;
// its menu bar keeps the theme's.
void installStyle() {
    // The provider applies to the whole screen, so one is enough for all windows; the classes that
    // create puts on a window choose the rules.
    static bool done = false;
    if (done) return;
    done = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    ".wnd-dialog label, .wnd-dialog button, .wnd-dialog combobox,"
                                    " .wnd-dialog menuitem { font-size: 8pt; }"
                                    ".wnd-dialog button { min-height: 0; min-width: 0; padding: 1px 6px; }"
                                    ".wnd-dialog combobox button { padding: 0 4px; }"
                                    ".wnd-dialog frame > border { border-radius: 3px; }"
                                    "window.wnd-editor { background-color: #070808; }"
                                    "window.wnd-editor menubar { background-color: @theme_bg_color; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

// Makes the widget for one template entry but leaves its size and place to create. Buttons and
// lists get their handlers here; labels and group boxes send nothing.
GtkWidget* makeControl(GtkWin* w, const ControlTemplate& c) {
    GtkWidget* widget = nullptr;
    switch (c.kind) {
        case ControlKind::Button:
        case ControlKind::DefaultButton:
            widget = gtk_button_new_with_label(c.text);
            connect(w, widget, "clicked", onClicked);
            if (c.kind == ControlKind::DefaultButton) {
                // GTK accepts a widget as the window's default only if it can be one, so this
                // comes first.
                gtk_widget_set_can_default(widget, TRUE);
                gtk_window_set_default(GTK_WINDOW(w->window), widget);
            }
            break;
        case ControlKind::List:
            widget = gtk_combo_box_text_new();
            connect(w, widget, "changed", onChanged);
            break;
        case ControlKind::Label:
            widget = gtk_label_new(c.text);
            gtk_label_set_xalign(GTK_LABEL(widget), 0);
            break;
        case ControlKind::GroupBox:
            widget = gtk_frame_new(c.text);
            break;
    }
    // onClicked and onChanged read the id back from here to name the control in their command.
    g_object_set_data(G_OBJECT(widget), "wnd-id", GINT_TO_POINTER(c.id));
    return widget;
}

// Asks for the preferred height, which works before the window is laid out; 0 without a menu bar.
// Template sizes and size limits count only the content, so window sizes need this added.
int menuHeight(GtkWin* w) {
    int h = 0;
    if (w->menubar) gtk_widget_get_preferred_height(w->menubar, nullptr, &h);
    return h;
}

// Builds a hidden window and sends it no message; the callers send kInitDialog once they have the
// GtkWin. A template with controls makes a dialog of fixed size, one without makes a resizable
// editor window with an empty event box.
GtkWin* create(GtkLayer* layer, const DialogTemplate& t, Handle owner, DlgProc proc, const MenuBar* menu) {
    auto* w = new GtkWin;
    w->layer = layer;
    w->proc = proc;
    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w->window), t.title);
    if (owner) {
        gtk_window_set_transient_for(GTK_WINDOW(w->window), GTK_WINDOW(Of(owner)->window));
        gtk_window_set_position(GTK_WINDOW(w->window), GTK_WIN_POS_CENTER_ON_PARENT);
    }
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(w->window), box);
    if (menu && !menu->empty()) {
        w->menubar = buildMenuBar(w, *menu);
        gtk_box_pack_start(GTK_BOX(box), w->menubar, FALSE, FALSE, 0);
    }
    // Fractions of a pixel are cut: 101 at scale 1.5 gives 151.
    const int width = static_cast<int>(t.width * t.scale);
    const int height = static_cast<int>(t.height * t.scale);
    if (!t.controls.empty()) {
        installStyle();
        gtk_style_context_add_class(gtk_widget_get_style_context(w->window), "wnd-dialog");
        w->content = gtk_fixed_new();
        gtk_widget_set_size_request(w->content, width, height);
        gtk_window_set_resizable(GTK_WINDOW(w->window), FALSE);
        for (const ControlTemplate& c : t.controls) {
            GtkWidget* widget = makeControl(w, c);
            // A list's template height is its opened height; closed it is one row.
            const double h = c.kind == ControlKind::List ? 14 : c.height;
            // At scale 1.5 a list is 21 pixels high, whatever height its template gives.
            gtk_widget_set_size_request(widget, static_cast<int>(c.width * t.scale), static_cast<int>(h * t.scale));
            gtk_fixed_put(GTK_FIXED(w->content), widget, static_cast<int>(c.x * t.scale),
                          static_cast<int>(c.y * t.scale));
            // A control with a negative id is shown but cannot be found by id later.
            if (c.id >= 0) w->controls[c.id] = widget;
        }
    } else {
        installStyle();
        gtk_style_context_add_class(gtk_widget_get_style_context(w->window), "wnd-editor");
        w->content = gtk_event_box_new();
        // The box then has no visible window of its own and lets the background of the toplevel
        // show through.
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(w->content), FALSE);
    }
    gtk_box_pack_start(GTK_BOX(box), w->content, TRUE, TRUE, 0);
    // Shown children measure their real size before the window is shown.
    gtk_widget_show_all(box);
    // GTK's size covers the menu bar: 600 of content under a 25 pixel bar needs 625. A dialog
    // takes its size from the fixed area instead.
    if (t.controls.empty()) gtk_window_set_default_size(GTK_WINDOW(w->window), width, height + menuHeight(w));
    connect(w, w->window, "delete-event", onDelete);
    connect(w, w->window, "key-press-event", onKey);
    connect(w, w->window, "key-release-event", onKeyRelease);
    connect(w, w->window, "focus-out-event", onFocusOut);
    connect(w, w->window, "window-state-event", onWindowState);
    // Taken from the content, not the window, so kSize carries the size without the menu bar.
    connect(w, w->content, "size-allocate", onSizeAllocate);
    return w;
}

void removeTimers(GtkWin* w) {
    // Removing a source also frees its TimerCtx.
    for (auto& [id, source] : w->timers) g_source_remove(source);
    w->timers.clear();
}

// Frees the window without telling its procedure; DestroyWindow sends kDestroy before this.
void destroy(GtkWin* w) {
    removeTimers(w);
    // Destroying widgets can emit signals, so the handlers go before the widgets, and w goes last.
    // A widget listed more than once is harmless, as later passes find nothing to disconnect.
    for (GtkWidget* widget : w->connected) g_signal_handlers_disconnect_by_data(widget, w);
    gtk_widget_destroy(w->window);
    if (w->loop) g_main_loop_unref(w->loop);
    delete w;
}

GtkWidget* list(Handle dialog, int id) {
    auto& c = Of(dialog)->controls;
    auto it = c.find(id);
    // Null for an unknown id and for a control of another kind; the list functions that use the
    // widget then do nothing or return an empty result.
    return it != c.end() && GTK_IS_COMBO_BOX_TEXT(it->second) ? it->second : nullptr;
}

// Screenshots ------------------------------------------------------------

cairo_status_t writeFd(void* closure, const unsigned char* data, unsigned int length) {
    const int fd = *static_cast<int*>(closure);
    while (length > 0) {
        // write may take fewer bytes than asked: of 5000, 3000 taken leaves 2000 for the next
        // turn. An error status makes cairo give up and writePng fail.
        const ssize_t n = ::write(fd, data, length);
        if (n <= 0) return CAIRO_STATUS_WRITE_ERROR;
        data += n;
        length -= static_cast<unsigned>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

// Written beside the file, then renamed into place.
bool writePng(cairo_surface_t* surface, const std::string& path) {
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    // mkstemp makes the file readable by its owner alone; this gives it the usual read rights for
    // others.
    fchmod(fd, 0644);
    int f = fd;
    const bool ok = cairo_surface_write_to_png_stream(surface, writeFd, &f) == CAIRO_STATUS_SUCCESS;
    // close can report a write that failed late, so the rename waits for its result too.
    const bool closed = ::close(fd) == 0;
    if (ok && closed && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    ::unlink(tmp.c_str());
    return false;
}

// Desktop ids of audio setup tools, first installed wins.
constexpr const char* kAudioSetupIds[] = {
    "pavucontrol.desktop",         "org.pulseaudio.pavucontrol.desktop", "org.rncbc.qjackctl.desktop",
    "qjackctl.desktop",            "gnome-sound-panel.desktop",          "kcm_pulseaudio.desktop",
};

// Looks the ids up in list order and returns the first one installed, or null. The caller owns the
// reference.
GDesktopAppInfo* audioSetup() {
    for (const char* id : kAudioSetupIds)
        if (GDesktopAppInfo* info = g_desktop_app_info_new(id)) return info;
    return nullptr;
}

}  // namespace

GtkLayer::GtkLayer() { Set(this); }
GtkLayer::~GtkLayer() { Set(nullptr); }

Handle GtkLayer::CreateDialogWindow(const DialogTemplate& tmpl, Handle owner, DlgProc proc, const MenuBar* menu) {
    GtkWin* w = create(this, tmpl, owner, proc, menu);
    Handle h = HandleOf(w);
    // Sent while the window is still hidden, so the procedure can fill controls and set sizes
    // before ShowWindow.
    send(w, kInitDialog, 0, 0);
    MinMaxInfo mm;
    // Limits apply only when the procedure answers 0 and fills in a positive maxWidth.
    if (send(w, kGetMinMaxInfo, 0, reinterpret_cast<intptr_t>(&mm)) == 0 && mm.maxWidth > 0) {
        GdkGeometry g{};
        g.min_width = mm.minWidth;
        // The procedure's limits are for the content, while the hints bind the whole window: a
        // minimum of 300 under a 25 pixel bar becomes 325. Width needs no such change.
        g.min_height = mm.minHeight + menuHeight(w);
        g.max_width = mm.maxWidth;
        g.max_height = mm.maxHeight + menuHeight(w);
        gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &g,
                                      static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
    return h;
}

// Returns only when the dialog has ended. Events for other windows, timers and posted tasks go on
// being handled in the nested loop meanwhile.
int GtkLayer::DialogBox(const DialogTemplate& tmpl, Handle owner, DlgProc proc) {
    GtkWin* w = create(this, tmpl, owner, proc, nullptr);
    w->modal = true;
    gtk_window_set_modal(GTK_WINDOW(w->window), TRUE);
    mModal.push_back(w);
    send(w, kInitDialog, 0, 0);
    // A procedure may end the dialog during kInitDialog; then it is never shown and no loop is
    // made.
    if (!w->ended) {
        gtk_widget_show_all(w->window);
        w->loop = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(w->loop);
    }
    // With nested dialogs an outer loop returns only after the inner one, even when EndModalLoops
    // has quit both.
    std::erase(mModal, w);
    const int result = w->result;
    // Only now is no handler of this dialog's loop still running, so w can be freed. No kDestroy
    // is sent on this path.
    destroy(w);
    return result;
}

// Stores the result and asks the loop to stop. The window lives until DialogBox returns, so the
// handler that calls this may go on using the handle.
void GtkLayer::EndDialog(Handle dialog, int result) {
    GtkWin* w = Of(dialog);
    w->ended = true;
    w->result = result;
    if (w->loop) g_main_loop_quit(w->loop);
}

void GtkLayer::DestroyWindow(Handle window) {
    GtkWin* w = Of(window);
    // Stops ticks before the procedure tears its state down. destroy repeats this and so catches
    // timers started during kDestroy.
    removeTimers(w);
    // The widgets and the handle still work here; after destroy the handle is dead.
    send(w, kDestroy, 0, 0);
    destroy(w);
}

void GtkLayer::ShowWindow(Handle window) { gtk_widget_show_all(Of(window)->window); }

intptr_t GtkLayer::SendMessage(Handle window, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    return send(Of(window), msg, wParam, lParam);
}

Rect GtkLayer::GetWindowRect(Handle window) {
    GtkWin* w = Of(window);
    GdkWindow* gw = gtk_widget_get_window(w->window);
    // Once mapped, the rectangle includes the window manager's decorations. Before that their size
    // is unknown and GTK's own size is returned without them.
    if (gw && gtk_widget_get_mapped(w->window)) {
        GdkRectangle r;
        gdk_window_get_frame_extents(gw, &r);
        return {r.x, r.y, r.x + r.width, r.y + r.height};
    }
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
    return {x, y, x + width, y + height};
}

Rect GtkLayer::GetClientRect(Handle window) {
    GtkWin* w = Of(window);
    if (gtk_widget_get_mapped(w->content)) {
        GtkAllocation a;
        gtk_widget_get_allocation(w->content, &a);
        return {0, 0, a.width, a.height};
    }
    // Not laid out yet: the window's size less the menu bar.
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
    return {0, 0, width, height - menuHeight(w)};
}

void GtkLayer::SetWindowPos(Handle window, int x, int y, int width, int height) {
    GtkWin* w = Of(window);
    // The outer rectangle includes the decorations; GTK sizes without them.
    const Rect outer = GetWindowRect(window);
    int gw = 0, gh = 0;
    gtk_window_get_size(GTK_WINDOW(w->window), &gw, &gh);
    // Example: an outer size of 810 by 640 around a GTK size of 800 by 610 means decorations of 10
    // by 30, so a request for 1010 by 740 resizes GTK to 1000 by 710. Before mapping the
    // difference is zero.
    const int decoW = outer.Width() - gw, decoH = outer.Height() - gh;
    gtk_window_move(GTK_WINDOW(w->window), x, y);
    // GTK accepts only positive sizes, hence the floor of 1.
    gtk_window_resize(GTK_WINDOW(w->window), std::max(1, width - decoW), std::max(1, height - decoH));
}

Rect GtkLayer::WorkArea() {
    GdkDisplay* d = gdk_display_get_default();
    GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
    // Some displays name no primary monitor; the one at the origin then serves. With no monitor at
    // all the 1920 by 1080 default stays.
    if (!m && d) m = gdk_display_get_monitor_at_point(d, 0, 0);
    GdkRectangle r{0, 0, 1920, 1080};
    if (m) gdk_monitor_get_workarea(m, &r);
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

void GtkLayer::SetTimer(Handle window, unsigned id, unsigned ms) {
    GtkWin* w = Of(window);
    // Setting an id again replaces its timer, so one id never has two sources.
    KillTimer(window, id);
    w->timers[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, onTimer, new TimerCtx{w, id}, freeTimer);
}

void GtkLayer::KillTimer(Handle window, unsigned id) {
    GtkWin* w = Of(window);
    auto it = w->timers.find(id);
    if (it == w->timers.end()) return;
    g_source_remove(it->second);
    // Forgotten at once, because removing the same source again in destroy would make GLib
    // complain.
    w->timers.erase(it);
}

int GtkLayer::MessageBox(Handle owner, const std::string& text, const std::string& title, Buttons buttons) {
    // The exact title "Error" picks the error icon, ahead of the question icon of a yes/no box.
    const GtkMessageType type = title == "Error"           ? GTK_MESSAGE_ERROR
                                : buttons == Buttons::YesNo ? GTK_MESSAGE_QUESTION
                                                            : GTK_MESSAGE_INFO;
    // The text goes in through "%s", so a percent sign in it is shown as it is.
    GtkWidget* d = gtk_message_dialog_new(owner ? GTK_WINDOW(Of(owner)->window) : nullptr, GTK_DIALOG_MODAL, type,
                                          buttons == Buttons::Ok ? GTK_BUTTONS_OK : GTK_BUTTONS_YES_NO, "%s",
                                          text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), title.c_str());
    // Listed while it runs, so that EndModalLoops can answer it from inside the nested loop.
    mMessageBoxes.push_back(d);
    const int r = gtk_dialog_run(GTK_DIALOG(d));
    std::erase(mMessageBoxes, static_cast<void*>(d));
    gtk_widget_destroy(d);
    if (buttons == Buttons::Ok) return kIdOk;
    // Closing the box without an answer counts as No; a box with only OK gives kIdOk however it
    // was closed.
    return r == GTK_RESPONSE_YES ? kIdYes : kIdNo;
}

void GtkLayer::ListReset(Handle dialog, int id) {
    GtkWidget* c = list(dialog, id);
    if (!c) return;
    // Removing the selected row emits "changed", which would reach the procedure as a user's
    // choice.
    ++Of(dialog)->suppress;
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(c));
    --Of(dialog)->suppress;
    Of(dialog)->data[id].clear();
}

int GtkLayer::ListAdd(Handle dialog, int id, const std::string& text) {
    GtkWidget* c = list(dialog, id);
    if (!c) return -1;
    ++Of(dialog)->suppress;
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c), text.c_str());
    --Of(dialog)->suppress;
    auto& d = Of(dialog)->data[id];
    // Each new row starts with the value 0, which keeps data as long as the list; the third row
    // added returns 2.
    d.push_back(0);
    return static_cast<int>(d.size()) - 1;
}

int GtkLayer::ListCount(Handle dialog, int id) { return static_cast<int>(Of(dialog)->data[id].size()); }

std::string GtkLayer::ListText(Handle dialog, int id, int index) {
    GtkWidget* c = list(dialog, id);
    if (!c || index < 0) return {};
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(c));
    GtkTreeIter it;
    // Fails for an index past the last row, which gives an empty text.
    if (!gtk_tree_model_iter_nth_child(model, &it, nullptr, index)) return {};
    gchar* s = nullptr;
    gtk_tree_model_get(model, &it, 0, &s, -1);
    std::string out = s ? s : "";
    // The model hands out a copy of the text, which the caller must free.
    g_free(s);
    return out;
}

void GtkLayer::ListSetData(Handle dialog, int id, int index, intptr_t value) {
    auto& d = Of(dialog)->data[id];
    // An index without a row is ignored.
    if (index >= 0 && index < static_cast<int>(d.size())) d[index] = value;
}

intptr_t GtkLayer::ListData(Handle dialog, int id, int index) {
    auto& d = Of(dialog)->data[id];
    // 0 stands both for a row whose value was never set and for no such row.
    return index >= 0 && index < static_cast<int>(d.size()) ? d[index] : 0;
}

void GtkLayer::ListSetSel(Handle dialog, int id, int index) {
    GtkWidget* c = list(dialog, id);
    if (!c) return;
    ++Of(dialog)->suppress;
    // An index outside the rows clears the selection: with three rows, 3 becomes -1.
    gtk_combo_box_set_active(GTK_COMBO_BOX(c), index >= 0 && index < ListCount(dialog, id) ? index : -1);
    --Of(dialog)->suppress;
}

int GtkLayer::ListSel(Handle dialog, int id) {
    GtkWidget* c = list(dialog, id);
    return c ? gtk_combo_box_get_active(GTK_COMBO_BOX(c)) : -1;
}

void GtkLayer::EnableControl(Handle dialog, int id, bool enabled) {
    auto& c = Of(dialog)->controls;
    if (auto it = c.find(id); it != c.end()) gtk_widget_set_sensitive(it->second, enabled);
}

void GtkLayer::UserSelect(Handle dialog, int id, int index) {
    GtkWidget* c = list(dialog, id);
    if (!c) return;
    // GTK emits no "changed" when the active row is chosen again, so the command is sent by hand.
    // Otherwise the signal sends it through onChanged; suppress is left alone for that reason.
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(c)) == index) command(Of(dialog), id, kSelChange);
    else gtk_combo_box_set_active(GTK_COMBO_BOX(c), index);
}

void GtkLayer::UserClick(Handle dialog, int id) {
    auto& c = Of(dialog)->controls;
    // Emits the real "clicked" signal, so the command takes the same path through onClicked as a
    // mouse click.
    if (auto it = c.find(id); it != c.end() && GTK_IS_BUTTON(it->second)) gtk_button_clicked(GTK_BUTTON(it->second));
}

Handle GtkLayer::ActiveDialog() { return mModal.empty() ? nullptr : HandleOf(mModal.back()); }

void GtkLayer::CaptureContent(Handle window, const std::string& path, std::function<void(bool)> done) {
    GtkWin* w = Of(window);
    GtkAllocation a;
    gtk_widget_get_allocation(w->content, &a);
    bool ok = false;
    // A hidden or empty content area has nothing to draw and counts as a failure.
    if (a.width > 0 && a.height > 0 && gtk_widget_get_mapped(w->content)) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, a.width, a.height);
        cairo_t* cr = cairo_create(s);
        // Draws the widget into the image instead of reading the screen, so windows lying over it
        // do not appear.
        gtk_widget_draw(w->content, cr);
        cairo_destroy(cr);
        ok = writePng(s, path);
        cairo_surface_destroy(s);
    }
    // Called once on every path and before this function returns.
    done(ok);
}

bool GtkLayer::OpenFile(const std::string& path) {
    std::string error;
    const bool ok = iplug::openWithDefaultHandler(path, &error);
    if (!ok) report("open", error.c_str());
    return ok;
}

bool GtkLayer::HasAudioSetup() {
    GDesktopAppInfo* info = audioSetup();
    if (info) g_object_unref(info);
    return info != nullptr;
}

bool GtkLayer::OpenAudioSetup() {
    // The lookup is made anew at each call, so a tool removed since HasAudioSetup gives false
    // here.
    GDesktopAppInfo* info = audioSetup();
    if (!info) return false;
    GError* error = nullptr;
    const bool ok = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    if (!ok) report("audio setup", error ? error->message : "launch failed");
    if (error) g_error_free(error);
    g_object_unref(info);
    return ok;
}

void* GtkLayer::NativeContent(Handle window) { return Of(window)->content; }

namespace {
gboolean runTask(gpointer data) {
    guarded("task", [&] { (*static_cast<std::function<void()>*>(data))(); });
    // Each task runs once; removing the source then frees the function through freeTask.
    return G_SOURCE_REMOVE;
}
void freeTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

void GtkLayer::PostTask(std::function<void()> task) {
    // The task runs on a later turn of the main loop, a dialog's nested loop included. Default
    // priority puts it ahead of ordinary idle work, which waits until nothing else is pending.
    g_idle_add_full(G_PRIORITY_DEFAULT, runTask, new std::function<void()>(std::move(task)), freeTask);
}

void GtkLayer::EndModalLoops() {
    // Both loops walk copies, so a list that changes on the way does not upset them. The response
    // ends each gtk_dialog_run, and a yes/no box then returns kIdNo.
    for (void* d : std::vector<void*>(mMessageBoxes)) gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_DELETE_EVENT);
    for (GtkWin* w : std::vector<GtkWin*>(mModal)) EndDialog(HandleOf(w), kIdCancel);
}

void GtkLayer::PostQuit() {
    // GTK complains about a quit when no main loop started by gtk_main is running.
    if (gtk_main_level() > 0) gtk_main_quit();
}

// Passes the request on and always keeps GTK from closing the window itself; the procedure decides
// by calling EndDialog or DestroyWindow.
bool GtkLayer::OnDelete(GtkWin* w) {
    // The close box: dialogs take the Cancel path; windows get kClose.
    if (w->modal) command(w, kIdCancel, kButtonClicked);
    else send(w, kClose, 0, 0);
    return true;
}

// True means the key has been dealt with and GTK stops there; false lets GTK go on with
// accelerators, focus movement and the focused widget.
bool GtkLayer::OnKey(GtkWin* w, void* event) {
    auto* e = static_cast<GdkEventKey*>(event);
    const bool escape = e->keyval == GDK_KEY_Escape;
    if (w->modal) {
        // The other keys keep GTK's own dialog handling, such as Tab and Enter.
        if (!escape) return false;
        command(w, kIdCancel, kButtonClicked);
        return true;
    }
    // X repeats a held key as presses without releases. Of the repeats the
    // editor takes only Up and Down; the others stop here, since WebKitGTK
    // keeps some memory for every key event it is given.
    const bool repeat = !w->keysDown.insert(e->hardware_keycode).second;
    const bool upDown = e->keyval == GDK_KEY_Up || e->keyval == GDK_KEY_Down || e->keyval == GDK_KEY_KP_Up ||
                        e->keyval == GDK_KEY_KP_Down;
    if (repeat && !upDown) return true;
    if (!mKeyFilter) return false;
    KeyEvent k;
    k.press = e->type == GDK_KEY_PRESS;
    k.key = escape                                                           ? KeyEvent::Key::Escape
            : e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter ? KeyEvent::Key::Return
                                                                             : KeyEvent::Key::Other;
    if (e->state & GDK_SHIFT_MASK) k.modifiers |= kModShift;
    if (e->state & GDK_CONTROL_MASK) k.modifiers |= kModControl;
    // Super and Meta count as Alt for the filter.
    if (e->state & (GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK)) k.modifiers |= kModAlt;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(w->window));
    k.focusIsTextEditor = focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus));
    // The filter is asked only when some widget has the focus, and a refusal leaves the key to
    // GTK.
    if (!focus || !mKeyFilter(k)) return false;
    // Gives the key straight to the focused widget, ahead of the window's menu accelerators.
    // Returning true then keeps GTK from delivering it a second time.
    gtk_widget_event(focus, reinterpret_cast<GdkEvent*>(e));
    return true;
}

}  // namespace wnd
