#pragma once

#include <QObject>

class QApplication;

namespace vemlok {

// A wheel turned over a drop-down or a spin box that the user has not focused scrolls the page around
// it, instead of changing a value the user never meant to touch.
class UnfocusedWheelGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Guards every widget of the application.
void installUnfocusedWheelGuard(QApplication& app);

} // namespace vemlok
