/*
 * Translates window events into calls on a heartbeat that the host owns as its child. Activation
 * arrives through changeEvent; changes of the window state arrive there when the host is itself
 * the window, and through an event filter on the enclosing window otherwise. The first show
 * installs that filter and starts the heartbeat.
 */
#include "desktop/desktop_notification_host.h"

#include "desktop/notification_heartbeat.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace vemlok {

DesktopNotificationHost::DesktopNotificationHost(ProviderContainer& container, QWidget* child,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_heartbeat(new NotificationHeartbeat(container, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        setChild(child);
}

void DesktopNotificationHost::setChild(QWidget* child) {
    layout()->addWidget(child);
}

void DesktopNotificationHost::changeEvent(QEvent* event) {
    // Every widget of a window hears of its activation; only the window itself of its state.
    if (event->type() == QEvent::ActivationChange)
        m_heartbeat->setFocused(isActiveWindow());
    else if (event->type() == QEvent::WindowStateChange && isWindow())
        windowStateChanged(static_cast<QWindowStateChangeEvent*>(event)->oldState(), windowState());
    QWidget::changeEvent(event);
}

bool DesktopNotificationHost::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed only when the host is not the window, so a state change is handled
    // here or in changeEvent, not in both.
    if (watched == window() && event->type() == QEvent::WindowStateChange)
        windowStateChanged(static_cast<QWindowStateChangeEvent*>(event)->oldState(), window()->windowState());
    return QWidget::eventFilter(watched, event);
}

void DesktopNotificationHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown many times; the flag keeps the filter and the start to the first one.
    if (m_started)
        return;
    m_started = true;
    if (!isWindow())
        window()->installEventFilter(this);
    // After the first frame: a queued call runs once the pending paint has been handled.
    QTimer::singleShot(0, m_heartbeat, &NotificationHeartbeat::start);
}

void DesktopNotificationHost::windowStateChanged(Qt::WindowStates previous, Qt::WindowStates current) {
    // Only a flip of the minimised flag counts: going from maximised to normal leaves both values
    // false and calls nothing.
    const bool wasMinimised = previous.testFlag(Qt::WindowMinimized);
    const bool isMinimised = current.testFlag(Qt::WindowMinimized);
    if (isMinimised && !wasMinimised)
        m_heartbeat->setFocused(false);
    else if (wasMinimised && !isMinimised)
        m_heartbeat->windowRestored();
}

} // namespace vemlok
