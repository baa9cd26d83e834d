#pragma once
// The platform services the application runs on, installed for the life of
// this object: the GTK window layer, the GLib idle timer, the WebKitGTK web
// view and the folder opener. Make it after gtk_init.
#include <functional>
#include <memory>
#include <string>

#include "platform/window_layer.h"

namespace iplug {

class AppServices {
public:
    AppServices();
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

// Writes a PNG of the editor's page to path once the page has finished
// loading (waiting at most 10 s), then calls done(ok) from the event loop;
// with no web view, of what the window's content draws. When the editor
// closes first, done is not called.
void CaptureEditor(wnd::Handle window, const std::string& path, std::function<void(bool)> done);

}  // namespace iplug
