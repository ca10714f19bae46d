/*
 * Checks the coroutine Task and what is built around it: whenAll, runInBackground, and delay on a
 * clock the test moves by hand. Tasks begin running when they are called and suspend at the first
 * await that is not ready; completing a TaskSource queues the waiter's resumption instead of
 * running it. Tests therefore either let awaitResult drive the event loop, advance a TestClock, or
 * drain or discard the queue themselves. LogCapture and FreedFlag make visible what a task's
 * result cannot show: logged failures and destroyed frames.
 */
#include "await.h"
#include "core/async/background.h"
#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/async/when_all.h"
#include "test_clock.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

// Suspends before it returns, so its callers take the path through the event loop rather than that
// of a ready value.
Task<int> answerLater(int value) {
    co_await delay(1ms);
    co_return value;
}

TEST(Task, ReadyValueIsAvailableWithoutAnEventLoop) {
    auto task = []() -> Task<int> { co_return 42; }();
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(test::awaitResult(std::move(task)), 42);
}

TEST(Task, ValueCrossesAnAwaitThatSuspends) {
    auto task = []() -> Task<QString> {
        const int a = co_await answerLater(2);
        const int b = co_await answerLater(3);
        co_return QString::number(a * b);
    }();
    // The first answerLater is still waiting on its delay, so the task cannot be ready before the
    // event loop runs.
    EXPECT_FALSE(task.isReady());
    EXPECT_EQ(test::awaitResult(std::move(task)), QStringLiteral("6"));
}

TEST(Task, ExceptionThrownAfterAnAwaitReachesTheAwaitingCaller) {
    auto failing = []() -> Task<int> {
        co_await delay(1ms);
        throw std::runtime_error("boom");
    };
    // The inner task is passed as a parameter so that it lives in the coroutine's frame; the
    // closure itself is gone after this statement.
    auto caller = [](Task<int> inner) -> Task<QString> {
        try {
            co_await std::move(inner);
        } catch (const std::runtime_error& e) {
            co_return QString::fromUtf8(e.what());
        }
        // Reached if nothing was thrown; the empty text then fails the comparison with "boom".
        co_return QString();
    }(failing());
    EXPECT_EQ(test::awaitResult(std::move(caller)), QStringLiteral("boom"));
}

TEST(Task, AwaitingTwiceIsAnError) {
    auto outer = []() -> Task<void> {
        auto inner = answerLater(1);
        auto first = std::move(inner);
        co_await std::move(first);
        // The task was moved into first and awaited there, so inner is empty by now. Awaiting it
        // must raise std::logic_error instead of waiting forever.
        co_await std::move(inner);
    }();
    EXPECT_THROW(test::awaitResult(std::move(outer)), std::logic_error);
}

TEST(Task, ResumesThroughTheEventLoopNotInsideTheCompletingCode) {
    TaskSource<int> source;
    bool resumed = false;
    auto waiter = [](Task<int> task, bool& flag) -> Task<void> {
        co_await std::move(task);
        flag = true;
    }(source.task(), resumed);

    source.setValue(7);
    EXPECT_FALSE(resumed) << "the continuation must be queued, not run inside setValue";
    test::awaitResult(std::move(waiter));
    EXPECT_TRUE(resumed);
}

