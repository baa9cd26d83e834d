/*
 * Relays between a plugin and a page in a web view. Values, messages and MIDI for the page become
 * script text, and all of it passes through EvaluateScript, which drops what cannot run. JSON from
 * the page goes to dispatchEditorMessage with this object as the sink, and the FromEditor
 * overrides hand the results on to the virtual FromUI methods and key handlers. Everything sent
 * depends on mView, which exists from OpenWindow or AttachWebView until CloseWindow.
 */
#include "platform/webview_editor.h"

#include <nlohmann/json.hpp>
#include <string>

#include "platform/base64.h"

namespace iplug {

// The view was given a pointer to this object as its client, so it is destroyed while this
// object's members are still whole.
WebViewEditorDelegate::~WebViewEditorDelegate() { mView.reset(); }

void* WebViewEditorDelegate::OpenWindow(void* parent) {
    // Opening again while a view exists reuses it and ignores the new parent.
    if (!mView) {
        std::unique_ptr<WebViewBackend> view = CreateWebView(parent);
        if (!view) return nullptr;
        AttachWebView(std::move(view));
    }
    // On a first open this is the second run, as AttachWebView has just run it for the new view;
    // the function must bear being called twice.
    if (mEditorInitFunc) mEditorInitFunc();
    return mView->nativeView();
}

void WebViewEditorDelegate::CloseWindow() { mView.reset(); }

void WebViewEditorDelegate::AttachWebView(std::unique_ptr<WebViewBackend> view) {
    // Assigning destroys a view held before; a null argument just leaves the editor without one.
    mView = std::move(view);
    if (!mView) return;
    // The client is set before the init function runs, so a page loaded by that function can
    // already report back.
    mView->setClient(this);
    if (mEditorInitFunc) mEditorInitFunc();
}

void WebViewEditorDelegate::LoadHTML(const char* html) {
    if (mView && html) mView->loadHtml(html);
}

void WebViewEditorDelegate::EnableScroll(bool enable) {
    if (mView) mView->enableScroll(enable);
}

void WebViewEditorDelegate::EvaluateJavaScript(const char* script) {
    if (script) EvaluateScript(script);
}

// With the default limit of 8192 the longest script that runs has 8191 bytes; a limit of zero or
// less blocks every script.
void WebViewEditorDelegate::EvaluateScript(std::string_view script) {
    if (!mView || !mView->pageReady()) return;
    // A script cut to the limit would not parse; the limit counts a terminating NUL.
    if (script.size() >= size_t(mMaxJSStringLength > 0 ? mMaxJSStringLength : 0)) return;
    mView->evaluateScript(script);
}

void WebViewEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value,
                                                           bool normalized) {
    // A plain value for an index without a parameter sends nothing; a normalised value skips that
    // lookup.
    if (!normalized) {
        const IParam* param = GetParam(paramIdx);
        if (!param) return;
        value = param->ToNormalized(value);
    }
    EvaluateScript(setParameterScript(paramIdx, value));
}

void WebViewEditorDelegate::SendArbitraryMsgFromDelegate(int msgTag, int dataSize,
                                                         const void* data) {
    // Null data is accepted only with a size of zero, which sends an empty message.
    if (dataSize < 0 || (dataSize > 0 && data == nullptr)) return;
    EvaluateScript(arbitraryMessageScript(msgTag, base64Encode(data, size_t(dataSize))));
}

void WebViewEditorDelegate::SendMidiMsgFromDelegate(const IMidiMsg& msg) {
    EvaluateScript(midiScript(msg.mStatus, msg.mData1, msg.mData2));
}

// Describes each parameter to the page as a float from 0 to 1, matching the normalised values sent
// later. GetParam must not return null for an index below NParams().
void WebViewEditorDelegate::SendParameterList() {
    nlohmann::json params = nlohmann::json::array();
    for (int i = 0; i < NParams(); ++i) {
        const IParam* param = GetParam(i);
        params.push_back({{"id", i},
                          {"name", param->GetName()},
                          {"type", "float"},
                          {"min", 0},
                          {"max", 1},
                          {"default", param->ToNormalized(param->GetDefault())},
                          {"display_type", 0},
                          {"rate", "control"}});
    }
    const nlohmann::json list = {{"id", "params"}, {"params", std::move(params)}};
    // A name that is not UTF-8 is written with replacement characters, never thrown.
    const std::string text = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The list obeys the script limit too: Base64 turns 3 bytes into 4 characters, so at 8192 a
    // JSON text of about 6 KB or more is dropped whole.
    SendArbitraryMsgFromDelegate(-1, int(text.size()), text.data());
}

void WebViewEditorDelegate::onScriptMessage(std::string_view json) {
    dispatchEditorMessage(json, *this);
}

void WebViewEditorDelegate::onPageLoaded() {
    // The list goes first because it introduces the ids that the value calls below use.
    SendParameterList();
    for (int i = 0; i < NParams(); ++i)
        SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
    OnEditorLoaded();
    if (mPageLoadedFunc) mPageLoadedFunc();
}

void WebViewEditorDelegate::setParameterFromEditor(int paramIdx, double value) {
    SendParameterValueFromUI(paramIdx, value);
}

void WebViewEditorDelegate::beginGestureFromEditor(int paramIdx) {
    BeginInformHostOfParamChangeFromUI(paramIdx);
}

void WebViewEditorDelegate::endGestureFromEditor(int paramIdx) {
    EndInformHostOfParamChangeFromUI(paramIdx);
}

void WebViewEditorDelegate::messageFromEditor(int msgTag, int ctrlTag,
                                              const std::vector<uint8_t>& data) {
    SendArbitraryMsgFromUI(msgTag, ctrlTag, int(data.size()), data.empty() ? nullptr : data.data());
}

void WebViewEditorDelegate::midiFromEditor(uint8_t status, uint8_t data1, uint8_t data2) {
    SendMidiMsgFromUI(IMidiMsg(0, status, data1, data2));
}

void WebViewEditorDelegate::keyFromEditor(const EditorKey& key) {
    // Whether the plugin handled the key is not passed back to the page.
    if (key.isUp)
        OnKeyUp(key);
    else
        OnKeyDown(key);
}

}  // namespace iplug
