#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

namespace vemlok::test {

struct ShownToast {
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
    QList<ShownToast> shown;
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

} // namespace vemlok::test
