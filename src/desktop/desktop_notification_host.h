#pragma once

#include <QWidget>

namespace vemlok {

class ProviderContainer;

// The root widget that keeps the backend informed of the user's presence and delivers pending
// notification events. It draws nothing of its own: it only wraps the next root widget.
class DesktopNotificationHost final : public QWidget {
    Q_OBJECT

public:
    DesktopNotificationHost(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);
};

} // namespace vemlok
