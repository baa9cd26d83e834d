/*
 * Keeps the one installed web view factory and hands each request, with its parent pointer,
 * straight to it.
 */
#include "platform/web_view_backend.h"

namespace iplug {

namespace {
WebViewFactory gWebViewFactory = nullptr;  // main thread only
}

void SetWebViewFactory(WebViewFactory factory) { gWebViewFactory = factory; }

std::unique_ptr<WebViewBackend> CreateWebView(void* parent) {
    return gWebViewFactory ? gWebViewFactory(parent) : nullptr;
}

}  // namespace iplug
