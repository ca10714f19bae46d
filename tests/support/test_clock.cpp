/*
 * Keeps pending timers in a map sorted by due time, measured as elapsed time since construction,
 * and then by start order. Advancing the clock takes timers from the front, sets the elapsed time
 * to each due time and runs the callback. Destroying a timer's handle cancels it.
 */
#include "test_clock.h"

#include "core/async/task.h"

namespace vemlok::test {

class TestClock::Handle final : public ClockTimer {
public:
    Handle(std::weak_ptr<TestClock*> clock, std::uint64_t id)
        : m_clock(std::move(clock))
        , m_id(id) {}
    ~Handle() override {
        if (auto clock = m_clock.lock())
            (*clock)->cancel(m_id);
    }

private:
    // Expires with the clock's m_self, so a handle that outlives the clock cancels nothing.
    std::weak_ptr<TestClock*> m_clock;
    std::uint64_t m_id;
};

TestClock::TestClock()
    : m_wallStart(std::chrono::system_clock::now())
    , m_steadyStart(std::chrono::steady_clock::now())
    , m_self(std::make_shared<TestClock*>(this)) {
    Clock::setCurrent(this);
}

TestClock::~TestClock() {
    Clock::setCurrent(nullptr);
}

void TestClock::setNow(std::chrono::system_clock::time_point wallTime) {
    // Subtracting the elapsed time makes now() return exactly wallTime, while steady time and due
    // times stay put.
    m_wallStart = wallTime - m_elapsed;
}

std::unique_ptr<ClockTimer> TestClock::singleShot(Duration interval, std::function<void()> callback) {
    return add(interval, false, std::move(callback));
}

std::unique_ptr<ClockTimer> TestClock::periodic(Duration interval, std::function<void()> callback) {
    return add(interval, true, std::move(callback));
}

std::unique_ptr<ClockTimer> TestClock::add(Duration interval, bool repeating,
                                           std::function<void()> callback) {
    const auto id = m_nextId++;
    m_timers.emplace(Key{m_elapsed + interval, id}, Entry{interval, repeating, std::move(callback)});
    return std::make_unique<Handle>(m_self, id);
}

void TestClock::cancel(std::uint64_t id) {
    std::erase_if(m_timers, [id](const auto& item) { return item.first.second == id; });
}

void TestClock::fireDueUntil(Duration limit) {
    // Coroutines resumed here may start timers that already count towards this limit.
    detail::runPendingResumes();
    while (!m_timers.empty() && m_timers.begin()->first.first <= limit) {
        auto node = m_timers.extract(m_timers.begin());
        m_elapsed = node.key().first;
        // A copy, because the callback may destroy its own handle and so erase the map entry while
        // running.
        auto callback = node.mapped().callback;
        if (node.mapped().repeating) {
            // A repeating timer keeps its id, so its handle can still cancel it.
            node.key() = Key{m_elapsed + node.mapped().interval, node.key().second};
            // Reinserted before the callback, so with a 100 ms period advance(250 ms) fires at 100
            // and 200, leaving 50 to the next.
            m_timers.insert(std::move(node));
        }
        callback();
        detail::runPendingResumes();
    }
    // A callback that itself advances the clock may have passed the limit; time must not go back.
    m_elapsed = std::max(m_elapsed, limit);
}

void TestClock::advance(Duration duration) {
    fireDueUntil(m_elapsed + duration);
}

std::optional<Clock::Duration> TestClock::nextTimerIn() const {
    if (m_timers.empty())
        return std::nullopt;
    return m_timers.begin()->first.first - m_elapsed;
}

bool TestClock::advanceToNextTimer() {
    if (m_timers.empty())
        return false;
    fireDueUntil(m_timers.begin()->first.first);
    return true;
}

} // namespace vemlok::test
