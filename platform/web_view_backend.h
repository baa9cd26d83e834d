#pragma once
// The web view under the editor layer: WebKitGTK in the application
// (platform/gtk/webkit_view.h), FakeWebView in tests.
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
    virtual void resize(int width, int height) = 0;
};

}  // namespace iplug
