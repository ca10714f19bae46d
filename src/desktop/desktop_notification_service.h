#pragma once

#include "shared/services/notifications/notification_service.h"

namespace vemlok {

// Desktop toasts. Until it can reach a notifier it stays silent.
class DesktopNotificationService final : public NotificationService {
public:
    Task<void> init() override;
    Task<void> showLocal(const QString& title, const QString& body) override;

    bool isAvailable() const { return m_available; }

private:
    bool m_available = false;
};

inline const Provider<std::shared_ptr<DesktopNotificationService>>
    desktopNotificationServiceProvider("desktopNotificationServiceProvider",
                                       [](Ref&) { return std::make_shared<DesktopNotificationService>(); });

} // namespace vemlok
