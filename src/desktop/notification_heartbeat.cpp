/*
 * Reports presence through the notification store and delivers pending events after it. The timer,
 * focus changes and a restored window lead to heartbeat(), a new session to activateSession();
 * both go on to consumePendingEvents(), where m_busy admits one delivery at a time. m_session is
 * the switch: while it is null, heartbeats and deliveries return at once. The object may be
 * destroyed while a coroutine waits, so those that use members after a wait hold a QPointer and
 * test it first.
 */
#include "desktop/notification_heartbeat.h"

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/session_reset.h"
#include "shared/services/notifications/notification_preferences.h"
#include "shared/services/notifications/notification_service.h"
#include "shared/services/notifications/notification_store.h"
#include "shared/services/notifications/pending_notification_event.h"

#include <QSysInfo>

namespace vemlok {
namespace {

// An absent session has no user id, which differs from every id, the empty one too.
std::optional<QString> userIdOf(const std::shared_ptr<const AuthSession>& session) {
    return session ? std::optional(session->userId()) : std::nullopt;
}

// Sends and forgets: the outcome plays no part.
Task<void> ignoringFailure(Task<void> task) {
    try {
        // The task is a by-value parameter and lives in this coroutine's frame, so callers can
        // detach the result without keeping anything alive.
        co_await std::move(task);
    } catch (const std::exception&) {
    }
}

} // namespace

NotificationHeartbeat::NotificationHeartbeat(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_session(container.read(authSessionProvider)) {
    m_sessionSubscription = container.listen(
        authSessionProvider, [this](const std::optional<Session>& previous, const Session& next) {
            // A missing previous value counts as signed out.
            handleSessionChange(previous.value_or(nullptr), next).detach();
        });
}

NotificationHeartbeat::~NotificationHeartbeat() {
    // After reportClosed() the session is null and no second report goes out. The detached task
    // refers to nothing in this object, so it may finish later.
    if (m_session)
        ignoringFailure(m_container.read(notificationStoreProvider)->updatePresence(false, false, false))
            .detach();
    stopTimer();
}

Task<void> NotificationHeartbeat::reportClosed() {
    if (!m_session)
        co_return;
    // Cleared before the wait, so that a heartbeat or the destructor running meanwhile finds no
    // session and sends no further report.
    m_session = nullptr;
    stopTimer();
    auto reported =
        ignoringFailure(m_container.read(notificationStoreProvider)->updatePresence(false, false, false));
    co_await std::move(reported);
}

void NotificationHeartbeat::start() {
    // Without a session there is nothing to do: one that arrives later is activated by
    // handleSessionChange().
    if (m_session)
        activateSession().detach();
}

void NotificationHeartbeat::setFocused(bool focused) {
    m_focused = focused;
    heartbeat().detach();
}

void NotificationHeartbeat::windowRestored() {
    heartbeat().detach();
}

// Registers the device, reports presence, delivers what is waiting and starts the timer last. A
// failed registration skips the presence report but not the delivery or the timer, which then
// brings the next attempt at reporting.
Task<void> NotificationHeartbeat::activateSession() {
    const QPointer<NotificationHeartbeat> self(this);
    const auto store = m_container.read(notificationStoreProvider);
    try {
        auto registered = store->registerDevice(QSysInfo::machineHostName());
        co_await std::move(registered);
        if (!self)
            co_return;
        auto reported = store->updatePresence(true, m_focused, m_focused);
        co_await std::move(reported);
    } catch (const std::exception&) {
        // Made good by the next heartbeat.
    }
    if (!self)
        co_return;
    auto delivered = consumePendingEvents();
    co_await std::move(delivered);
    // The user may have signed out during the waits above; no timer may start then.
    if (!self || !m_session)
        co_return;
    stopTimer();
    m_timer = Clock::current().periodic(interval, [this] { heartbeat().detach(); });
}

Task<void> NotificationHeartbeat::heartbeat() {
    if (!m_session)
        co_return;
    const QPointer<NotificationHeartbeat> self(this);
    try {
        auto reported =
            m_container.read(notificationStoreProvider)->updatePresence(true, m_focused, m_focused);
        co_await std::move(reported);
    } catch (const std::exception&) {
        // Made good by the next heartbeat.
    }
    if (!self)
        co_return;
    // Runs even when the report failed, as the two do not depend on each other.
    auto delivered = consumePendingEvents();
    co_await std::move(delivered);
}

Task<void> NotificationHeartbeat::consumePendingEvents() {
    // A heartbeat that comes during a slow delivery still reports presence but fetches nothing;
    // otherwise events not yet marked read would be loaded and shown twice.
    if (!m_session || m_busy)
        co_return;
    m_busy = true;
    const QPointer<NotificationHeartbeat> self(this);
    const auto store = m_container.read(notificationStoreProvider);
    try {
        auto loaded = store->loadPendingEvents();
        const QList<PendingNotificationEvent> events = co_await std::move(loaded);
        // If the object went away during the load, the events stay unread.
        if (self && !events.isEmpty()) {
            auto settingsLoaded = store->loadSettings();
            const NotificationPreferences settings = co_await std::move(settingsLoaded);
            // The focus is read after the waits, so a window focused in the meantime gets no
            // toasts. It is tested once for the whole batch.
            if (self && !m_focused && settings.desktopToastEnabled) {
                const auto toasts = m_container.read(notificationServiceProvider);
                for (const PendingNotificationEvent& event : events) {
                    auto shown = toasts->showLocal(event.title, event.body);
                    co_await std::move(shown);
                }
            }
            QStringList ids;
            for (const PendingNotificationEvent& event : events)
                ids.append(event.id);
            // One call marks the whole batch, after the toasts: if the second of three toasts
            // throws, none of the three is marked.
            auto marked = store->markEventsRead(ids);
            co_await std::move(marked);
        }
    } catch (const std::exception&) {
        // Events not marked read come again with the next heartbeat.
    }
    // Also reached after a caught failure; if the flag stayed set, later deliveries would return
    // at once.
    if (self)
        m_busy = false;
}

Task<void> NotificationHeartbeat::handleSessionChange(Session previous, Session next) {
    // A new session object for the same user changes nothing.
    if (userIdOf(previous) == userIdOf(next))
        co_return;
    const QPointer<NotificationHeartbeat> self(this);
    // Unless the end of the run or the sign-out has reported it already, while the token was there.
    const bool reported =
        !m_session || (previous && m_container.read(closedReportedForProvider) == previous->userId());
    if (previous && !reported) {
        try {
            auto reported = m_container.read(notificationStoreProvider)->updatePresence(false, false, false);
            co_await std::move(reported);
        } catch (const std::exception&) {
            // The backend notices the silence all the same.
        }
        if (!self)
            co_return;
    }
    // The old user's timer goes before the session is replaced; activateSession() starts a new one
    // if somebody is signed in.
    stopTimer();
    m_session = next;
    if (next) {
        // Clears the mark: if it kept this user's id, their next sign-out would count as already
        // reported.
        m_container.read(closedReportedForProvider.notifier())->setState(QString());
        auto activated = activateSession();
        co_await std::move(activated);
    }
}

void NotificationHeartbeat::stopTimer() {
    m_timer.reset();
}

} // namespace vemlok
