/*
 * Checks that a SerialQueue runs its jobs strictly in turn, that a failed job does not hold up the
 * next, and that a job's value or exception reaches the caller who queued it.
 */
#include "await.h"
#include "core/async/clock.h"
#include "core/async/serial_queue.h"
#include "qt_printers.h"
#include "test_clock.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

// Logs its end before it throws, so a failing job leaves the same two entries as a good one.
Task<void> step(QStringList* log, QString name, Clock::Duration duration, bool fail) {
    log->append(name + " start");
    co_await delay(duration);
    log->append(name + " end");
    if (fail)
        throw std::runtime_error("failed");
}

TEST(SerialQueue, JobsRunOneAfterAnotherEvenAfterAFailure) {
    test::TestClock clock;
    SerialQueue queue;
    QStringList log;
    auto slow = queue.run([&log] { return step(&log, "a", 30ms, true); });
    auto quick = queue.run([&log] { return step(&log, "b", 1ms, false); });
    auto last = queue.run([&log] { return step(&log, "c", 1ms, false); });
    // The jobs need 30 + 1 + 1 = 32ms one after another, so 40ms covers all three.
    clock.advance(40ms);

    EXPECT_THROW(test::awaitResult(std::move(slow)), std::runtime_error);
    test::awaitResult(std::move(quick));
    test::awaitResult(std::move(last));
    EXPECT_EQ(log, QStringList({"a start", "a end", "b start", "b end", "c start", "c end"}));
}

TEST(SerialQueue, PassesTheJobsValue) {
    SerialQueue queue;
    auto task = queue.run([] { return makeReadyTask(7); });
    EXPECT_EQ(test::awaitResult(std::move(task)), 7);
}

} // namespace
} // namespace vemlok
