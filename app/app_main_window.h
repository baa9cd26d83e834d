#pragma once
// The application's events and its main window: start-up, menus, commands,
// screenshots and shutdown, all on the main thread over the window layer.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/window_layer.h"

namespace iplug {

// Application messages (SWELLAppMain).
inline constexpr int kAppLoaded = 1;
inline constexpr int kAppLaunched = 2;
inline constexpr int kAppTerminate = 3;
inline constexpr int kAppMenuCommand = 153;
inline constexpr int kAppKeyEvent = 256;

extern std::string gScreenshotPath;
extern bool gNoIO;
extern wnd::Handle gHWND;
extern bool sPlugWindowOpen;
// What main returns: 1 when screenshot mode could not write its picture.
extern int gExitCode;
// The clock of the Save Screenshot command (tests set it).
extern std::time_t (*gNow)();

intptr_t SWELLAppMain(int message, intptr_t parm1, intptr_t parm2);

// Writes a PNG of the window's content to path, then calls done(ok); the
// capture may finish later, from the event loop.
void SaveWindowScreenshot(wnd::Handle window, const std::string& path, std::function<void(bool)> done);

}  // namespace iplug
