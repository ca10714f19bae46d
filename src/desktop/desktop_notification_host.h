#pragma once

#include <QWidget>

namespace vemlok {

class NotificationHeartbeat;
class ProviderContainer;

// The root widget that keeps the backend informed of the user's presence and delivers pending
// notification events. It draws nothing of its own: it only wraps the next root widget, and tells
// its heartbeat when the window gains or loses the focus, is minimised or restored.
class DesktopNotificationHost final : public QWidget {
    Q_OBJECT

public:
    // Without a child, setChild gives it later: a child built inside the host is styled once.
    DesktopNotificationHost(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);

    // The widget it wraps, filling it.
    void setChild(QWidget* child);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void windowStateChanged(Qt::WindowStates previous, Qt::WindowStates current);

    NotificationHeartbeat* m_heartbeat;
    bool m_started = false;
};

} // namespace vemlok
