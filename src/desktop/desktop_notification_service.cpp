#include "desktop/desktop_notification_service.h"

#include "core/async/task.h"

namespace vemlok {

Task<void> DesktopNotificationService::init() {
    return makeReadyTask();
}

Task<void> DesktopNotificationService::showLocal(const QString&, const QString&) {
    return makeReadyTask();
}

} // namespace vemlok
