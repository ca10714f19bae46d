#pragma once

#include "shared/services/notifications/notification_service.h"

#include <QString>

namespace vemlok {

// Desktop toasts, under the application name "Vemlok". It stays silent until init has reached a
// notifier, and for the rest of the run once a toast has failed.
class DesktopNotificationService final : public NotificationService {
public:
    // On the session bus, or on the named connection of QDBusConnection (for tests).
    explicit DesktopNotificationService(QString busConnectionName = {});

    Task<void> init() override;
    Task<void> showLocal(const QString& title, const QString& body) override;

    bool isAvailable() const;

private:
    struct State;

    static Task<void> setUp(std::shared_ptr<State> state);
    static Task<void> show(std::shared_ptr<State> state, QString title, QString body);

    std::shared_ptr<State> m_state;
};

inline const Provider<std::shared_ptr<DesktopNotificationService>>
    desktopNotificationServiceProvider("desktopNotificationServiceProvider",
                                       [](Ref&) { return std::make_shared<DesktopNotificationService>(); });

} // namespace vemlok
