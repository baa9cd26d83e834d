#pragma once
// A repeating timer on the GLib main loop (the main thread): the kit's idle
// timer in the application. The tick runs inside the C boundary; the source
// is removed by Stop or when the timer dies.
#include <glib.h>

#include <functional>
#include <memory>

#include "platform/timer.h"

namespace iplug {

class GLibTimer final : public Timer {
public:
    GLibTimer(unsigned intervalMs, std::function<void()> tick);
    ~GLibTimer() override;
    GLibTimer(const GLibTimer&) = delete;
    GLibTimer& operator=(const GLibTimer&) = delete;

    void Stop() override;

private:
    static gboolean fireThunk(gpointer self);

    std::function<void()> mTick;
    guint mSource = 0;
};

// The kit's timer factory: install with SetTimerFactory.
std::unique_ptr<Timer> CreateGLibTimer(std::function<void()> tick, int intervalMs);

}  // namespace iplug
