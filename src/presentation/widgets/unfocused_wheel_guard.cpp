#include "presentation/widgets/unfocused_wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace vemlok {

bool UnfocusedWheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->hasFocus() ||
        !(qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)))
        return false;
    // Handled here but not accepted: the application hands the wheel on to the parents.
    event->ignore();
    return true;
}

void installUnfocusedWheelGuard(QApplication& app) {
    app.installEventFilter(new UnfocusedWheelGuard(&app));
}

} // namespace vemlok
