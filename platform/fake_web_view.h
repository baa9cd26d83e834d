#pragma once
// A web view without a page engine, for tests: records what it is asked and
// lets the test post messages and finish loads.
#include <string>
#include <vector>

#include "platform/web_view_backend.h"

namespace iplug {

class FakeWebView final : public WebViewBackend {
public:
    void setClient(WebViewClient* c) override { client = c; }
    void loadHtml(std::string_view html) override {
        loadedHtml.emplace_back(html);
        loading = true;
    }
    void evaluateScript(std::string_view script) override { scripts.emplace_back(script); }
    bool pageReady() const override { return !loadedHtml.empty() && !loading; }
    void enableScroll(bool enable) override { scrollEnabled = enable; }
    void* nativeView() override { return this; }

    // Ends the current load and tells the client.
    void finishLoad() {
        loading = false;
        if (client) client->onPageLoaded();
    }
    void post(std::string_view json) {
        if (client) client->onScriptMessage(json);
    }

    WebViewClient* client = nullptr;
    std::vector<std::string> loadedHtml;
    std::vector<std::string> scripts;
    bool loading = false;
    bool scrollEnabled = true;
};

}  // namespace iplug
