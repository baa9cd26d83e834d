/*
 * Wraps a repeating GLib timeout in an object whose address is the callback's data, so the source
 * must be removed before the object goes.
 */
#include "platform/gtk/glib_timer.h"

#include <utility>

#include "platform/gtk/c_boundary.h"

namespace iplug {

GLibTimer::GLibTimer(unsigned intervalMs, std::function<void()> tick)
    : mTick(std::move(tick)), mSource(g_timeout_add(intervalMs, fireThunk, this)) {}

GLibTimer::~GLibTimer() { Stop(); }

void GLibTimer::Stop() {
    if (mSource != 0) g_source_remove(mSource);
    // Zeroed so that a second Stop, such as the destructor's, removes nothing.
    mSource = 0;
}

gboolean GLibTimer::fireThunk(gpointer self) {
    guarded("timer", [&] { static_cast<GLibTimer*>(self)->mTick(); });
    return G_SOURCE_CONTINUE;
}

std::unique_ptr<Timer> CreateGLibTimer(std::function<void()> tick, int intervalMs) {
    // Zero and negative intervals become 1 ms.
    return std::make_unique<GLibTimer>(intervalMs > 0 ? unsigned(intervalMs) : 1u, std::move(tick));
}

}  // namespace iplug
