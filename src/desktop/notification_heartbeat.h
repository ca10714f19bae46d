#pragma once

#include "core/providers/provider_subscription.h"

#include <QObject>

#include <memory>

namespace vemlok {

class AuthSession;
class ClockTimer;
class ProviderContainer;
template <typename T>
class Task;

// Keeps the backend told that the application is open and whether its window has the focus, and
// delivers the signed-in user's pending notification events: as toasts while the window is not
// focused and the account wants desktop toasts, and marked read in every case. It follows the
// session in authSessionProvider: idle without one, a report every 30 seconds with one. Failures
// of the backend are swallowed: the next heartbeat makes up for them.
class NotificationHeartbeat final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds interval{30};

    explicit NotificationHeartbeat(ProviderContainer& container, QObject* parent = nullptr);
    // With a session, reports the application closed (without waiting for the answer).
    ~NotificationHeartbeat() override;

    // Activates the session the heartbeat was made with; called once the window is drawn.
    void start();

    // With a session, reports the application closed and stops: for the end of the run, while the
    // event loop still runs to send it. Completes when the backend answered or failed.
    Task<void> reportClosed();

    // The window gained or lost the focus (minimising loses it); either way a heartbeat follows.
    void setFocused(bool focused);
    // A minimised window came back; the focus stays as it was until the window gets it.
    void windowRestored();

    bool isFocused() const { return m_focused; }
    // Whether pending events are being fetched, shown or marked read.
    bool isDelivering() const { return m_busy; }

private:
    using Session = std::shared_ptr<const AuthSession>;

    Task<void> activateSession();
    Task<void> heartbeat();
    Task<void> consumePendingEvents();
    Task<void> handleSessionChange(Session previous, Session next);
    void stopTimer();

    ProviderContainer& m_container;
    Session m_session;
    bool m_focused = true;
    bool m_busy = false;
    std::unique_ptr<ClockTimer> m_timer;
    ProviderSubscription m_sessionSubscription;
};

} // namespace vemlok
