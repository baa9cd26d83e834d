#pragma once
// A repeating timer on the main thread. The shell installs the factory that
// makes real ones; with none installed no timer runs (tests call the tick themselves).
#include <functional>
#include <memory>

namespace iplug {

class Timer {
public:
    virtual ~Timer() = default;  // a timer stops when it is destroyed
    virtual void Stop() = 0;
};

using TimerFactory = std::unique_ptr<Timer> (*)(std::function<void()> tick, int intervalMs);

// Main thread, before any plugin is made.
void SetTimerFactory(TimerFactory factory);
// Null when no factory is installed.
std::unique_ptr<Timer> CreateTimer(std::function<void()> tick, int intervalMs);

}  // namespace iplug
