#include "platform/gtk/glib_timer.h"

#include <utility>

#include "platform/gtk/c_boundary.h"

namespace iplug {

GLibTimer::GLibTimer(unsigned intervalMs, std::function<void()> tick)
    : mTick(std::move(tick)), mSource(g_timeout_add(intervalMs, fireThunk, this)) {}

GLibTimer::~GLibTimer() { g_source_remove(mSource); }

gboolean GLibTimer::fireThunk(gpointer self) {
    guarded("timer", [&] { static_cast<GLibTimer*>(self)->mTick(); });
    return G_SOURCE_CONTINUE;
}

}  // namespace iplug