TEST(Task, LongChainOfWaitersCompletesWithoutGrowingTheStack) {
    // Each link waits for the one before it; completing the first must not resume the other
    // 100,000 links recursively.
    TaskSource<int> first;
    // Each round wraps the previous task in a coroutine that suspends at once, so 100,000 frames
    // wait in a row before the first value is set. Every link adds 1, which turns the starting 0
    // into 100,000.
    Task<int> chain = first.task();
    for (int i = 0; i < 100'000; ++i)
        chain = [](Task<int> previous) -> Task<int> {
            co_return co_await std::move(previous) + 1;
        }(std::move(chain));

    first.setValue(0);
    EXPECT_EQ(test::awaitResult(std::move(chain), 60s), 100'000);
}

// Here the awaited tasks are already finished. If each await went one call deeper, 100,000 rounds
// would exhaust the stack.
TEST(Task, ManySequentialAwaitsOfReadyTasksDoNotRecurse) {
    auto loop = []() -> Task<int> {
        int sum = 0;
        for (int i = 0; i < 100'000; ++i)
            sum += co_await makeReadyTask(1);
        co_return sum;
    }();
    EXPECT_EQ(test::awaitResult(std::move(loop)), 100'000);
}

class Counter : public QObject {
public:
    Task<void> incrementLater(TaskSource<void> gate) {
        // Has to be made before the first await, while the object still exists. QPointer turns
        // null when the QObject is destroyed, so the check after the await can tell without
        // touching the object.
        QPointer<Counter> self(this);
        co_await gate.task();
        if (!self)
            co_return;
        ++count;
    }
    int count = 0;
};

TEST(Task, CoroutineOfADeletedObjectStopsAfterItsAwait) {
    TaskSource<void> gate;
    auto* counter = new Counter;
    auto task = counter->incrementLater(gate);
    // The coroutine has already run up to its await, so its QPointer was set while the counter was
    // alive.
    delete counter;
    gate.setValue();
    EXPECT_NO_THROW(test::awaitResult(std::move(task)));
}

// Collects Qt's log messages while it lives and puts the previous handler back at its end. The
// lines are static because Qt takes a plain function pointer, which carries no object; two
// captures at the same time would share them.
class LogCapture {
public:
    // Clears the lines first, since they outlive a capture and may still hold those of an earlier
    // test.
    LogCapture() { s_lines.clear(), m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    int count(const QString& needle) const {
        return static_cast<int>(std::count_if(s_lines.begin(), s_lines.end(),
                                              [&](const QString& line) { return line.contains(needle); }));
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { s_lines << message; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

TEST(Task, DetachedFailingTaskLogsOnce) {
    LogCapture log;
    TaskSource<void> gate;
    {
        // The handle dies at the end of this block, but the coroutine keeps waiting. Its later
        // failure has no caller left to go to and must appear in the log instead.
        auto task = [](Task<void> wait) -> Task<void> {
            co_await std::move(wait);
            throw std::runtime_error("lost write");
        }(gate.task());
    } // dropped while still running
    gate.setValue();
    // Both waits run the event loop, which gives the queued resumption time to throw and the
    // failure time to be logged.
    test::awaitResult(answerLater(0));
    test::awaitResult(answerLater(0));
    EXPECT_EQ(log.count(QStringLiteral("lost write")), 1);
}

TEST(Task, DroppedTaskThatAlreadyFailedLogsOnce) {
    LogCapture log;
    {
        auto task = []() -> Task<void> {
            throw std::runtime_error("early failure");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of being stored in the task.
            co_return;
        }();
    }
    EXPECT_EQ(log.count(QStringLiteral("early failure")), 1);
}

TEST(Task, AwaitedFailureIsNotLoggedAsDetached) {
    LogCapture log;
    auto task = []() -> Task<void> {
        co_await delay(1ms);
        throw std::runtime_error("seen by caller");
    }();
    EXPECT_THROW(test::awaitResult(std::move(task)), std::runtime_error);
    // awaitResult has taken the failure, so destroying the task afterwards must not log it as
    // lost.
    EXPECT_EQ(log.count(QStringLiteral("seen by caller")), 0);
}

// The tasks finish in the order 3, 2, 1, so the expected {1, 2, 3} shows that results follow the
// position in the list, not the time of completion.
TEST(WhenAll, CollectsResultsInInputOrder) {
    test::TestClock clock;
    std::vector<Task<int>> tasks;
    tasks.push_back([]() -> Task<int> {
        co_await delay(30ms);
        co_return 1;
    }());
    tasks.push_back([]() -> Task<int> {
        co_await delay(10ms);
        co_return 2;
    }());
    tasks.push_back(makeReadyTask(3));
    auto all = whenAll(std::move(tasks));
    // The delays run side by side since the tasks were created, so the longest, 30ms, is enough
    // for all of them.
    clock.advance(30ms);
    EXPECT_EQ(test::awaitResult(std::move(all)), (std::vector<int>{1, 2, 3}));
}

// "First" means first in time: the task at index 1 fails at 10ms, before the one at index 0 at
// 20ms. The third ends at 40ms without failing, and whenAll has to wait for it before it raises
// anything.
TEST(WhenAll, RaisesTheFirstFailureAfterAllFinished) {
    test::TestClock clock;
    bool slowFinished = false;
    std::vector<Task<void>> tasks;
    tasks.push_back([]() -> Task<void> {
        co_await delay(20ms);
        throw std::runtime_error("second");
    }());
    tasks.push_back([]() -> Task<void> {
        co_await delay(10ms);
        throw std::runtime_error("first");
    }());
    tasks.push_back([](bool& done) -> Task<void> {
        co_await delay(40ms);
        done = true;
    }(slowFinished));
    auto all = whenAll(std::move(tasks));
    clock.advance(40ms);
    try {
        test::awaitResult(std::move(all));
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_TRUE(slowFinished);
}

TEST(WhenAll, EmptyListIsReadyAtOnce) {
    auto all = whenAll(std::vector<Task<int>>{});
    EXPECT_TRUE(test::awaitResult(std::move(all)).empty());
}

TEST(RunInBackground, RunsOnAnotherThreadAndResumesOnTheCaller) {
    QThread* caller = QThread::currentThread();
    auto task = [](QThread* expected) -> Task<bool> {
        QThread* worker = co_await runInBackground([] { return QThread::currentThread(); });
        // The left side compares the thread the work ran on; the right side looks at the thread
        // this coroutine is on after the await.
        co_return worker != expected&& QThread::currentThread() == expected;
    }(caller);
    EXPECT_TRUE(test::awaitResult(std::move(task)));
}

TEST(RunInBackground, PassesExceptionsBack) {
    auto task = runInBackground([]() -> int { throw std::invalid_argument("bad input"); });
    EXPECT_THROW(test::awaitResult(std::move(task)), std::invalid_argument);
}

TEST(TestClockDelay, FiresInDueOrderWithoutSleeping) {
    test::TestClock clock;
    QStringList order;
    auto after = [](QStringList& out, Clock::Duration wait, QString name) -> Task<void> {
        co_await delay(wait);
        out << name;
    };
    // Started from the longest wait to the shortest, so the expected order can come only from the
    // due times.
    auto late = after(order, 6h, QStringLiteral("6h"));
    auto mid = after(order, 120s, QStringLiteral("120s"));
    auto early = after(order, 5s, QStringLiteral("5s"));
    const auto wallBefore = std::chrono::steady_clock::now();

    // One second short of the 120s timer, so just the 5s one has fired.
    clock.advance(119s);
    EXPECT_EQ(order, QStringList{QStringLiteral("5s")});
    // The clock now stands at 6h 119s, past both remaining timers, which must fire in due order
    // within this one call.
    clock.advance(6h);
    EXPECT_EQ(order, (QStringList{QStringLiteral("5s"), QStringLiteral("120s"), QStringLiteral("6h")}));
    EXPECT_LT(std::chrono::steady_clock::now() - wallBefore, 5s);
}

TEST(TestClockDelay, PeriodicTimerTicksUntilItsHandleIsGone) {
    test::TestClock clock;
    int ticks = 0;
    auto timer = clock.periodic(30s, [&] { ++ticks; });
    clock.advance(95s);
    // Ticks fall at 30s, 60s and 90s; the next would be due at 120s, beyond the 95s advanced.
    EXPECT_EQ(ticks, 3);
    // The handle owns the timer: dropping it ends the ticking and leaves nothing pending in the
    // clock.
    timer.reset();
    clock.advance(60s);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(TestClockDelay, ChainedWaitsAdvanceWithinOneCall) {
    test::TestClock clock;
    auto task = []() -> Task<int> {
        co_await delay(300ms);
        co_await delay(600ms);
        co_await delay(1200ms);
        co_return 3;
    }();
    const auto start = clock.steadyNow();
    // 300 + 600 + 1200 = 2100ms. The task is done only if each wait starts at the moment the
    // previous one fell due, not at the end of the advance.
    clock.advance(2100ms);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(clock.steadyNow() - start, 2100ms);
    EXPECT_EQ(test::awaitResult(std::move(task)), 3);
}

// Tells when the coroutine frame that holds it is freed.
struct FreedFlag {
    bool* freed;
    ~FreedFlag() { *freed = true; }
};

Task<int> innerWaiting(TaskSource<int> source, bool* freed) {
    const FreedFlag flag{freed};
    auto waited = source.task();
    co_return co_await std::move(waited);
}

// Owns the task of innerWaiting while it waits for it, so the tests can see whether freeing the
// inner frame frees the outer one too.
Task<void> outerWaiting(TaskSource<int> source, bool* innerFreed, bool* outerFreed) {
    const FreedFlag flag{outerFreed};
    auto inner = innerWaiting(std::move(source), innerFreed);
    co_await std::move(inner);
}

TEST(Task, CoroutinesWhoseResumptionNeverRunsAreFreedAtTheEndOfTheRun) {
    bool innerFreed = false;
    bool outerFreed = false;
    TaskSource<int> source;
    outerWaiting(source, &innerFreed, &outerFreed).detach();
    // The inner coroutine's resumption is queued, but the loop that would run it is over.
    source.setValue(7);
    EXPECT_FALSE(innerFreed);
    detail::discardPendingResumes();
    EXPECT_TRUE(innerFreed);
    EXPECT_TRUE(outerFreed) << "the coroutine waiting for a freed one is freed in turn";
    // Delivers whatever setValue may have left posted, which must no longer touch the freed
    // coroutines.
    QCoreApplication::sendPostedEvents();
}

TEST(Task, CoroutinesWaitingForWorkThatNeverEndsAreFreedAtTheEndOfTheRun) {
    for (const bool keepSource : {true, false}) {
        SCOPED_TRACE(keepSource ? "source kept" : "source dropped");
        bool innerFreed = false;
        bool outerFreed = false;
        // An optional lets the test destroy its source while the coroutines wait. The inner frame
        // holds a copy of its own either way, so the wait does not end by that.
        std::optional<TaskSource<int>> source(std::in_place);
        outerWaiting(*source, &innerFreed, &outerFreed).detach();
        if (!keepSource)
            source.reset();
        detail::discardPendingResumes();
        EXPECT_TRUE(innerFreed);
        EXPECT_TRUE(outerFreed);
        // Work that ends after all finds nobody left to resume.
        if (source)
            source->setValue(1);
        detail::runPendingResumes();
    }
}

TEST(Task, ATimerThatNeverFiresDoesNotKeepItsWaiterAlive) {
    test::TestClock clock;
    bool freed = false;
    // The clock is never advanced, so the timer is still pending in it when the coroutine is
    // discarded.
    [](bool* freed) -> Task<void> {
        const FreedFlag flag{freed};
        co_await delay(1h);
    }(&freed)
                           .detach();
    detail::discardPendingResumes();
    EXPECT_TRUE(freed);
}

} // namespace
} // namespace vemlok
