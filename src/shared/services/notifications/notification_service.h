#pragma once

#include "core/providers/provider.h"

#include <memory>

class QString;

namespace vemlok {

template <typename T>
class Task;

// Local notifications of the operating system.
class NotificationService {
public:
    virtual ~NotificationService() = default;

    // Sets the service up; never fails (without a notifier the service stays silent for the run).
    virtual Task<void> init() = 0;
    // Shows one notification; never fails.
    virtual Task<void> showLocal(const QString& title, const QString& body) = 0;
};

// The default: shows nothing.
class StubNotificationService final : public NotificationService {
public:
    Task<void> init() override;
    Task<void> showLocal(const QString& title, const QString& body) override;
};

// The application's start-up replaces it by the desktop service.
inline const Provider<std::shared_ptr<NotificationService>> notificationServiceProvider(
    "notificationServiceProvider",
    [](Ref&) -> std::shared_ptr<NotificationService> { return std::make_shared<StubNotificationService>(); });

} // namespace vemlok
