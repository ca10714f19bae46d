/*
 * Shows toasts by calling the notification server over D-Bus and follows what becomes of them.
 * setUp asks for the server's capabilities and subscribes to its signals; it should finish before
 * show, which relies on the markup answer to decide on escaping. show records the id the server
 * gives, a click on such a toast asks the server to close it, and the closing signal then drops
 * the id.
 */
#include "core/platform/desktop_toast_notifier.h"

#include "core/async/task.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vemlok {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// The action a server invokes when the toast itself is clicked; it draws no button.
const QString defaultAction = QStringLiteral("default");

QDBusConnection busOf(const QString& connectionName) {
    return connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName);
}

QDBusMessage callOf(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

// The reply's first value once it arrives; the call's error as ToastError.
template <typename T>
Task<T> replyOf(const QDBusConnection& bus, const QDBusMessage& call) {
    TaskSource<T> source;
    // The watcher has no parent, so its handler disposes of it, with deleteLater because it is
    // still emitting its signal then.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [source](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<T> reply = *done;
        if (reply.isError())
            source.setError(
                ToastError(QStringLiteral("%1: %2").arg(reply.error().name(), reply.error().message())));
        else
            source.setValue(reply.value());
        done->deleteLater();
    });
    return source.task();
}

} // namespace

DesktopToastNotifier::DesktopToastNotifier(QString appName, QString busConnectionName)
    : m_appName(std::move(appName))
    , m_busConnectionName(std::move(busConnectionName)) {}

Task<void> DesktopToastNotifier::setUp() {
    // The notifier may be destroyed while the reply is awaited; the guard is then null and no
    // member may be touched after the co_await.
    const QPointer<DesktopToastNotifier> self(this);
    QDBusConnection bus = busOf(m_busConnectionName);
    if (!bus.isConnected())
        throw ToastError(QStringLiteral("No session bus"));
    auto asked = replyOf<QStringList>(bus, callOf(QStringLiteral("GetCapabilities")));
    const QStringList capabilities = co_await std::move(asked);
    if (!self)
        co_return;
    m_bodyMarkup = capabilities.contains(QStringLiteral("body-markup"));
    // The slots are matched by their text signature, which must fit the signal's D-Bus types: an
    // unsigned id and a string here, two unsigned numbers below.
    bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

Task<void> DesktopToastNotifier::show(QString title, QString body) {
    const QPointer<DesktopToastNotifier> self(this);
    const QDBusConnection bus = busOf(m_busConnectionName);
    // The C++ types set the D-Bus signature the server expects, hence uint(0) rather than 0. The
    // body is escaped only where markup is read: "a < b" goes out as "a &lt; b", which another
    // server would show literally.
    const QVariantList arguments{m_appName,
                                 uint(0), // a new toast, not a replacement
                                 QString(),
                                 title,
                                 m_bodyMarkup ? body.toHtmlEscaped() : body,
                                 QStringList{defaultAction, QString()},
                                 QVariantMap(),
                                 -1}; // the server's own display time
    auto shown = replyOf<uint>(bus, callOf(QStringLiteral("Notify"), arguments));
    const uint id = co_await std::move(shown);
    if (self)
        m_shown.insert(id);
}

void DesktopToastNotifier::onActionInvoked(uint id, const QString& actionKey) {
    // The signal may concern another program's toast, so ids not recorded by show are ignored.
    if (actionKey != defaultAction || !m_shown.contains(id))
        return;
    // The id stays in the set until the server confirms with NotificationClosed.
    busOf(m_busConnectionName).asyncCall(callOf(QStringLiteral("CloseNotification"), {id}));
}

void DesktopToastNotifier::onNotificationClosed(uint id, uint) {
    m_shown.remove(id);
}

} // namespace vemlok
