#pragma once

#include "await.h"
#include "test_clock.h"

#include <QDeadlineTimer>
#include <QTest>

#include <chrono>
#include <utility>

namespace vemlok::test {

// Runs the event loop until the condition holds; false when it still does not after the timeout. The
// bound is generous on purpose: on a busy machine a test should only get slower, never fail.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return QTest::qWaitFor(std::move(condition), int(timeout.count()));
}

// Moves the test clock on in small steps, running the event loop between them, until the condition
// holds; false when it still does not after the timeout in real time. For states that answers over
// real sockets and the product's own timers (retries, refreshes) reach together: how many steps that
// takes depends on how fast the answers come.
template <typename Condition>
bool advanceUntil(TestClock& clock, Condition condition,
                  Clock::Duration step = std::chrono::milliseconds(100),
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        clock.advance(step);
        (void)QTest::qWaitFor(condition, 10);
    }
    return true;
}

// Waits for the task as awaitResult does while moving the test clock on in steps, so that the time-outs and
// pauses of the code under test pass as fast as the answers it waits for come.
template <typename T>
T awaitAdvancing(TestClock& clock, Task<T> task, Clock::Duration step = std::chrono::milliseconds(500)) {
    return awaitResult(
        std::move(task), std::chrono::seconds(20),
        [&clock, step](const std::function<bool()>& done) { advanceUntil(clock, done, step); });
}

// For a check that something does not happen where nothing marks the moment it would have: gives it
// a short time to show. On a busy machine such a wait can let a fault slip by, never fail a sound run.
inline void giveTimeToAppear(std::chrono::milliseconds time = std::chrono::milliseconds(150)) {
    QTest::qWait(int(time.count()));
}

} // namespace vemlok::test
