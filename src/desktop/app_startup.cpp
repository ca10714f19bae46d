/*
 * Takes the application from a prepared window to its root widgets and, at the other end, delays
 * the quit until the closing has been reported. startApplication awaits the notification set-up,
 * then restoreSession, and builds the widgets last, so that they start from a settled session
 * state. quitAfterClosedReport switches off Qt's own quit and puts a report with a time limit in
 * its place.
 */
#include "desktop/app_startup.h"

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/providers/provider_container.h"
#include "desktop/desktop_app.h"
#include "desktop/desktop_notification_host.h"
#include "desktop/notification_heartbeat.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/auth/session_expiry_guard.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/notifications/notification_service.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vemlok {
namespace {

constexpr std::chrono::seconds closedReportLimit{2};

// Completes a source that a timer may complete as well: whichever comes first sets it, and the
// isDone check keeps it from being set twice. If the work throws, the source stays unset and the
// timer has to end the wait.
Task<void> completeWhenDone(Task<void> work, TaskSource<void> done) {
    co_await std::move(work);
    if (!done.isDone())
        done.setValue();
}

// A window that is gone, or that has no heartbeat yet because the root widgets were not built, has
// nothing to report, so the quit follows at once.
Task<void> quitOnceClosedReported(QPointer<QWidget> window) {
    if (auto* heartbeat = window ? window->findChild<NotificationHeartbeat*>() : nullptr) {
        TaskSource<void> done;
        const std::unique_ptr<ClockTimer> limit = Clock::current().singleShot(closedReportLimit, [done] {
            if (!done.isDone())
                done.setValue();
        });
        // Detached, so that the wait below depends on the source alone: a report finished after
        // 0.3 seconds ends it then, and one still open after 2 seconds is no longer waited for.
        completeWhenDone(heartbeat->reportClosed(), done).detach();
        auto waited = done.task();
        co_await std::move(waited);
    }
    QCoreApplication::quit();
}

// probe gives accepted for status 200, kept for another status that fetch returns without
// throwing, and rejected for anything thrown.
enum class ProbeOutcome { accepted, kept, rejected };

Task<ProbeOutcome> probe(ProviderContainer& container, AuthSessionPtr session) {
    try {
        const auto client = createCommitApiClient(container);
        // The status alone decides, so a single record is requested and the body is ignored.
        Task<ApiResponse> answered =
            client->fetch({.path = QStringLiteral("/api/zevivov"),
                           .query = {{QStringLiteral("limit"), QStringLiteral("1")},
                                     {QStringLiteral("companyId"), session->companyId()}}});
        const ApiResponse response = co_await std::move(answered);
        co_return response.statusCode == 200 ? ProbeOutcome::accepted : ProbeOutcome::kept;
    } catch (...) {
        // Catching everything here lets restoreSession go on to publish its flag instead of ending
        // with an exception.
        co_return ProbeOutcome::rejected;
    }
}

} // namespace

Task<bool> restoreSession(ProviderContainer& container) {
    const auto auth = container.read(authProvider);
    // Stays false on every path except an accepted probe.
    bool restored = false;
    Task<bool> signedIn = auth->isSignedIn();
    if (co_await std::move(signedIn)) {
        Task<AuthSessionPtr> stored = auth->currentSession();
        if (const AuthSessionPtr session = co_await std::move(stored)) {
            Task<ProbeOutcome> probed = probe(container, session);
            switch (co_await std::move(probed)) {
            case ProbeOutcome::accepted:
                restored = true;
                container.read(authSessionProvider.notifier())->setState(session);
                container.read(rbacProvider.notifier())->setState(rbacFromSession(*session));
                break;
            case ProbeOutcome::kept:
                break;
            case ProbeOutcome::rejected: {
                Task<void> signedOut = auth->signOut();
                co_await std::move(signedOut);
                break;
            }
            }
        }
    }
    // Published last, after the session and its roles or after the sign-out, so that whoever
    // reacts to the flag finds those already in place.
    container.read(authStateProvider.notifier())->setState(restored);
    co_return restored;
}

ProviderScope* makeProviderScope(ProviderContainer& container, QWidget* parent) {
    auto* scope = new ProviderScope(container, parent);
    if (parent) {
        QLayout* layout = parent->layout();
        if (!layout) {
            // A layout made here has no margins, but those of an existing layout are left alone,
            // which is why startApplication clears them itself.
            layout = new QVBoxLayout(parent);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(scope);
    }
    return scope;
}

QWidget* makeRootWidgets(ProviderContainer& container, QWidget* parent) {
    auto* scope = makeProviderScope(container, parent);
    // The child starts as null and is supplied through setChild, because the next widget needs
    // this one as its parent when it is constructed.
    auto* host = new DesktopNotificationHost(container, nullptr, scope);
    scope->setChild(host);
    auto* guard = new SessionExpiryGuard(container, nullptr, host);
    host->setChild(guard);
    guard->setChild(new DesktopApp(container, guard));
    return scope;
}

Task<void> startApplication(ProviderContainer& container, QWidget& window) {
    const QPointer<QWidget> target(&window);
    Task<void> initialised = container.read(notificationServiceProvider)->init();
    co_await std::move(initialised);
    Task<bool> restoring = restoreSession(container);
    co_await std::move(restoring);
    // The event loop runs during the awaits above, so the window may have been destroyed by now;
    // the QPointer is then null.
    if (!target)
        co_return;
    if (target->layout())
        target->layout()->setContentsMargins(0, 0, 0, 0);
    makeRootWidgets(container, target);
}

void quitAfterClosedReport(QWidget& window) {
    // Qt would otherwise end the event loop on the last close, before the report is through.
    // lastWindowClosed is still emitted with this setting off.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(qGuiApp, &QGuiApplication::lastWindowClosed, &window,
                     [target = QPointer<QWidget>(&window)] { quitOnceClosedReported(target).detach(); });
}

} // namespace vemlok
