#pragma once
// The editor's web view over WebKitGTK 4.1. Before the page's own script runs
// it has IPlugSendMsg (posting to the handler "callback") and the key
// listeners; at document end the viewport meta. Hardware acceleration is off
// so that window captures show the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/web_view_backend.h"

namespace iplug {

// The editor's background (#070808): the window and the view show it until the
// page has painted.
inline constexpr GdkRGBA kEditorBackground = {7 / 255.0, 8 / 255.0, 8 / 255.0, 1.0};

class WebKitView final : public WebViewBackend {
public:
    WebKitView();
    ~WebKitView() override;
    WebKitView(const WebKitView&) = delete;
    WebKitView& operator=(const WebKitView&) = delete;

    // The view to put into a window; it stays owned by this object.
    GtkWidget* widget() const { return GTK_WIDGET(mView); }

    void setClient(WebViewClient* client) override { mClient = client; }
    void loadHtml(std::string_view html) override;
    void evaluateScript(std::string_view script) override;
    bool pageReady() const override { return mPageLoaded && !mLoading; }
    void enableScroll(bool enable) override;
    void* nativeView() override { return mView; }

    // Writes the visible page as a PNG (to a temporary name, then renamed) and
    // calls done(ok) on the main thread. Not called when this view dies first.
    void snapshotPng(const std::string& path, std::function<void(bool)> done);

private:
    static void scriptMessageThunk(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                   gpointer self);
    static void loadChangedThunk(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    void scriptMessage(WebKitJavascriptResult* result);
    void loadChanged(WebKitLoadEvent event);

    WebKitWebView* mView = nullptr;  // one reference of ours
    WebKitUserContentManager* mContent = nullptr;
    gulong mMessageHandler = 0;
    gulong mLoadHandler = 0;
    GCancellable* mCancel = nullptr;  // cancels snapshots in flight at destruction
    WebViewClient* mClient = nullptr;
    bool mLoading = false;
    bool mPageLoaded = false;
};

// Sets what the web view's libraries read from the environment (Mesa's shader
// cache off, so nothing lands in the user's cache folder), where the user has
// not set it. Call before any thread starts.
void PrepareWebViewEnvironment();

// The kit's web-view factory: a WebKitView whose widget is added to and shown
// in parent when parent is a GtkContainer. Install with SetWebViewFactory.
std::unique_ptr<WebViewBackend> CreateWebKitView(void* parent);

}  // namespace iplug
