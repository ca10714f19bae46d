/*
 * Shows toasts and turns their failures into silence rather than errors for the caller. init must
 * finish successfully before showLocal has an effect, and one failed toast clears the same flag
 * again. The work runs in static coroutines that hold the state by shared pointer instead of using
 * the service itself.
 */
#include "desktop/desktop_notification_service.h"

#include "core/async/task.h"
#include "core/platform/desktop_toast_notifier.h"

namespace vemlok {

// Shared with running calls, which may outlast the service at the end of the run.
struct DesktopNotificationService::State {
    explicit State(QString busConnectionName)
        : notifier(QStringLiteral("Vemlok"), std::move(busConnectionName)) {}

    DesktopToastNotifier notifier;
    bool available = false;
};

DesktopNotificationService::DesktopNotificationService(QString busConnectionName)
    : m_state(std::make_shared<State>(std::move(busConnectionName))) {}

Task<void> DesktopNotificationService::init() {
    return setUp(m_state);
}

Task<void> DesktopNotificationService::showLocal(const QString& title, const QString& body) {
    // show takes both texts by value, so its coroutine keeps copies and does not depend on the
    // caller's references.
    return show(m_state, title, body);
}

bool DesktopNotificationService::isAvailable() const {
    return m_state->available;
}

Task<void> DesktopNotificationService::setUp(std::shared_ptr<State> state) {
    try {
        auto ready = state->notifier.setUp();
        co_await std::move(ready);
        // Set once the set-up has completed, so a toast requested while it is still running is
        // dropped.
        state->available = true;
    } catch (const std::exception&) {
        state->available = false;
    }
}

Task<void> DesktopNotificationService::show(std::shared_ptr<State> state, QString title, QString body) {
    if (!state->available)
        co_return;
    try {
        auto shown = state->notifier.show(std::move(title), std::move(body));
        co_await std::move(shown);
    } catch (const std::exception&) {
        // Toasts stay off for the rest of the run.
        state->available = false;
    }
}

} // namespace vemlok
