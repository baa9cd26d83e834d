#pragma once
// The web view under the editor layer: WebKitGTK in the application
// (platform/gtk/webkit_view.h), FakeWebView in tests.
#include <memory>
#include <string>
#include <string_view>

namespace iplug {

// Told by the backend, on the main thread.
class WebViewClient {
public:
    virtual ~WebViewClient() = default;
    // A message the page posted to the "callback" handler, as JSON text.
    virtual void onScriptMessage(std::string_view json) = 0;
    // The page has finished loading.
    virtual void onPageLoaded() = 0;
};

class WebViewBackend {
public:
    virtual ~WebViewBackend() = default;
    virtual void setClient(WebViewClient* client) = 0;
    // Replaces the page with the HTML text (not NUL-terminated).
    virtual void loadHtml(std::string_view html) = 0;
    // Runs the script in the page without waiting for its result.
    virtual void evaluateScript(std::string_view script) = 0;
    // True while a page exists and is not loading.
    virtual bool pageReady() const = 0;
    virtual void enableScroll(bool enable) = 0;
    // The platform's own view object (a GtkWidget in the application).
    virtual void* nativeView() = 0;
};

// Makes the web view inside a parent window (a GtkContainer in the
// application); the shell installs the factory, tests attach fakes directly.
using WebViewFactory = std::unique_ptr<WebViewBackend> (*)(void* parent);

// Main thread, before any editor opens.
void SetWebViewFactory(WebViewFactory factory);
// Null when no factory is installed.
std::unique_ptr<WebViewBackend> CreateWebView(void* parent);

}  // namespace iplug
