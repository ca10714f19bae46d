#include "shared/services/notifications/notification_service.h"

#include "core/async/task.h"

namespace vemlok {

Task<void> NoopNotificationService::init() {
    return makeReadyTask();
}

Task<void> NoopNotificationService::showLocal(const QString&, const QString&) {
    return makeReadyTask();
}

} // namespace vemlok
