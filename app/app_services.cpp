/*
 * Hooks the GTK, GLib and WebKit back ends into the platform layer while an AppServices object
 * lives, and takes PNG captures of the editor. CaptureEditor starts a GLib timeout that carries
 * its own heap state; pollCapture then runs from the event loop until the page has loaded and
 * settled or the wait is over.
 */
#include "app/app_services.h"

#include <glib.h>

#include "app/IPlugAPP_host.h"
#include "app/app_shell.h"
#include "platform/folder_opener.h"
#include "platform/gtk/gio_folder_opener.h"
#include "platform/gtk/glib_timer.h"
#include "platform/gtk/gtk_window_layer.h"
#include "platform/gtk/webkit_view.h"
#include "platform/timer.h"
#include "platform/web_view_backend.h"

namespace iplug {

namespace {

// Where no file manager opens a folder, the user can still open it by hand.
void showFolderPath(const std::string& path) {
    if (IPlugAPPHost* host = IPlugAPPHost::sInstance.get())
        host->mShowMessage("No file manager could open this folder. Open it by hand:\n\n" + path, kProductName);
}

}  // namespace

struct AppServices::Impl {
    wnd::GtkLayer layer;
    GioFolderOpener folderOpener{showFolderPath};
};

AppServices::AppServices() : mImpl(std::make_unique<Impl>()) {
    SetTimerFactory(CreateGLibTimer);
    SetWebViewFactory(CreateWebKitView);
    SetFolderOpener(&mImpl->folderOpener);
}

// The hooks are cleared before mImpl goes, as the folder opener they point to lives inside it.
AppServices::~AppServices() {
    SetFolderOpener(nullptr);
    SetWebViewFactory(nullptr);
    SetTimerFactory(nullptr);
}

namespace {

constexpr gint64 kLoadWaitUs = 10 * G_USEC_PER_SEC;
constexpr guint kLoadPollMs = 50;
// A page that has just loaded has been sent its values, info and programs,
// but draws them on its next animation frames.
constexpr gint64 kSettleUs = 300 * 1000;

WebKitView* editorView() {
    IPlugAPPHost* host = IPlugAPPHost::sInstance.get();
    IPlugAPP* plug = host ? host->GetPlug() : nullptr;
    return plug ? dynamic_cast<WebKitView*>(plug->GetWebView()) : nullptr;
}

struct PendingCapture {
    std::string path;
    std::function<void(bool)> done;
    gint64 deadline;
    // Zero until a poll first finds the page ready.
    gint64 readySince = 0;
};

gboolean pollCapture(gpointer data) {
    auto* c = static_cast<PendingCapture*>(data);
    // Looked up anew at each poll: the editor can close between two polls, and a kept pointer
    // would dangle.
    WebKitView* view = editorView();
    const gint64 now = g_get_monotonic_time();
    if (view && now < c->deadline) {
        if (!view->pageReady()) return G_SOURCE_CONTINUE;
        if (c->readySince == 0) c->readySince = now;
        if (now - c->readySince < kSettleUs) return G_SOURCE_CONTINUE;
    }
    // From here the capture is freed on return. Past the deadline a page that is not ready is
    // still captured; with no view, done is dropped uncalled.
    std::unique_ptr<PendingCapture> owned(c);
    if (view) view->snapshotPng(c->path, std::move(c->done));
    return G_SOURCE_REMOVE;
}

}  // namespace

void CaptureEditor(wnd::Handle window, const std::string& path, std::function<void(bool)> done) {
    WebKitView* view = editorView();
    if (!view) {
        wnd::Get().CaptureContent(window, path, std::move(done));
        return;
    }
    g_timeout_add(kLoadPollMs, pollCapture,
                  new PendingCapture{path, std::move(done), g_get_monotonic_time() + kLoadWaitUs});
}

}  // namespace iplug
