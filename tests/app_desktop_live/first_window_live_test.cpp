// The zandrel executable's first window on small screens: a private X
// server of a laptop's size, with and without a panel taking part of it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/wait_for.h"
#include "tests/support/xvfb.h"
#include "tests/support/x_display.h"
#include "tests/support/zandrel_app.h"

// Last: Xlib's macros (None, Status, ...) clash with the headers above.
#include <X11/Xatom.h>

namespace {

using namespace std::chrono_literals;

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// The largest mapped top-level window: the application's main window.
bool findMainWindow(Display* dpy, Box& box) {
    Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned count = 0;
    long best = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
        if (long(a.width) * a.height > best) {
            best = long(a.width) * a.height;
            box = {a.x, a.y, a.width, a.height};
        }
    }
    if (children) XFree(children);
    return best >= 400 * 266;
}

// What a window manager with a top panel of `panel` pixels announces: the
// work area below the panel.
void announceWorkArea(Display* dpy, int width, int height, int panel) {
    const Window root = DefaultRootWindow(dpy);
    const Window check = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom checkAtom = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom workArea = XInternAtom(dpy, "_NET_WORKAREA", False);
    for (Window w : {root, check})
        XChangeProperty(dpy, w, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(dpy, root, XInternAtom(dpy, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&workArea), 1);
    const long area[4] = {0, panel, width, height - panel};
    XChangeProperty(dpy, root, workArea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
    XSync(dpy, False);
}

class FirstWindowLive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(findZandrelApp(app));
    }

    std::string app;
};

TEST_F(FirstWindowLive, FitsTheWorkAreaCentredInTheEditorsShape) {
    struct Case {
        int width, height, panel;
    } cases[] = {{1366, 768, 0}, {1024, 768, 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", panel " + std::to_string(c.panel));
        XvfbServer xvfb;
        ASSERT_TRUE(xvfb.start((std::to_string(c.width) + "x" + std::to_string(c.height) + "x24").c_str()));
        auto x = std::make_unique<XDisplay>();
        ASSERT_TRUE(x->ok());
        Display* dpy = x->get();
        if (c.panel > 0) announceWorkArea(dpy, c.width, c.height, c.panel);

        ChildProcess zandrel({app, "--no-io"});
        // Settled: the same rectangle twice, a little apart.
        Box box, again;
        const bool settled = waitFor(
            [&] {
                if (!findMainWindow(dpy, box)) return false;
                std::this_thread::sleep_for(200ms);
                return findMainWindow(dpy, again) && again.x == box.x && again.y == box.y &&
                       again.width == box.width && again.height == box.height;
            },
            60s);
        x.reset();
        ASSERT_TRUE(settled) << "no main window";

        const int top = c.panel, bottom = c.height;
        EXPECT_GE(box.x, 0);
        EXPECT_GE(box.y, top);
        EXPECT_LE(box.x + box.width, c.width);
        EXPECT_LE(box.y + box.height, bottom);
        EXPECT_NEAR(box.x, c.width - box.x - box.width, 1) << "centred across";
        EXPECT_NEAR(box.y - top, bottom - box.y - box.height, 1) << "centred in the work area, menu bar included";
        // The editor keeps 3:2 below a menu bar of ordinary height.
        const int menuBar = box.height - box.width * 2 / 3;
        EXPECT_GE(menuBar, 15);
        EXPECT_LE(menuBar, 40);
    }
}

}  // namespace
