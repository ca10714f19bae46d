/*
 * Checks when the state of an auto-dispose provider is dropped and what keeps it alive. Closing
 * the last subscription does not dispose at once: the work is deferred, so the tests call
 * runPendingResumes, or advance the test clock, before they look at the result. The fixture's
 * provider logs its creations and disposals with a running number, which tells a kept state from a
 * fresh one.
 */
#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "core/providers/provider_container.h"
#include "test_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

// A provider that counts its states and records their disposal.
struct AutoDisposeProvider : ::testing::Test {
    int created = 0;
    QStringList events;
    const Provider<int> source =
        Provider<int>("source", [this](Ref& ref) {
            const int id = ++created;
            events << QStringLiteral("create %1").arg(id);
            // The id is captured by value, so the event names the state that goes away even if
            // created has counted further by then.
            ref.onDispose([this, id] { events << QStringLiteral("dispose %1").arg(id); });
            return id;
        }).autoDispose();
    // Declared after events and created, so it is destroyed before them: a state still alive at
    // the end of a test can write its dispose event to a list that exists.
    ProviderContainer container;
};

TEST_F(AutoDisposeProvider, DisposesWhenTheLastListenerGoesAndStartsFreshAfterwards) {
    auto first = container.listen(source, [](int) {});
    auto second = container.listen(source, [](int) {});
    first.close();
    detail::runPendingResumes();
    EXPECT_EQ(events, QStringList({"create 1"}));

    second.close();
    detail::runPendingResumes();
    EXPECT_EQ(events, QStringList({"create 1", "dispose 1"}));

    EXPECT_EQ(container.read(source), 2) << "a new state, not the old one";
}

TEST_F(AutoDisposeProvider, DependencyGoesWithItsLastWatcher) {
    const auto dependant =
        Provider<int>("dependant", [this](Ref& ref) { return ref.watch(source) * 10; }).autoDispose();
    {
        // Listening to dependant also creates source through the watch, and 1 * 10 gives 10. The
        // end of the block closes the only subscription, after which both states can go in one
        // turn.
        const auto subscription = container.listen(dependant, [](int) {});
        EXPECT_EQ(container.read(dependant), 10);
    }
    detail::runPendingResumes();
    EXPECT_EQ(events, QStringList({"create 1", "dispose 1"}));
}

TEST_F(AutoDisposeProvider, ReadWithoutListenersDisposesOnTheNextLoopTurn) {
    EXPECT_EQ(container.read(source), 1);
    EXPECT_EQ(container.read(source), 1) << "still alive within this turn";
    detail::runPendingResumes();
    EXPECT_EQ(events, QStringList({"create 1", "dispose 1"}));
}

TEST_F(AutoDisposeProvider, ListeningAgainWithinTheTurnKeepsTheState) {
    auto first = container.listen(source, [](int) {});
    first.close();
    // The close and this listen fall in the same turn, so the state has a listener again when the
    // deferred disposal would be decided.
    const auto second = container.listen(source, [](int) {});
    detail::runPendingResumes();
    EXPECT_EQ(events, QStringList({"create 1"}));
}

TEST(AutoDispose, KeepAliveLinkHoldsTheStateUntilClosed) {
    std::optional<KeepAliveLink> link;
    int disposals = 0;
    const auto cached = Provider<int>("cached", [&](Ref& ref) {
                            // Storing the link outside lets it outlive the create function, so the
                            // test decides when the state may go.
                            link.emplace(ref.keepAlive());
                            ref.onDispose([&] { ++disposals; });
                            return 1;
                        }).autoDispose();
    ProviderContainer container;
    container.listen(cached, [](int) {}).close();
    detail::runPendingResumes();
    EXPECT_EQ(disposals, 0);

    link->close();
    detail::runPendingResumes();
    EXPECT_EQ(disposals, 1);
}

TEST(AutoDispose, ProviderWithoutAutoDisposeOutlivesItsListeners) {
    int disposals = 0;
    const Provider<int> lasting("lasting", [&](Ref& ref) {
        ref.onDispose([&] { ++disposals; });
        return 1;
    });
    ProviderContainer container;
    container.listen(lasting, [](int) {}).close();
    detail::runPendingResumes();
    EXPECT_EQ(disposals, 0);
}

TEST(AutoDispose, PeriodicSelfInvalidationRunsWhileListenedToAndStopsWithTheState) {
    test::TestClock clock;
    int loads = 0;
    const auto refreshing =
        FutureProvider<int>("refreshing", [&loads](Ref& ref) {
            // The timer belongs to this computation and ends with it.
            auto timer = Clock::current().periodic(5s, [&ref] { ref.invalidateSelf(); });
            // The shared_ptr keeps the callback copyable, and the reset gives up this
            // computation's hold on its timer.
            ref.onDispose(
                [timer = std::shared_ptr<ClockTimer>(std::move(timer))]() mutable { timer.reset(); });
            return makeReadyTask(++loads);
        }).autoDispose();
    ProviderContainer container;
    std::vector<int> shown;
    auto subscription = container.listen(
        refreshing, [&](const AsyncValue<int>& value) { shown.push_back(value.value()); },
        ListenOptions{.fireImmediately = true});

    clock.advance(4s);
    EXPECT_EQ(loads, 1);
    clock.advance(1s);
    EXPECT_EQ(loads, 2);
    // The timer was renewed at 5 s, so ten more seconds reach 10 s and 15 s and loads goes from 2
    // to 4.
    clock.advance(10s);
    EXPECT_EQ(loads, 4);
    EXPECT_EQ(shown, std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(clock.pendingTimers(), 1u) << "each recomputation cancels the timer of the one before";

    subscription.close();
    // Advancing by nothing runs the deferred disposal without reaching the time of a timer.
    clock.advance(0ms);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(20s);
    EXPECT_EQ(loads, 4);
}

} // namespace
} // namespace vemlok
