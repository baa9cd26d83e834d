// The zandrel executable played from the computer keyboard: a key typed on a
// private X server into the application's editor sounds in a JACK client of
// our own, and releasing the key silences it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/jack_listener.h"
#include "tests/support/jack_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"
#include "tests/support/xvfb.h"

// Last: Xlib's macros (None, Status, ...) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

constexpr float kSounds = 0.01f;
constexpr float kSilent = 1e-4f;

// The largest mapped top-level window: the application's main window.
bool findMainWindow(Display* dpy, int& x, int& y) {
    Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned count = 0, best = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
        if (unsigned(a.width * a.height) > best) {
            best = unsigned(a.width * a.height);
            x = a.x;
            y = a.y;
        }
    }
    if (children) XFree(children);
    return best >= 600u * 400u;
}

// The loudest sample the listener hears over `span`.
float peakOver(JackListener& listener, std::chrono::milliseconds span) {
    listener.reset();
    std::this_thread::sleep_for(span);
    return listener.peak();
}

// The application as a child process; ended (SIGTERM, then SIGKILL) when
// this goes, which must be before its JACK server goes.
class AppProcess {
public:
    explicit AppProcess(const char* path) {
        pid_ = fork();
        if (pid_ != 0) return;
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execl(path, path, static_cast<char*>(nullptr));
        _exit(127);
    }
    ~AppProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (!waitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10s)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

private:
    pid_t pid_ = -1;
};

class ComputerKeysLive : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        app = std::getenv("ZANDREL_APP");
        ASSERT_NE(app, nullptr) << "ZANDREL_APP names the executable";
        ASSERT_TRUE(xvfb.start());
    }

    const char* app = nullptr;
    XvfbServer xvfb;
};

TEST_F(ComputerKeysLive, AKeySoundsWhileHeldAndReleasingItSilencesIt) {
    JackServer jack;
    ASSERT_TRUE(jack.ready());
    AppProcess zandrel(app);
    JackListener listener;
    ASSERT_TRUE(listener.ok());
    ASSERT_TRUE(waitFor([&] { return listener.outputPorts("RtApiJack") >= 2; }, 60s)) << "no audio stream";
    // The ports can show before the application's client takes connections;
    // the output is the same on both channels, so one connection will do.
    ASSERT_TRUE(waitFor([&] { return listener.listenTo("RtApiJack") > 0; }, 10s)) << "cannot connect";

    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    int wx = 0, wy = 0;
    ASSERT_TRUE(waitFor([&] { return findMainWindow(dpy, wx, wy); }, 30s)) << "no main window";
    EXPECT_LT(peakOver(listener, 300ms), kSilent) << "sound before any key";

    // The editor's page may still be loading: press on the logo (which gives
    // the page the focus) and type "a" until the note sounds.
    const KeyCode a = XKeysymToKeycode(dpy, XK_a);
    bool heard = false;
    for (int attempt = 0; attempt < 15 && !heard; ++attempt) {
        XTestFakeMotionEvent(dpy, -1, wx + 80, wy + 50, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XTestFakeKeyEvent(dpy, a, True, CurrentTime);
        XFlush(dpy);
        heard = waitFor([&] { return listener.peak() > kSounds; }, 2s);
        if (heard) break;
        XTestFakeKeyEvent(dpy, a, False, CurrentTime);
        XFlush(dpy);
        std::this_thread::sleep_for(1s);
    }
    ASSERT_TRUE(heard) << "the key did not sound";
    // Held, the note keeps sounding.
    EXPECT_GT(peakOver(listener, 300ms), kSounds);

    XTestFakeKeyEvent(dpy, a, False, CurrentTime);
    XFlush(dpy);
    EXPECT_TRUE(waitFor([&] { return peakOver(listener, 200ms) < kSilent; }, 15s)) << "the note hangs";
    XCloseDisplay(dpy);
}

}  // namespace
