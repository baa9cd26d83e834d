#pragma once
// The editor side of a plugin: what the editor asks of the plugin, what the
// plugin sends to the editor, and the web view that shows it.
#include <functional>

#include "platform/midi_msg.h"
#include "platform/param.h"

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

class WebViewEditorDelegate : public IEditorDelegate, public IWebView {
public:
    ~WebViewEditorDelegate() override;

    void SetMaxJSStringLength(int length) { mMaxJSStringLength = length; }
    int GetMaxJSStringLength() const { return mMaxJSStringLength; }

    // Run when the web view is made and when the editor window opens.
    std::function<void()> mEditorInitFunc;

protected:
    int mMaxJSStringLength = 8192;
};

}  // namespace iplug
