#include "presentation/features/notifications/notification_settings_dialog.h"

#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"

#include <QPushButton>

namespace vemlok {

Task<void> showNotificationSettingsDialog(const QWidget* context) {
    return detail::presentOverlay(context, {}, [](const detail::OverlayHandle& handle) {
        auto* dialog = new DialogFrame(QStringLiteral("Notiser"));
        dialog->setObjectName(QStringLiteral("notificationSettingsDialog"));
        QPushButton* close = dialog->addAction(QStringLiteral("Stäng"));
        QObject::connect(close, &QPushButton::clicked, [handle] { detail::closeOverlay(handle); });
        return static_cast<QWidget*>(dialog);
    });
}

} // namespace vemlok
