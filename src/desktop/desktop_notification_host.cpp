#include "desktop/desktop_notification_host.h"

#include <QVBoxLayout>

namespace vemlok {

DesktopNotificationHost::DesktopNotificationHost(ProviderContainer&, QWidget* child, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

} // namespace vemlok
