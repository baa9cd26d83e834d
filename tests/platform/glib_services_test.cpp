// The GLib timer and the folder URI, on the default main context (no display needed).
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/gtk/gio_folder_opener.h"
#include "platform/gtk/glib_timer.h"

namespace {

// Runs the default main context until done() or about ten seconds have passed.
template <typename F>
bool iterateUntil(F done) {
    for (int i = 0; i < 10000 && !done(); ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(1000);
    }
    return done();
}

TEST(GLibTimer, TicksUntilDestroyedAndSurvivesAThrowingTick) {
    int ticks = 0;
    {
        iplug::GLibTimer timer(5, [&] {
            if (++ticks == 2) throw std::runtime_error("tick failed");
        });
        EXPECT_TRUE(iterateUntil([&] { return ticks >= 4; }));
    }
    const int atDeath = ticks;
    iplug::GLibTimer other(5, [] {});  // keeps the loop turning
    for (int i = 0; i < 30; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(1000);
    }
    EXPECT_EQ(ticks, atDeath);
}

TEST(GLibTimer, TheKitsFactoryMakesATimerThatStopStops) {
    int ticks = 0;
    std::unique_ptr<iplug::Timer> timer = iplug::CreateGLibTimer([&] { ++ticks; }, 5);
    ASSERT_TRUE(timer);
    EXPECT_TRUE(iterateUntil([&] { return ticks >= 2; }));
    timer->Stop();
    const int atStop = ticks;
    iplug::GLibTimer other(5, [] {});
    for (int i = 0; i < 30; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(1000);
    }
    EXPECT_EQ(ticks, atStop);
    timer->Stop();  // a second Stop, and the destructor after it, do nothing
}

TEST(FileUri, EscapesSpacesAndRefusesRelativePaths) {
    EXPECT_EQ(iplug::fileUri("/home/u/Library/Application Support/BRELLIMASONIC/ZANDREL/Content/Samples"),
              "file:///home/u/Library/Application%20Support/BRELLIMASONIC/ZANDREL/Content/Samples");
    EXPECT_EQ(iplug::fileUri("/tmp/a#b?c%d"), "file:///tmp/a%23b%3Fc%25d");
    EXPECT_EQ(iplug::fileUri("Content/Samples"), std::nullopt);
}

}  // namespace
