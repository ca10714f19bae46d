/*
 * Implements the system clock with Qt timers, and a coroutine delay on top of whichever clock is
 * installed. A timer stays with the clock that started it, even if another is installed later.
 */
#include "core/async/clock.h"

#include "core/async/task.h"

#include <QTimer>

#include <atomic>

namespace vemlok {
namespace {

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer(Clock::Duration interval, bool repeating, std::function<void()> callback) {
        m_timer.setSingleShot(!repeating);
        m_timer.setTimerType(Qt::PreciseTimer);
        // Connected without a context object, so the connection lasts as long as the timer itself.
        QObject::connect(&m_timer, &QTimer::timeout, std::move(callback));
        m_timer.start(interval);
    }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point steadyNow() const override {
        return std::chrono::steady_clock::now();
    }
    std::unique_ptr<ClockTimer> singleShot(Duration interval, std::function<void()> callback) override {
        return std::make_unique<QtClockTimer>(interval, false, std::move(callback));
    }
    std::unique_ptr<ClockTimer> periodic(Duration interval, std::function<void()> callback) override {
        return std::make_unique<QtClockTimer>(interval, true, std::move(callback));
    }
};

SystemClock systemClock;
// Null means the system clock. The pointer does not own its clock, which must be uninstalled
// before it is destroyed.
std::atomic<Clock*> installedClock{nullptr};

} // namespace

Clock& Clock::current() {
    Clock* clock = installedClock.load();
    return clock ? *clock : systemClock;
}

void Clock::setCurrent(Clock* clock) {
    installedClock.store(clock);
}

Task<void> delay(Clock::Duration interval) {
    TaskSource<void> elapsed;
    // The timer lives in this frame until it has fired.
    const auto timer = Clock::current().singleShot(interval, [elapsed] { elapsed.setValue(); });
    // If the frame is freed while waiting here, the timer goes with it and the callback never
    // runs.
    co_await elapsed.task();
}

} // namespace vemlok
