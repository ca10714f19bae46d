#pragma once

class QRect;
class QSize;
class QWidget;

namespace vemlok {

// The window's place: centred in the visible area of a display.
QRect centredWindowGeometry(const QRect& availableArea, const QSize& windowSize);

// Leaves full screen, maximised and minimised states, sizes the window to 1280 × 800, centres it on
// the display under the mouse pointer (the primary display when the pointer is on none), titles it
// "Vemlok", shows it and gives it the keyboard focus.
void prepareMainWindow(QWidget& window);

} // namespace vemlok
