/*
 * Checks that a coroutine belonging to a QObject ends without running further once that object is
 * deleted, while work it merely awaits goes on. A test starts a Screen coroutine, which suspends
 * on a TaskSource gate or a TestClock timer, may delete the screen, then opens the gate and drains
 * the queued resumptions by hand. What happened is read from a Trace that outlives the screen,
 * whose flags are set partly by FreedFlag objects inside the coroutine frames.
 */
#include "await.h"
#include "core/async/bound_task.h"
#include "core/async/clock.h"
#include "core/async/next_turn.h"
#include "test_clock.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

// Tells when the coroutine frame that holds it is freed.
struct FreedFlag {
    // Must point at something that outlives the frame, since it is written while the frame is
    // being destroyed.
    bool* freed;
    ~FreedFlag() { *freed = true; }
};

// What a screen's coroutine did, kept outside the screen so that it can be read after the screen
// is gone.
struct Trace {
    bool frameFreed = false;
    // Set after the last await of a Screen coroutine, so it stays false if the coroutine is freed
    // or an exception leaves it earlier.
    bool resumed = false;
    bool waiterFreed = false;
};

// A screen whose coroutine touches its own members after each await: resumed on a dead screen,
// it would write freed memory (which the address sanitizer reports).
class Screen final : public QObject {
public:
    explicit Screen(Trace& trace)
        : m_trace(trace) {}

    BoundTask<int> work(std::function<Task<void>()> wait) {
        // Holds a pointer into the Trace, not into the screen, so destroying this frame after the
        // screen has died touches no freed member.
        const FreedFlag flag{&m_trace.frameFreed};
        auto waiting = wait();
        co_await std::move(waiting);
        ++m_resumptions;
        m_trace.resumed = true;
        co_return m_resumptions;
    }

    // Suspends in two different ways, first on a queued turn and then on a timer, so that a test
    // can delete the screen between the two.
    BoundTask<void> waitTurns() {
        const FreedFlag flag{&m_trace.frameFreed};
        co_await NextTurn();
        ++m_resumptions;
        co_await delay(5s);
        ++m_resumptions;
        m_trace.resumed = true;
    }

    // The source is taken by value. Copies share one state, so the caller's own copy can open the
    // gate later.
    BoundTask<QString> fail(TaskSource<void> gate) {
        auto waiting = gate.task();
        co_await std::move(waiting);
        ++m_resumptions;
        throw std::runtime_error("refused");
    }

    // A write that must land whatever becomes of the screen runs in a coroutine of its own, which
    // the screen only awaits.
    BoundTask<void> save(TaskSource<void> answer, int* writes) {
        const FreedFlag flag{&m_trace.frameFreed};
        // The lambda captures nothing and gets its data as parameters, which are kept in the
        // coroutine frame. Captures would live in the closure, a temporary that is gone once this
        // statement ends, while the coroutine is still suspended.
        auto writing = [](TaskSource<void> answer, int* writes) -> Task<void> {
            auto answered = answer.task();
            co_await std::move(answered);
            ++*writes;
        }(std::move(answer), writes);
        // If the screen is gone by now, this frame is freed here, but the inner coroutine has its
        // own frame and has already done its write.
        co_await std::move(writing);
        ++m_resumptions;
        m_trace.resumed = true;
    }

private:
    // A reference, so the Trace has to be declared before the screen and destroyed after it.
    Trace& m_trace;
    int m_resumptions = 0;
};

// Catches the failure so that waiterResumed turns true whether the work succeeds or fails. It
// stays false only if this frame is destroyed while it is still suspended.
Task<void> awaitAndTell(Task<int> work, bool* waiterFreed, bool* waiterResumed) {
    const FreedFlag flag{waiterFreed};
    try {
        co_await std::move(work);
    } catch (const std::runtime_error&) {
    }
    *waiterResumed = true;
}

struct Awaited {
    const char* name;
    // Makes the awaited work, which ends once the gate is opened.
    Task<void> (*make)(std::shared_ptr<TaskSource<void>> gate);
    // A failing work throws into the screen's coroutine at its co_await, so Trace::resumed stays
    // false even while the screen lives.
    bool fails;
};

// The shared pointer is a parameter and so part of the frame, which keeps the source alive while
// the work waits on it.
Task<void> gateOf(std::shared_ptr<TaskSource<void>> gate) {
    auto waiting = gate->task();
    co_await std::move(waiting);
}

Task<void> turnThenGate(std::shared_ptr<TaskSource<void>> gate) {
    co_await NextTurn();
    auto waiting = gate->task();
    co_await std::move(waiting);
}

// Throws after the gate has opened, so the failure meets a coroutine that is already suspended.
Task<void> failingGate(std::shared_ptr<TaskSource<void>> gate) {
    auto waiting = gate->task();
    co_await std::move(waiting);
    throw std::runtime_error("lost");
}

