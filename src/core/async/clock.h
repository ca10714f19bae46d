#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vemlok {

template <typename T>
class Task;

// A started timer. Destroying the handle stops it; its callback never runs afterwards.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

// The source of time and timers for everything that waits. Production code uses the system
// clock; tests install a manual clock so that minutes pass without real waiting.
class Clock {
public:
    using Duration = std::chrono::milliseconds;

    virtual ~Clock() = default;

    // Wall-clock time, for timestamps.
    virtual std::chrono::system_clock::time_point now() const = 0;
    // Monotonic time, for measuring intervals.
    virtual std::chrono::steady_clock::time_point steadyNow() const = 0;

    // Callbacks run on the thread that started the timer, from its event loop.
    virtual std::unique_ptr<ClockTimer> singleShot(Duration interval, std::function<void()> callback) = 0;
    virtual std::unique_ptr<ClockTimer> periodic(Duration interval, std::function<void()> callback) = 0;

    static Clock& current();
    // Installs a clock for the process (nullptr restores the system clock). For tests.
    static void setCurrent(Clock* clock);
};

// Completes after the interval has passed on the current clock.
Task<void> delay(Clock::Duration interval);

} // namespace vemlok
