#pragma once
// A test's own connection to the X server DISPLAY names, for finding the
// application's window and typing into it through XTest. X errors are
// counted, never fatal: Xlib's default handlers would end the test process
// (and a window may well vanish while it is being looked at).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait_for.h"

// Last: Xlib's macros (None, Status, ...) clash with other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace x_detail {

inline std::atomic<int> gErrors{0};
inline std::atomic<bool> gConnectionLost{false};

inline int onError(Display*, XErrorEvent*) {
    ++gErrors;
    return 0;
}

inline int onIOError(Display*) {
    gConnectionLost = true;
    return 0;
}

// Xlib calls this after onIOError; returning instead of exiting leaves the
// connection dead and the test running.
inline void onIOErrorExit(Display*, void*) { gConnectionLost = true; }

}  // namespace x_detail

class XDisplay {
public:
    XDisplay() {
        XSetErrorHandler(x_detail::onError);
        XSetIOErrorHandler(x_detail::onIOError);
        dpy_ = XOpenDisplay(nullptr);
        if (dpy_) XSetIOErrorExitHandler(dpy_, x_detail::onIOErrorExit, nullptr);
    }
    ~XDisplay() {
        if (dpy_ && !x_detail::gConnectionLost) XCloseDisplay(dpy_);
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return dpy_ && !x_detail::gConnectionLost; }
    Display* get() const { return dpy_; }

    // The largest mapped top-level window, when it is big enough to be the
    // application's main window: its top-left corner.
    bool findMainWindow(int& x, int& y) { return mainWindow(x, y) != 0; }

    Window mainWindow(int& x, int& y) {
        Window best = 0;
        unsigned bestArea = 0;
        for (Window w : mappedTopLevels()) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy_, w, &a)) continue;
            if (unsigned(a.width * a.height) > bestArea) {
                bestArea = unsigned(a.width * a.height);
                best = w;
                x = a.x;
                y = a.y;
            }
        }
        return bestArea >= 600u * 400u ? best : 0;
    }

    // A mapped top-level window with this title, or 0.
    Window windowNamed(const std::string& title) {
        for (Window w : mappedTopLevels()) {
            char* name = nullptr;
            const bool match = XFetchName(dpy_, w, &name) && name && title == name;
            if (name) XFree(name);
            if (match) return w;
        }
        return 0;
    }

    // The window `w` stays over (WM_TRANSIENT_FOR), or 0.
    Window transientFor(Window w) {
        Window owner = 0;
        return ok() && XGetTransientForHint(dpy_, w, &owner) ? owner : 0;
    }

    // Clicks at (x, y), which gives the editor the focus.
    void click(int x, int y) {
        if (!ok()) return;
        XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
        XFlush(dpy_);
    }

    void key(KeySym sym, bool press) {
        if (!ok()) return;
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), press, CurrentTime);
        XFlush(dpy_);
    }

    // The editor's page may still be loading when the window shows: clicks on
    // the logo and presses the key until `sounds` holds (the key is left held
    // then), for at most `attempts` tries. False when it never did.
    bool pressUntil(KeySym sym, int wx, int wy, const std::function<bool()>& sounds, int attempts = 15) {
        for (int attempt = 0; attempt < attempts && ok(); ++attempt) {
            click(wx + 80, wy + 50);
            key(sym, true);
            if (waitFor(sounds, std::chrono::seconds(2))) return true;
            key(sym, false);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return false;
    }

private:
    std::vector<Window> mappedTopLevels() {
        std::vector<Window> out;
        if (!ok()) return out;
        Window root = DefaultRootWindow(dpy_), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy_, root, &root, &parent, &children, &count)) return out;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable) out.push_back(children[i]);
        }
        if (children) XFree(children);
        return out;
    }

    Display* dpy_ = nullptr;
};
