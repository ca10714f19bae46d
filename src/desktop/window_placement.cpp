/*
 * Computes a centred position for a window and brings the main window up there.
 */
#include "desktop/window_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace vemlok {

// An area of 1920 × 1040 at (0, 0) and a window of 1280 × 800 give left 320 and top 120.
QRect centredWindowGeometry(const QRect& availableArea, const QSize& windowSize) {
    const int left = availableArea.left() + (availableArea.width() - windowSize.width()) / 2;
    const int top = availableArea.top() + (availableArea.height() - windowSize.height()) / 2;
    return QRect(QPoint(left, top), windowSize);
}

void prepareMainWindow(QWidget& window) {
    window.setWindowState(Qt::WindowNoState);
    window.resize(1280, 800);
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Uses window.size(), so the resize has to come first. Without a screen the window is not
    // moved.
    if (screen)
        window.move(centredWindowGeometry(screen->availableGeometry(), window.size()).topLeft());
    window.setWindowTitle(QStringLiteral("Vemlok"));
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace vemlok
