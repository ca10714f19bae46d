/*
 * Checks how a ProviderContainer keeps provider states, follows what they watch and recomputes
 * them. A computed provider that is out of date recomputes when it is read or, if somebody
 * listens, when runPendingResumes runs the next turn. The tests count the runs of the create
 * functions and record what listeners hear, so they show how often work is done and not just the
 * final value. Overrides, families, cycles, disposal and failures are covered in the same way.
 */
#include "core/async/task.h"
#include "core/providers/provider.h"
#include "core/providers/provider_container.h"
#include "core/providers/provider_errors.h"
#include "core/providers/state_notifier_provider.h"
#include "core/providers/state_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemlok {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(ProviderContainer, WatcherRecomputesOnAChangeButNotOnAnEqualValue) {
    const StateProvider<int> number("number", 1);
    const Provider<bool> isEven("isEven", [&](Ref& ref) { return ref.watch(number) % 2 == 0; });
    // Counts the runs of label alone, which shows whether a change of number got past isEven.
    int labelBuilds = 0;
    const Provider<QString> label("label", [&](Ref& ref) {
        ++labelBuilds;
        return ref.watch(isEven) ? QStringLiteral("jämn") : QStringLiteral("udda");
    });

    struct Case {
        int next;
        int labelBuilds;
        QString label;
    };
    // The builds are running totals. They start from 1, because listening builds label once, with
    // 1 giving udda. Setting 3 leaves isEven false and the total at 1; setting 4 makes it 2.
    const Case cases[] = {
        {3, 1, "udda"}, // isEven recomputes to the same value: label stays
        {4, 2, "jämn"},
        {4, 2, "jämn"}, // an equal state is no change at all
        {5, 3, "udda"},
    };
    ProviderContainer container;
    QStringList heard;
    const auto subscription = container.listen(label, [&](const QString& value) { heard << value; });
    for (const auto& c : cases) {
        container.read(number.notifier())->setState(c.next);
        detail::runPendingResumes();
        EXPECT_EQ(labelBuilds, c.labelBuilds) << "after setting " << c.next;
        EXPECT_EQ(container.read(label), c.label);
    }
    // The value present when listening began is not heard. Of the four assignments only the first
    // 4 and the 5 change the label.
    EXPECT_EQ(heard, QStringList({"jämn", "udda"}));
}

TEST(ProviderContainer, IdentityStateNotifiesEveryAssignment) {
    const auto session = std::make_shared<const QString>("session");
    struct Case {
        const char* name;
        bool byIdentity;
        int notifications;
    };
    // The same pointer is set twice. By value, only the step from null to session counts as a
    // change; by identity, the second assignment is heard as well.
    const Case cases[] = {{"by value", false, 1}, {"by identity", true, 2}};
    for (const auto& c : cases) {
        const StateProvider<std::shared_ptr<const QString>> plain("sessionProvider", nullptr);
        const auto provider = c.byIdentity ? plain.byIdentity() : plain;
        ProviderContainer container;
        int notifications = 0;
        const auto subscription =
            container.listen(provider, [&](const std::shared_ptr<const QString>&) { ++notifications; });
        container.read(provider.notifier())->setState(session);
        container.read(provider.notifier())->setState(session);
        // No turn is run before this check: a StateProvider tells its listeners within setState.
        EXPECT_EQ(notifications, c.notifications) << c.name;
    }
}

// A notifier with the least possible behaviour. Changes go through setState, which is how the
// provider and its watchers learn of them.
class Counter final : public StateNotifier<int> {
public:
    explicit Counter(int start)
        : StateNotifier(start) {}
    void increment() { setState(state() + 1); }
};

TEST(ProviderContainer, StateNotifierProviderGivesStateAndNotifierAndResetsOnInvalidate) {
    const StateNotifierProvider<Counter> counter("counter",
                                                 [](Ref&) { return std::make_shared<Counter>(10); });
    int doubledBuilds = 0;
    const Provider<int> doubled("doubled", [&](Ref& ref) {
        ++doubledBuilds;
        return 2 * ref.watch(counter);
    });
    int holderBuilds = 0;
    const Provider<std::shared_ptr<Counter>> holder("holder", [&](Ref& ref) {
        ++holderBuilds;
        return ref.watch(counter.notifier());
    });
    ProviderContainer container;
    EXPECT_EQ(container.read(doubled), 20);
    container.read(holder);

    // The shared pointer keeps this notifier alive after the invalidation below, so it can still
    // be compared and incremented.
    const auto notifier = container.read(counter.notifier());
    notifier->increment();
    EXPECT_EQ(container.read(counter), 11);
    EXPECT_EQ(container.read(doubled), 22);
    EXPECT_EQ(container.read(counter.notifier()), notifier) << "the notifier lives as long as its state";

    container.invalidate(counter);
    EXPECT_EQ(container.read(doubled), 20);
    EXPECT_NE(container.read(counter.notifier()), notifier);
    notifier->increment(); // the replaced notifier is no longer heard
    EXPECT_EQ(container.read(counter), 10);
    // One build for each read that found counter changed: 20 at first, 22 after the increment and
    // 20 after the invalidation.
    EXPECT_EQ(doubledBuilds, 3);
    container.read(holder);
    EXPECT_EQ(holderBuilds, 2) << "a watcher of the notifier recomputes only when the notifier is replaced";
}

