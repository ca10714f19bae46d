/*
 * Sends desktop notifications over a private message bus to a fake server that records what it
 * shows and can be told to refuse. The tests check when the service counts itself available:
 * init() decides it, and a failed toast ends it.
 */
#include "../core/platform/private_notification_bus.h"
#include "await.h"
#include "desktop/desktop_notification_service.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::awaitResult;

class DesktopNotificationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a bus daemon on the machine the tests are skipped, not failed.
        if (!bus.isUp())
            GTEST_SKIP() << "no dbus-daemon to run a private bus";
    }

    test::PrivateBus bus;
    test::FakeNotificationServer server;
    DesktopNotificationService service{test::PrivateBus::clientName};
};

TEST_F(DesktopNotificationServiceTest, WithoutANotifierNothingShowsAndNothingFails) {
    awaitResult(service.init());
    EXPECT_FALSE(service.isAvailable());
    // The server arrives after init(), which has already found no notifier, so the toast is
    // dropped.
    ASSERT_TRUE(bus.serve(&server));
    awaitResult(service.showLocal("Titel", "Text"));
    EXPECT_TRUE(server.shown.isEmpty());

    DesktopNotificationService withoutBus(QStringLiteral("no-such-connection"));
    awaitResult(withoutBus.init());
    EXPECT_FALSE(withoutBus.isAvailable());
}

TEST_F(DesktopNotificationServiceTest, TheFirstFailingToastSwitchesToastsOffForTheRun) {
    ASSERT_TRUE(bus.serve(&server));
    awaitResult(service.init());
    ASSERT_TRUE(service.isAvailable());
    awaitResult(service.showLocal("Titel", "Text"));
    ASSERT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown[0].appName, QStringLiteral("Vemlok"));

    server.refuse = true;
    awaitResult(service.showLocal("Titel", "Text"));
    EXPECT_FALSE(service.isAvailable());
    // The server would accept again, yet the count stays at 1 because the refusal has switched the
    // service off.
    server.refuse = false;
    awaitResult(service.showLocal("Titel", "Text"));
    EXPECT_EQ(server.shown.size(), 1);
}

} // namespace
} // namespace vemlok
