#pragma once
// The standalone application's main window as the plugin base sees it. The
// shell sets it while the window exists; everything here runs on the main thread.

namespace iplug {

struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class AppWindow {
public:
    virtual ~AppWindow() = default;
    // The outer rectangle, frame included, in screen coordinates.
    virtual bool GetWindowRect(WindowRect& rect) const = 0;
    // The client area; only its size matters.
    virtual bool GetClientRect(WindowRect& rect) const = 0;
    // Moves and sizes the outer rectangle.
    virtual void SetWindowPos(int left, int top, int width, int height) = 0;
};

// Null while there is no main window.
AppWindow* GetAppWindow();
void SetAppWindow(AppWindow* window);

}  // namespace iplug
