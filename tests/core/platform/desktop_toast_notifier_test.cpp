#include "await.h"
#include "core/platform/desktop_toast_notifier.h"
#include "qt_printers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

struct Shown {
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
};

// A notification server of our own on a private bus: it records what it is asked to show and can be
// told to refuse or to leave out markup.
class FakeNotificationServer final : public QDBusVirtualObject {
public:
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    bool refuse = false;
    QList<Shown> shown;
    QList<uint> closed;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QVariantList arguments = message.arguments();
        if (message.member() == QLatin1String("GetCapabilities"))
            return connection.send(message.createReply(capabilities));
        if (message.member() == QLatin1String("CloseNotification")) {
            closed.append(arguments.value(0).toUInt());
            return connection.send(message.createReply());
        }
        if (message.member() != QLatin1String("Notify"))
            return false;
        if (refuse)
            return connection.send(
                message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("refused")));
        shown.append({arguments.value(0).toString(), arguments.value(3).toString(),
                      arguments.value(4).toString(), arguments.value(5).toStringList()});
        return connection.send(message.createReply(uint(shown.size())));
    }
};

// A dbus-daemon of this test alone, with the server on one connection and the notifier on another.
class PrivateBus final {
public:
    PrivateBus() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        m_daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForReadyRead(5000))
            return;
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_server = QDBusConnection::connectToBus(address, serverName);
        m_client = QDBusConnection::connectToBus(address, clientName);
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(clientName);
        QDBusConnection::disconnectFromBus(serverName);
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    bool isUp() const { return m_server.isConnected() && m_client.isConnected(); }
    bool serve(FakeNotificationServer* server) {
        m_server.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        return m_server.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), server) &&
               m_server.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    void emitSignal(const QString& name, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                       QStringLiteral("org.freedesktop.Notifications"), name);
        message.setArguments(arguments);
        m_server.send(message);
    }

    static inline const QString serverName = QStringLiteral("toast-test-server");
    static inline const QString clientName = QStringLiteral("toast-test-client");

private:
    QProcess m_daemon;
    QDBusConnection m_server{QString()};
    QDBusConnection m_client{QString()};
};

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.closed.isEmpty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(server.closed, QList<uint>{1});

    server.refuse = true;
    EXPECT_THROW(test::awaitResult(notifier.show("a", "b")), ToastError);
}

} // namespace
} // namespace vemlok
