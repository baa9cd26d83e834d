#pragma once
// A repeating timer on the GLib main loop (the main thread). The tick runs
// inside the C boundary; the source is removed when the timer dies.
#include <glib.h>

#include <functional>

namespace iplug {

class GLibTimer {
public:
    GLibTimer(unsigned intervalMs, std::function<void()> tick);
    ~GLibTimer();
    GLibTimer(const GLibTimer&) = delete;
    GLibTimer& operator=(const GLibTimer&) = delete;

private:
    static gboolean fireThunk(gpointer self);

    std::function<void()> mTick;
    guint mSource = 0;
};

}  // namespace iplug
