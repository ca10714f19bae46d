/*
 * Both calls return an already finished task, so callers can await them with no notifier present.
 */
#include "shared/services/notifications/notification_service.h"

#include "core/async/task.h"

namespace vemlok {

Task<void> StubNotificationService::init() {
    return makeReadyTask();
}

Task<void> StubNotificationService::showLocal(const QString&, const QString&) {
    return makeReadyTask();
}

} // namespace vemlok