TEST(BoundTask, ResumesWhileItsObjectLivesAndEndsQuietlyOnceItIsGone) {
    const Awaited cases[] = {
        {"a task", gateOf, false},
        {"a task that takes a turn first", turnThenGate, false},
        {"a task that fails", failingGate, true},
    };
    for (const Awaited& awaited : cases) {
        for (const bool deleteFirst : {false, true}) {
            SCOPED_TRACE(std::string(awaited.name) + (deleteFirst ? ", screen deleted" : ", screen kept"));
            Trace trace;
            auto screen = std::make_unique<Screen>(trace);
            auto gate = std::make_shared<TaskSource<void>>();
            bool waiterResumed = false;
            Task<int> work = screen->work([&] { return awaited.make(gate); });
            awaitAndTell(std::move(work), &trace.waiterFreed, &waiterResumed).detach();
            // Lets the work that takes a turn first get past that turn and reach the gate before
            // the screen is deleted.
            detail::runPendingResumes();
            EXPECT_FALSE(trace.frameFreed) << "the frame waits as long as the work does";
            if (deleteFirst)
                screen.reset();
            gate->setValue();
            // Opening the gate merely queues the resumptions; they run here, through the work, the
            // screen's coroutine and the waiter.
            detail::runPendingResumes();
            EXPECT_TRUE(trace.frameFreed);
            EXPECT_EQ(trace.resumed, !deleteFirst && !awaited.fails);
            EXPECT_TRUE(trace.waiterFreed);
            EXPECT_EQ(waiterResumed, !deleteFirst) << "a coroutine awaiting a freed one is freed in turn";
        }
    }
}

TEST(BoundTask, EndsQuietlyAfterATurnOrATimerOnceItsObjectIsGone) {
    for (const bool deleteFirst : {false, true}) {
        SCOPED_TRACE(deleteFirst ? "screen deleted" : "screen kept");
        // Stands in for real time: the 5s delay in waitTurns falls due when this clock is
        // advanced.
        test::TestClock clock;
        Trace trace;
        auto screen = std::make_unique<Screen>(trace);
        screen->waitTurns().detach();
        // Takes the coroutine past NextTurn, so that a deletion finds it waiting for the timer.
        detail::runPendingResumes();
        EXPECT_FALSE(trace.frameFreed);
        if (deleteFirst)
            screen.reset();
        clock.advance(5s);
        EXPECT_TRUE(trace.frameFreed);
        EXPECT_EQ(trace.resumed, !deleteFirst);
    }
}

TEST(BoundTask, ValuesAndFailuresReachTheCallerWhileTheObjectLives) {
    Trace trace;
    Screen screen(trace);
    auto gate = std::make_shared<TaskSource<void>>();
    Task<int> work = screen.work([&] { return gateOf(gate); });
    gate->setValue();
    // A fresh screen whose coroutine was resumed once returns a count of 1.
    EXPECT_EQ(test::awaitResult(std::move(work)), 1);

    TaskSource<void> refused;
    Task<QString> failing = screen.fail(refused);
    refused.setValue();
    EXPECT_THROW(test::awaitResult(std::move(failing)), std::runtime_error);
}

TEST(BoundTask, WorkItAwaitsRunsOnAfterTheObjectIsGone) {
    Trace trace;
    auto screen = std::make_unique<Screen>(trace);
    TaskSource<void> answer;
    int writes = 0;
    screen->save(answer, &writes).detach();
    // The screen goes before the answer comes, so the write still lies ahead: writes must go from
    // 0 to 1 without it.
    screen.reset();
    answer.setValue();
    detail::runPendingResumes();
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(trace.frameFreed);
    EXPECT_FALSE(trace.resumed);
}

TEST(BoundTask, ACoroutineWaitingForWorkThatNeverEndsIsFreedAtTheEndOfTheRun) {
    for (const bool deleteFirst : {false, true}) {
        SCOPED_TRACE(deleteFirst ? "screen deleted" : "screen kept");
        Trace trace;
        auto screen = std::make_unique<Screen>(trace);
        auto gate = std::make_shared<TaskSource<void>>();
        bool waiterResumed = false;
        Task<int> work = screen->work([&] { return gateOf(gate); });
        awaitAndTell(std::move(work), &trace.waiterFreed, &waiterResumed).detach();
        if (deleteFirst)
            screen.reset();
        // Destroys the coroutines that are still waiting, with or without a living screen, though
        // the gate was never opened.
        detail::discardPendingResumes();
        EXPECT_TRUE(trace.frameFreed);
        EXPECT_TRUE(trace.waiterFreed);
        EXPECT_FALSE(trace.resumed);
        // Opening the gate now must find no frame to resume, so waiterResumed stays false even
        // where the screen was kept.
        gate->setValue();
        detail::runPendingResumes();
        EXPECT_FALSE(waiterResumed);
    }
}

} // namespace
} // namespace vemlok
