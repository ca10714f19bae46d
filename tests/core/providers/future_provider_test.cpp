/*
 * Checks how a FutureProvider turns an asynchronous computation into loading, data and error
 * values, carrying the previous data through a reload. The fixture keeps one TaskSource per
 * computation, so a test can give results late, out of order or as errors. The last tests use
 * coroutine providers instead, where a test clock moves the delays. Results and recomputations
 * show only after the pending resumes have run.
 */
#include "await.h"
#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "core/providers/provider_container.h"
#include "core/providers/provider_errors.h"
#include "core/providers/state_provider.h"
#include "test_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

using namespace std::chrono_literals;

namespace vemlok {

// GoogleTest finds this by argument-dependent lookup, so it stands outside the unnamed namespace.
// A kept value is printed after the state, as in loading(1) for a reload after 1.
void PrintTo(const AsyncValue<int>& value, std::ostream* out) {
    *out << (value.isLoading() ? "loading" : value.hasError() ? "error" : "data");
    if (value.hasValue())
        *out << "(" << value.value() << ")";
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Each computation waits for a result that the test gives.
struct ScriptedFutureProvider : ::testing::Test {
    // One entry per run of the create function, in order: 0 is the first computation and each
    // reload adds the next.
    std::vector<TaskSource<int>> computations;
    const FutureProvider<int> numbers{"numbers", [this](Ref&) {
                                          computations.emplace_back();
                                          return computations.back().task();
                                      }};
    ProviderContainer container;
    std::vector<AsyncValue<int>> seen;

    // Firing immediately puts the first loading value into seen. The caller must hold the returned
    // subscription, as its destruction ends the listening.
    ProviderSubscription record() {
        return container.listen(
            numbers, [this](const AsyncValue<int>& value) { seen.push_back(value); },
            ListenOptions{.fireImmediately = true});
    }
    // The computation must have started, since at throws for an index not there yet.
    void finish(std::size_t computation, int value) {
        computations.at(computation).setValue(value);
        detail::runPendingResumes();
    }
    // The listener makes the invalidated provider recompute in the next turn, so the new entry in
    // computations exists only after the resumes have run.
    void reload() {
        container.invalidate(numbers);
        detail::runPendingResumes();
    }
};

TEST_F(ScriptedFutureProvider, ReloadIsLoadingWithThePreviousData) {
    const auto subscription = record();
    finish(0, 1);
    reload();
    finish(1, 2);
    EXPECT_THAT(seen, ElementsAre(AsyncValue<int>::loading(), AsyncValue<int>::data(1),
                                  AsyncValue<int>::loading(1), AsyncValue<int>::data(2)));
}

TEST_F(ScriptedFutureProvider, ErrorKeepsThePreviousDataAndIsRaisedByTheFuture) {
    const auto subscription = record();
    finish(0, 1);
    reload();
    computations.at(1).setError(std::runtime_error("offline"));
    detail::runPendingResumes();

    // The state is an error that still holds 1 from before, so value() returns 1 here, while the
    // future raises the error.
    const auto value = container.read(numbers);
    EXPECT_TRUE(value.hasError());
    EXPECT_FALSE(value.isLoading());
    EXPECT_EQ(value.value(), 1);
    EXPECT_THAT([&] { test::awaitResult(container.read(numbers.future())); },
                ThrowsMessage<std::runtime_error>(HasSubstr("offline")));
}

TEST_F(ScriptedFutureProvider, LateResultOfASupersededComputationIsIgnored) {
    const auto subscription = record();
    reload();
    // The newer computation finishes first. The 1 that arrives afterwards from computation 0 must
    // not replace the 2.
    finish(1, 2);
    finish(0, 1);
    EXPECT_THAT(seen, ElementsAre(AsyncValue<int>::loading(), AsyncValue<int>::data(2)));
}

TEST_F(ScriptedFutureProvider, FutureFollowsTheComputationThatReplacesTheAwaitedOne) {
    const auto subscription = record();
    // Taken while computation 0 runs. Its result 1 comes after the reload and must not complete
    // this future, which waits for the 5 of computation 1.
    auto result = container.read(numbers.future());
    reload();
    finish(0, 1);
    finish(1, 5);
    EXPECT_EQ(test::awaitResult(std::move(result)), 5);
}

TEST_F(ScriptedFutureProvider, AwaitedFutureKeepsAnAutoDisposeStateUntilItIsDone) {
    const auto transient = numbers.autoDispose();
    // Nobody listens to transient, so the awaited future alone carries its state through the turn
    // below.
    auto result = container.read(transient.future());
    detail::runPendingResumes();
    finish(0, 3);
    EXPECT_EQ(test::awaitResult(std::move(result)), 3);
}

// Definitions as in the application: globals with coroutine create functions.
const StateProvider<int> baseInput("baseInput", 1);
const StateProvider<int> factor("factor", 2);
// These coroutine lambdas capture nothing. Captures would live in the lambda object and not in the
// coroutine frame, and could be gone after an await.
const FutureProvider<int> base("base", [](Ref& ref) -> Task<int> {
    const int input = ref.watch(baseInput);
    co_await delay(10ms);
    co_return input;
});
const FutureProvider<int> scaled("scaled", [](Ref& ref) -> Task<int> {
    const int value = co_await ref.watch(base.future());
    co_return value* ref.watch(factor); // watched after an await
});

TEST(FutureProvider, AwaitsAnotherFutureAndWatchesAfterTheAwait) {
    test::TestClock clock;
    ProviderContainer container;
    std::vector<AsyncValue<int>> seen;
    const auto subscription = container.listen(
        scaled, [&](const AsyncValue<int>& value) { seen.push_back(value); },
        ListenOptions{.fireImmediately = true});
    clock.advance(10ms);
    EXPECT_EQ(container.read(scaled), AsyncValue<int>::data(2));

    // Only scaled has to run again: base still holds 1, so a single turn gives 1 * 3 = 3.
    container.read(factor.notifier())->setState(3);
    clock.advance(0ms);
    EXPECT_EQ(container.read(scaled), AsyncValue<int>::data(3)) << "base was ready: no loading in between";

    // Now base waits its 10 ms again, and scaled shows loading with the old 3 until 5 * 3 = 15 is
    // ready.
    container.read(baseInput.notifier())->setState(5);
    clock.advance(0ms);
    EXPECT_EQ(container.read(scaled), AsyncValue<int>::loading(3));
    clock.advance(10ms);
    EXPECT_THAT(seen,
                ElementsAre(AsyncValue<int>::loading(), AsyncValue<int>::data(2), AsyncValue<int>::data(3),
                            AsyncValue<int>::loading(3), AsyncValue<int>::data(15)));
}

// The two providers name each other, so one needs a declaration first. The lambdas use them only
// when run, after both are constructed.
extern const Provider<bool> cyclicProbe;
const FutureProvider<int> cyclicFuture("cyclicFuture", [](Ref& ref) -> Task<int> {
    co_await delay(1ms);
    co_return ref.watch(cyclicProbe) ? 1 : 0;
});
const Provider<bool> cyclicProbe("cyclicProbe", [](Ref& ref) { return ref.watch(cyclicFuture).isLoading(); });

TEST(FutureProvider, WatchAfterAnAwaitThatClosesACycleFailsTheComputation) {
    test::TestClock clock;
    ProviderContainer container;
    // This read only starts the computation, which stops at the delay. The cycle closes at 1 ms,
    // and the error is then kept in the state and thrown by value().
    container.read(cyclicFuture);
    clock.advance(1ms);
    EXPECT_THAT([&] { container.read(cyclicFuture).value(); },
                ThrowsMessage<ProviderCycleError>(
                    HasSubstr("Provider dependency cycle: cyclicFuture -> cyclicProbe -> cyclicFuture")));
}

} // namespace
} // namespace vemlok
