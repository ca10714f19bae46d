#pragma once

#include "core/async/task.h"
#include "shared/services/notifications/notification_service.h"

namespace vemlok::test {

// A notification service that shows nothing, for code that notifies as a side effect.
class SilentNotifications final : public NotificationService {
public:
    Task<void> init() override { return makeReadyTask(); }
    Task<void> showLocal(const QString&, const QString&) override { return makeReadyTask(); }
};

} // namespace vemlok::test
