#include "await.h"
#include "core/platform/desktop_toast_notifier.h"
#include "private_notification_bus.h"
#include "qt_printers.h"
#include "wait_until.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::FakeNotificationServer;
using test::PrivateBus;

class DesktopToastNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.isUp())
            GTEST_SKIP() << "no dbus-daemon to run a private bus";
    }

    PrivateBus bus;
    FakeNotificationServer server;
    DesktopToastNotifier notifier{QStringLiteral("Vemlok"), PrivateBus::clientName};
};

TEST_F(DesktopToastNotifierTest, ABusWithoutAServerFailsTheSetUp) {
    EXPECT_THROW(test::awaitResult(notifier.setUp()), ToastError);
    DesktopToastNotifier unconnected(QStringLiteral("Vemlok"), QStringLiteral("no-such-connection"));
    EXPECT_THROW(test::awaitResult(unconnected.setUp()), ToastError);
}

TEST_F(DesktopToastNotifierTest, TextsShowAsPlainTextWhateverTheServerReads) {
    const QString title = QStringLiteral("<b>Ny åtgärd</b>");
    const QString body = QStringLiteral("OVK & <a href=\"x\">länk</a>");
    for (const bool markup : {true, false}) {
        SCOPED_TRACE(markup ? "server reads markup" : "server reads plain text");
        server.capabilities = markup ? QStringList{"body", "body-markup"} : QStringList{"body"};
        server.shown.clear();
        ASSERT_TRUE(bus.serve(&server));
        DesktopToastNotifier fresh(QStringLiteral("Vemlok"), PrivateBus::clientName);
        test::awaitResult(fresh.setUp());
        test::awaitResult(fresh.show(title, body));

        ASSERT_EQ(server.shown.size(), 1);
        EXPECT_EQ(server.shown[0].appName, QStringLiteral("Vemlok"));
        EXPECT_EQ(server.shown[0].summary, title);
        EXPECT_EQ(server.shown[0].body, markup ? body.toHtmlEscaped() : body);
        // A click on the toast itself, no buttons.
        EXPECT_EQ(server.shown[0].actions, (QStringList{"default", ""}));
    }
}

TEST_F(DesktopToastNotifierTest, ARefusedToastFailsAndAClickedOneIsClosed) {
    ASSERT_TRUE(bus.serve(&server));
    test::awaitResult(notifier.setUp());
    test::awaitResult(notifier.show("a", "b"));

    bus.emitSignal(QStringLiteral("ActionInvoked"), {uint(1), QStringLiteral("default")});
    // Toasts of other programs are not ours to close.
    bus.emitSignal(QStringLiteral("ActionInvoked"), {uint(99), QStringLiteral("default")});
    EXPECT_TRUE(test::waitUntil([&] { return !server.closed.isEmpty(); }));
    test::giveTimeToAppear(); // nothing marks a toast that is never closed
    EXPECT_EQ(server.closed, QList<uint>{1});

    server.refuse = true;
    EXPECT_THROW(test::awaitResult(notifier.show("a", "b")), ToastError);
}

} // namespace
} // namespace vemlok
