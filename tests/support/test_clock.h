#pragma once

#include "core/async/clock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace vemlok::test {

// A clock whose time moves only when the test says so. Installs itself as the current clock for
// its lifetime. Timers fire in order of their due time (then of their start) during advance().
class TestClock final : public Clock {
public:
    TestClock();
    ~TestClock() override;

    std::chrono::system_clock::time_point now() const override { return m_wallStart + m_elapsed; }
    std::chrono::steady_clock::time_point steadyNow() const override { return m_steadyStart + m_elapsed; }
    std::unique_ptr<ClockTimer> singleShot(Duration interval, std::function<void()> callback) override;
    std::unique_ptr<ClockTimer> periodic(Duration interval, std::function<void()> callback) override;

    void setNow(std::chrono::system_clock::time_point wallTime);

    // Moves time forward, firing every timer that falls due on the way. Posted events (such as
    // coroutine resumptions) run after each timer, so chains of waits advance within one call.
    void advance(Duration duration);
    // Advances exactly to the next pending timer; false when none is pending.
    bool advanceToNextTimer();
    std::size_t pendingTimers() const { return m_timers.size(); }
    // Time until the earliest pending timer falls due; none when no timer is pending.
    std::optional<Duration> nextTimerIn() const;

private:
    struct Entry {
        Duration interval;
        bool repeating;
        std::function<void()> callback;
    };
    using Key = std::pair<Duration, std::uint64_t>; // due time, start order
    class Handle;

    std::unique_ptr<ClockTimer> add(Duration interval, bool repeating, std::function<void()> callback);
    void cancel(std::uint64_t id);
    void fireDueUntil(Duration limit);

    std::chrono::system_clock::time_point m_wallStart;
    std::chrono::steady_clock::time_point m_steadyStart;
    Duration m_elapsed{0};
    std::uint64_t m_nextId = 0;
    std::map<Key, Entry> m_timers;
    std::shared_ptr<TestClock*> m_self;
};

} // namespace vemlok::test
