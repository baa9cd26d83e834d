#include "platform/app_window.h"

namespace iplug {

namespace {
AppWindow* gAppWindow = nullptr;  // main thread only
}

AppWindow* GetAppWindow() { return gAppWindow; }
void SetAppWindow(AppWindow* window) { gAppWindow = window; }

}  // namespace iplug
