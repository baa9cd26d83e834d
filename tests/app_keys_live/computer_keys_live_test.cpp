// The zandrel executable played from the computer keyboard: a key typed on a
// private X server into the application's editor sounds in a JACK client of
// our own, and releasing the key silences it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/jack_listener.h"
#include "tests/support/jack_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"
#include "tests/support/xvfb.h"
#include "tests/support/x_display.h"
#include "tests/support/zandrel_app.h"

namespace {

using namespace std::chrono_literals;

constexpr float kSounds = 0.01f;
constexpr float kSilent = 1e-4f;

// The loudest sample the listener hears over `span`.
float peakOver(JackListener& listener, std::chrono::milliseconds span) {
    listener.reset();
    std::this_thread::sleep_for(span);
    return listener.peak();
}

class ComputerKeysLive : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(findZandrelApp(app));
        ASSERT_TRUE(xvfb.start());
    }

    std::string app;
    XvfbServer xvfb;
};

TEST_F(ComputerKeysLive, AKeySoundsWhileHeldAndReleasingItSilencesIt) {
    JackServer jack;
    ASSERT_TRUE(jack.ready());
    // Ended before its JACK server goes.
    ChildProcess zandrel({app});
    JackListener listener;
    ASSERT_TRUE(listener.ok());
    ASSERT_TRUE(waitFor([&] { return listener.outputPorts("ZANDREL") >= 2; }, 60s)) << "no audio stream";
    // The ports can show before the application's client takes connections;
    // the output is the same on both channels, so one connection will do.
    ASSERT_TRUE(waitFor([&] { return listener.listenTo("ZANDREL") > 0; }, 10s)) << "cannot connect";

    XDisplay x;
    ASSERT_TRUE(x.ok());
    int wx = 0, wy = 0;
    ASSERT_TRUE(waitFor([&] { return x.findMainWindow(wx, wy); }, 30s)) << "no main window";
    EXPECT_LT(peakOver(listener, 300ms), kSilent) << "sound before any key";

    ASSERT_TRUE(x.pressUntil(XK_a, wx, wy, [&] { return listener.peak() > kSounds; })) << "the key did not sound";
    // Held, the note keeps sounding.
    EXPECT_GT(peakOver(listener, 300ms), kSounds);

    x.key(XK_a, false);
    EXPECT_TRUE(waitFor([&] { return peakOver(listener, 200ms) < kSilent; }, 15s)) << "the note hangs";
}

}  // namespace
