#include "platform/webview_editor.h"

namespace iplug {

WebViewEditorDelegate::~WebViewEditorDelegate() = default;

}  // namespace iplug
