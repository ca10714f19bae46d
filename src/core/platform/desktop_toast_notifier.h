#pragma once

#include "core/error.h"

#include <QObject>
#include <QSet>
#include <QString>

namespace vemlok {

template <typename T>
class Task;

// The desktop's notification server could not be reached or refused a notification.
class ToastError final : public Error {
public:
    using Error::Error;
};

// Desktop toasts through the notification server of the session bus (org.freedesktop.Notifications).
// Titles and bodies are always shown as plain text: where the server reads markup in bodies, the
// body is escaped. A toast the user clicks is closed; one the server closes is forgotten.
class DesktopToastNotifier final : public QObject {
    Q_OBJECT

public:
    // On the session bus, or on the named connection of QDBusConnection (for tests).
    explicit DesktopToastNotifier(QString appName, QString busConnectionName = {});

    // Finds the server and asks what it can do; fails with ToastError when there is no bus or no
    // server on it.
    Task<void> setUp();
    // Completes once the server has taken the toast; fails with ToastError when it refuses it.
    Task<void> show(QString title, QString body);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QString m_appName;
    QString m_busConnectionName;
    bool m_bodyMarkup = false;
    QSet<uint> m_shown;
};

} // namespace vemlok
