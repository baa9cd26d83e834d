#pragma once
// One X server and GTK for the whole test program, and a bounded main-loop pump.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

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

// Ends whatever modal loop a test left running; the app's tests set it to
// the window layer's EndModalLoops. Without it, message boxes are answered.
inline std::function<void()>& modalLoopBreaker() {
    static std::function<void()> breaker;
    return breaker;
}

namespace gtk_session_detail {
// Fires only when the pump is stuck in a nested loop (a modal box run from a
// task): fails the test with the box's text and ends the loop, so that the
// test ends instead of waiting for its timeout.
inline gboolean breakModalLoop(gpointer) {
    std::string boxes;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
        gchar* text = nullptr;
        g_object_get(w->data, "text", &text, nullptr);
        boxes += std::string(" [") + (text ? text : "") + "]";
        g_free(text);
    }
    ADD_FAILURE() << "a modal loop outlived the wait; open boxes:" << boxes;
    if (modalLoopBreaker()) {
        modalLoopBreaker()();
    } else {
        for (GList* w = windows; w; w = w->next)
            if (GTK_IS_DIALOG(w->data)) gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_DELETE_EVENT);
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
}
}  // namespace gtk_session_detail

// Runs the main loop until done() holds; false when that takes longer than
// the bound (a page load on a busy machine takes a second or two).
inline bool pumpUntil(const std::function<bool()>& done, double seconds = 30.0) {
    constexpr guint kStuckGraceMs = 5000;
    const guint guard = g_timeout_add(static_cast<guint>(seconds * 1000) + kStuckGraceMs,
                                      gtk_session_detail::breakModalLoop, nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool ok = true;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            ok = false;
            break;
        }
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(1000);
    }
    g_source_remove(guard);
    return ok;
}

// Runs the main loop for a while, so that anything in flight arrives.
inline void pumpFor(double seconds) {
    pumpUntil([] { return false; }, seconds);
}
