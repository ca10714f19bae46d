#include "presentation/widgets/unfocused_wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace vemlok {

namespace {

bool guarded(QObject* object) {
    return qobject_cast<QComboBox*>(object) || qobject_cast<QAbstractSpinBox*>(object);
}

} // namespace

bool UnfocusedWheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish && guarded(watched)) {
        // A wheel would otherwise focus the widget before anyone sees the turn.
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel || !guarded(watched) || static_cast<QWidget*>(watched)->hasFocus())
        return false;
    // Handled here but not accepted: the application hands the wheel on to the parents.
    event->ignore();
    return true;
}

void installUnfocusedWheelGuard(QApplication& app) {
    app.installEventFilter(new UnfocusedWheelGuard(&app));
}

} // namespace vemlok