// Each build of stamp returns its own number, so a value tells which build made it. The container
// comes last and is destroyed first, while the providers and the counter its states refer to still
// exist.
struct ProviderInvalidation : ::testing::Test {
    int builds = 0;
    const Provider<int> stamp{"stamp", [this](Ref&) { return ++builds; }};
    const Provider<int> stampPlusOne{"stampPlusOne", [this](Ref& ref) { return ref.watch(stamp) + 1; }};
    ProviderContainer container;
};

TEST_F(ProviderInvalidation, WithoutListenersRecomputesOnlyWhenRead) {
    container.read(stamp);
    // Invalidating twice only marks the state. Without a listener the turn does nothing, the first
    // read rebuilds once and the second read uses that result.
    container.invalidate(stamp);
    container.invalidate(stamp);
    detail::runPendingResumes();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(container.read(stamp), 2);
    EXPECT_EQ(container.read(stamp), 2);
}

TEST_F(ProviderInvalidation, WithAListenerRecomputesOnceOnTheNextLoopTurn) {
    std::vector<int> heard;
    // The listener with two parameters also gets the value being replaced, as an optional. Both
    // numbers go into one list, so a single change from 1 to 2 reads as 1, 2.
    const auto subscription = container.listen(stamp, [&](const std::optional<int>& previous, int next) {
        heard.push_back(previous.value_or(0));
        heard.push_back(next);
    });
    // The five invalidations fall within one turn and together cause one rebuild, so builds goes
    // from 1 to 2.
    for (int i = 0; i < 5; ++i)
        container.invalidate(stamp);
    EXPECT_EQ(builds, 1) << "nothing recomputes inside invalidate";
    detail::runPendingResumes();
    EXPECT_EQ(builds, 2);
    EXPECT_THAT(heard, ElementsAre(1, 2));
}

TEST_F(ProviderInvalidation, ReadOfADependantRightAfterAnInvalidationSeesTheNewValue) {
    EXPECT_EQ(container.read(stampPlusOne), 2);
    // Only stamp is invalidated, yet the read of stampPlusOne must notice it without waiting for a
    // turn: stamp becomes 2 and the sum 3.
    container.invalidate(stamp);
    EXPECT_EQ(container.read(stampPlusOne), 3);
    EXPECT_EQ(builds, 2);
}

TEST(ProviderContainer, OverrideReplacesAProviderInOneContainerOnly) {
    const Provider<QString> greeting("greeting", [](Ref&) { return QStringLiteral("hej"); });
    const Provider<QString> sentence("sentence",
                                     [&](Ref& ref) { return ref.watch(greeting) + QStringLiteral("!"); });

    // The override is on greeting while the test reads sentence. The watch inside sentence is
    // answered by the container that runs it, so the same provider objects give different texts in
    // the two containers.
    ProviderContainer overridden({greeting.overrideWithValue(QStringLiteral("tjena"))});
    ProviderContainer plain;

    EXPECT_EQ(overridden.read(sentence), QStringLiteral("tjena!"));
    EXPECT_EQ(plain.read(sentence), QStringLiteral("hej!"));
}

TEST(ProviderContainer, DependencyCycleRaisesAnErrorNamingTheProviders) {
    struct Case {
        QStringList names;
        const char* message;
    };
    const Case cases[] = {
        {{"a"}, "Provider dependency cycle: a -> a"},
        {{"a", "b"}, "Provider dependency cycle: a -> b -> a"},
        {{"a", "b", "c"}, "Provider dependency cycle: a -> b -> c -> a"},
    };
    for (const auto& c : cases) {
        // Each provider watches the next one; the last watches the first.
        std::vector<Provider<int>> ring;
        const auto size = c.names.size();
        // The lambdas keep the ring by reference and an index, not a reference to an element: the
        // next provider may not exist yet, and the vector can move its elements as it grows. For
        // three providers the last has (2 + 1) % 3 = 0 and watches the first; for one, (0 + 1) % 1
        // = 0 makes it watch itself.
        for (qsizetype i = 0; i < size; ++i)
            ring.emplace_back(c.names[i],
                              [&ring, i, size](Ref& ref) { return ref.watch(ring[(i + 1) % size]); });
        ProviderContainer container;
        EXPECT_THAT([&] { container.read(ring.front()); },
                    ThrowsMessage<ProviderCycleError>(HasSubstr(c.message)));
    }
}

