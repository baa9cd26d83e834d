#pragma once
// The editor side of a plugin: what the editor asks of the plugin, what the
// plugin sends to the editor, and the web view that shows it.
#include <functional>
#include <memory>
#include <string_view>

#include "platform/editor_protocol.h"
#include "platform/midi_msg.h"
#include "platform/param.h"
#include "platform/web_view_backend.h"

namespace iplug {

class IEditorDelegate {
public:
    virtual ~IEditorDelegate() = default;

    virtual int NParams() const { return 0; }
    virtual IParam* GetParam(int) { return nullptr; }

    // The main window's client area changed size.
    virtual void OnParentWindowResize(int, int) {}
    // An arbitrary message from the editor; true when it was handled.
    virtual bool OnMessage(int, int, int, const void*) { return false; }
    // Writes back the nearest allowed size; true when the proposal already was one.
    virtual bool ConstrainEditorResize(int&, int&) const { return true; }
    // Resizes the window that holds the editor; true when it changed.
    virtual bool EditorResize(int, int) { return false; }
    // A key pressed or released in the editor; true when handled.
    virtual bool OnKeyDown(const EditorKey&) { return false; }
    virtual bool OnKeyUp(const EditorKey&) { return false; }

    // From the editor (main thread).
    virtual void SendParameterValueFromUI(int, double) {}
    virtual void BeginInformHostOfParamChangeFromUI(int) {}
    virtual void EndInformHostOfParamChangeFromUI(int) {}
    virtual void SendArbitraryMsgFromUI(int, int, int, const void*) {}
    virtual void SendMidiMsgFromUI(const IMidiMsg&) {}
    virtual void SendSysexMsgFromUI(const SysExData&) {}

    // To the editor (main thread).
    virtual void SendParameterValueFromDelegate(int, double, bool) {}
    virtual void SendArbitraryMsgFromDelegate(int, int, const void*) {}
    virtual void SendMidiMsgFromDelegate(const IMidiMsg&) {}
    virtual void SendSysexMsgFromDelegate(const ISysEx&) {}

    // Opens the editor inside a parent window; returns its view, or null.
    virtual void* OpenWindow(void*) { return nullptr; }
    virtual void CloseWindow() {}

    int GetEditorWidth() const { return mEditorWidth; }
    int GetEditorHeight() const { return mEditorHeight; }
    void SetEditorSize(int width, int height) {
        mEditorWidth = width;
        mEditorHeight = height;
    }

protected:
    int mEditorWidth = 0;
    int mEditorHeight = 0;
};

class IWebView {
public:
    virtual ~IWebView() = default;
    virtual void LoadHTML(const char*) {}
    virtual void EnableScroll(bool) {}
    virtual void EvaluateJavaScript(const char*) {}
};

// The editor as a document in a web view. The page posts JSON messages to the
// handler "callback" (IPlugSendMsg); the delegate answers with script calls
// (SPVFD, SAMFD, SMMFD), which are dropped while no page exists or while it
// loads. When a page has finished loading, the delegate sends the parameter
// list (tag -1), every parameter value, then whatever OnEditorLoaded adds.
class WebViewEditorDelegate : public IEditorDelegate,
                              public IWebView,
                              private WebViewClient,
                              private EditorMessageSink {
public:
    ~WebViewEditorDelegate() override;

    void SetMaxJSStringLength(int length) { mMaxJSStringLength = length; }
    int GetMaxJSStringLength() const { return mMaxJSStringLength; }

    // Run when the web view is made and when the editor window opens.
    std::function<void()> mEditorInitFunc;
    // Run after each page has finished loading and received its values.
    std::function<void()> mPageLoadedFunc;

    // Called when a page has finished loading, after its values: the answer to
    // a ready message posted while the page was still loading was dropped.
    virtual void OnEditorLoaded() {}

    // Makes the web view in the parent through the installed factory (once),
    // then runs the editor-init function for the opening window. Returns the
    // platform's view object, or null when no web view could be made.
    void* OpenWindow(void* parent) override;
    // Destroys the web view.
    void CloseWindow() override;
    // Takes a web view made elsewhere (tests use a fake) and runs the
    // editor-init function for its creation.
    void AttachWebView(std::unique_ptr<WebViewBackend> view);
    WebViewBackend* GetWebView() const { return mView.get(); }

    void LoadHTML(const char* html) override;
    void EnableScroll(bool enable) override;
    // Dropped while no page is ready, and when longer than the script limit.
    void EvaluateJavaScript(const char* script) override;
    // The editor now has the size of the window's client area; the window's
    // container sizes the view itself.
    void ResizeWebView(int width, int height) { SetEditorSize(width, height); }

    // SPVFD(i, v) with the normalised value; a plain value is normalised
    // through the host parameter first.
    void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
    // SAMFD(tag, length + 1, 'Base64 of the data').
    void SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) override;
    // SMMFD(status, data1, data2).
    void SendMidiMsgFromDelegate(const IMidiMsg& msg) override;
    // The document takes no SysEx: dropped.
    void SendSysexMsgFromDelegate(const ISysEx&) override {}

private:
    void EvaluateScript(std::string_view script);
    void SendParameterList();

    // WebViewClient
    void onScriptMessage(std::string_view json) override;
    void onPageLoaded() override;
    // EditorMessageSink
    void setParameterFromEditor(int paramIdx, double value) override;
    void beginGestureFromEditor(int paramIdx) override;
    void endGestureFromEditor(int paramIdx) override;
    void messageFromEditor(int msgTag, int ctrlTag, const std::vector<uint8_t>& data) override;
    void midiFromEditor(uint8_t status, uint8_t data1, uint8_t data2) override;
    void keyFromEditor(const EditorKey& key) override;

protected:
    int mMaxJSStringLength = 8192;

private:
    std::unique_ptr<WebViewBackend> mView;
};

}  // namespace iplug
