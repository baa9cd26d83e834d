/*
 * Keeps one process-wide factory pointer and forwards each timer request to it, so callers need no
 * platform code.
 */
#include "platform/timer.h"

namespace iplug {

namespace {
TimerFactory gTimerFactory = nullptr;  // main thread only
}

void SetTimerFactory(TimerFactory factory) { gTimerFactory = factory; }

std::unique_ptr<Timer> CreateTimer(std::function<void()> tick, int intervalMs) {
    return gTimerFactory ? gTimerFactory(std::move(tick), intervalMs) : nullptr;
}

}  // namespace iplug