TEST(ProviderContainer, ListenerMayReadTheProviderItHearsWhileItRecomputes) {
    const StateProvider<int> number("number", 1);
    const Provider<bool> isEven("isEven", [&](Ref& ref) { return ref.watch(number) % 2 == 0; });
    ProviderContainer container;
    QList<bool> readBack;
    // The listener runs in the middle of the recomputation started by a read. Its own read must
    // return the new value and neither start another round nor count as a cycle.
    const auto subscription =
        container.listen(isEven, [&](bool) { readBack.append(container.read(isEven)); });
    container.read(number.notifier())->setState(2);
    EXPECT_TRUE(container.read(isEven)); // recomputes here, telling the listener on the way
    // The change has already been told during the read above, so this turn must not tell it again.
    detail::runPendingResumes();
    EXPECT_EQ(readBack, QList<bool>({true}));
}

// The argument of a family. Two scopes with equal fields must name the same member, so equality
// compares both fields.
struct Scope {
    QString companyId;
    int year;
    bool operator==(const Scope&) const = default;
};

// Covers the same fields as the comparison, since equal scopes must have equal hashes. It stands
// in the namespace of Scope so that argument-dependent lookup finds it.
size_t qHash(const Scope& scope, size_t seed = 0) {
    return qHashMulti(seed, scope.companyId, scope.year);
}

TEST(ProviderContainer, FamilyKeepsOneStatePerArgument) {
    int builds = 0;
    const auto report = Provider<QString>::family<Scope>("report", [&](Ref&, Scope scope) {
        ++builds;
        return QStringLiteral("%1/%2").arg(scope.companyId).arg(scope.year);
    });
    ProviderContainer container;

    EXPECT_EQ(container.read(report({"c1", 2024})), QStringLiteral("c1/2024"));
    EXPECT_EQ(container.read(report({"c1", 2024})), QStringLiteral("c1/2024"));
    EXPECT_EQ(container.read(report({"c1", 2025})), QStringLiteral("c1/2025"));
    EXPECT_EQ(container.read(report({"c2", 2024})), QStringLiteral("c2/2024"));
    // Four reads, but the first two share an argument and therefore one state.
    EXPECT_EQ(builds, 3);

    container.invalidate(report({"c1", 2024}));
    container.read(report({"c1", 2024}));
    container.read(report({"c1", 2025}));
    EXPECT_EQ(builds, 4) << "only the invalidated member recomputes";

    // All members become out of date, but only those read again are rebuilt: two reads take builds
    // from 4 to 6, and c2/2024 is left alone.
    container.invalidate(report);
    container.read(report({"c1", 2024}));
    container.read(report({"c1", 2025}));
    EXPECT_EQ(builds, 6) << "invalidating the family reaches every member";
}

TEST(ProviderContainer, DisposingTheContainerRunsOnDisposeDependantsFirst) {
    QStringList disposed;
    const Provider<int> base("base", [&](Ref& ref) {
        ref.onDispose([&] { disposed << "base"; });
        return 1;
    });
    // derived must go before base, so that its callback runs while the state it was computed from
    // is still there.
    const Provider<int> derived("derived", [&](Ref& ref) {
        ref.onDispose([&] { disposed << "derived"; });
        return ref.watch(base) + 1;
    });
    {
        // The inner block destroys the container before the check. The callbacks write to
        // disposed, which therefore has to be declared outside it.
        ProviderContainer container;
        container.read(derived);
    }
    EXPECT_EQ(disposed, QStringList({"derived", "base"}));
}

TEST(ProviderContainer, FailureOfCreateIsRaisedToReadersUntilItRecomputes) {
    bool fail = true;
    const Provider<int> flaky("flaky", [&](Ref&) {
        if (fail)
            throw std::runtime_error("no store");
        return 7;
    });
    const Provider<int> dependant("dependant", [&](Ref& ref) { return ref.watch(flaky) * 2; });
    ProviderContainer container;
    // The exception from flaky passes through the watch, so the read of dependant fails too.
    EXPECT_THROW(container.read(dependant), std::runtime_error);

    fail = false;
    // The container cannot see that fail has changed, so the provider must be invalidated. The
    // failed watch still counts as a dependency: dependant recomputes as well and gives 7 * 2 =
    // 14.
    container.invalidate(flaky);
    EXPECT_EQ(container.read(dependant), 14);
}

} // namespace
} // namespace vemlok
