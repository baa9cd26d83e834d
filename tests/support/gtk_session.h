#pragma once
// One X server and GTK for the whole test program, and a bounded main-loop pump.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "tests/support/xvfb.h"

class GtkSession : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.start()) << "Xvfb did not start";
        gtk_disable_setlocale();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    }

private:
    XvfbServer xvfb_;
};

// Runs the main loop until done() holds; false when that takes longer than
// the bound (a page load on a busy machine takes a second or two).
inline bool pumpUntil(const std::function<bool()>& done, double seconds = 30.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(1000);
    }
    return true;
}

// Runs the main loop for a while, so that anything in flight arrives.
inline void pumpFor(double seconds) {
    pumpUntil([] { return false; }, seconds);
}
