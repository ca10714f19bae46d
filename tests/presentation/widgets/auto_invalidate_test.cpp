/*
 * Checks that a provider is invalidated at a steady interval while the application is active. The
 * fixture's refresher invalidates a counting provider every five seconds of a test clock, and
 * reading the provider afterwards reveals whether it had to be computed again. Tests advance the
 * clock to just before and exactly onto a tick.
 */
#include "core/providers/provider.h"
#include "core/providers/provider_container.h"
#include "presentation/widgets/auto_invalidate.h"
#include "test_clock.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

// Shared by all tests through the file-level provider, so the fixture resets it before its first
// read.
int computations = 0;
const Provider<int> countedProvider("countedProvider", [](Ref&) { return ++computations; });

struct AutoInvalidateFixture : ::testing::Test {
    // The clock and container come before the refresher, so they exist when it is built and
    // outlive it.
    test::TestClock clock;
    ProviderContainer container;
    std::unique_ptr<AutoInvalidate> refresher = std::make_unique<AutoInvalidate>(
        container, 5s, std::vector<RefreshTarget>{countedProvider}, new QWidget);

    AutoInvalidateFixture() {
        computations = 0;
        // This read is computation number one, hence a count of 1 means no refresh.
        container.read(countedProvider);
    }

    // How often the provider was computed, once it has caught up with its invalidations.
    int computed() {
        container.read(countedProvider);
        return computations;
    }

    // Emits the signal directly; the platform's real application state does not change.
    static void becomes(Qt::ApplicationState state) { emit qGuiApp->applicationStateChanged(state); }
};

TEST_F(AutoInvalidateFixture, RefreshesEveryIntervalWhileInTheForeground) {
    clock.advance(4999ms);
    EXPECT_EQ(computed(), 1);
    clock.advance(1ms);
    EXPECT_EQ(computed(), 2);
    clock.advance(5s);
    EXPECT_EQ(computed(), 3);
}

TEST_F(AutoInvalidateFixture, StopsInTheBackgroundAndRestartsOneIntervalAfterResuming) {
    becomes(Qt::ApplicationInactive);
    clock.advance(20s);
    EXPECT_EQ(computed(), 1);
    becomes(Qt::ApplicationHidden);
    clock.advance(20s);
    EXPECT_EQ(computed(), 1);

    // Resuming at 42 s separates a restarted interval from the old schedule, which would tick at
    // 45 s, within the 4999 ms checked below.
    clock.advance(2s);
    becomes(Qt::ApplicationActive);
    EXPECT_EQ(computed(), 1);
    clock.advance(4999ms);
    EXPECT_EQ(computed(), 1);
    clock.advance(1ms);
    EXPECT_EQ(computed(), 2);
    becomes(Qt::ApplicationSuspended);
    clock.advance(10s);
    EXPECT_EQ(computed(), 2);
}

TEST_F(AutoInvalidateFixture, NewProviderListRestartsTheInterval) {
    clock.advance(4s);
    // Eight seconds pass in total without a refresh, because the count starts again here at 4 s.
    refresher->setProviders({countedProvider});
    clock.advance(4s);
    EXPECT_EQ(computed(), 1);
    clock.advance(1s);
    EXPECT_EQ(computed(), 2);
}

TEST_F(AutoInvalidateFixture, RemovedBetweenTicksRefreshesNothing) {
    clock.advance(3s);
    refresher.reset();
    clock.advance(10s);
    EXPECT_EQ(computed(), 1);
}

} // namespace
} // namespace vemlok
