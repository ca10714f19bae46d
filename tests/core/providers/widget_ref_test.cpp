/*
 * Checks how long subscriptions made through a WidgetRef last: they end with the owner object or
 * with the WidgetRef, whichever goes first. The fixture's auto-dispose provider follows a counter
 * and counts its disposals, so a subscription left behind shows as a missing disposal or an extra
 * call.
 */
#include "core/async/task.h"
#include "core/providers/provider.h"
#include "core/providers/state_provider.h"
#include "core/providers/widget_ref.h"

#include <QObject>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

struct WidgetRefSubscriptions : ::testing::Test {
    int disposals = 0;
    const StateProvider<int> count{"count", 0};
    const Provider<int> shown = Provider<int>("shown", [this](Ref& ref) {
                                    ref.onDispose([this] { ++disposals; });
                                    return ref.watch(count);
                                }).autoDispose();
    ProviderContainer container;
};

TEST_F(WidgetRefSubscriptions, ListenFiresImmediatelyOnlyWhenAsked) {
    struct Case {
        const char* name;
        bool fireImmediately;
        std::vector<int> heard;
    };
    const Case cases[] = {{"fire immediately", true, {0, 1}}, {"wait for a change", false, {1}}};
    for (const auto& c : cases) {
        QObject owner;
        WidgetRef ref(container, &owner);
        std::vector<int> heard;
        ref.listen(
            shown, [&](int value) { heard.push_back(value); },
            ListenOptions{.fireImmediately = c.fireImmediately});
        // Setting 1 is a change only if count holds 0, and the container is shared by the cases.
        // Each case must therefore start from 0 to hear 0, 1 or just 1.
        ref.read(count.notifier())->setState(1);
        detail::runPendingResumes();
        EXPECT_EQ(heard, c.heard) << c.name;
        ref.invalidate(count); // back to 0 for the next case
    }
}

TEST_F(WidgetRefSubscriptions, SubscriptionsEndWhenTheOwnerIsDestroyed) {
    auto owner = std::make_unique<QObject>();
    WidgetRef ref(container, owner.get());
    int heard = 0;
    ref.listen(shown, [&](int) { ++heard; });
    ref.listen(count, [&](int) { ++heard; });

    owner.reset();
    // The ref outlives its owner here. It can still read, but the subscriptions made through it
    // are gone.
    ref.read(count.notifier())->setState(1);
    detail::runPendingResumes();
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(disposals, 1) << "the screen was the last listener of the auto-dispose provider";
}

TEST_F(WidgetRefSubscriptions, SubscriptionsEndWhenTheWidgetRefIsDestroyedFirst) {
    QObject owner;
    int heard = 0;
    {
        WidgetRef ref(container, &owner);
        ref.listen(count, [&](int) { ++heard; });
    }
    // The listener would be called within setState, so no turn is needed before the check.
    container.read(count.notifier())->setState(1);
    EXPECT_EQ(heard, 0);
}

} // namespace
} // namespace vemlok
