/*
 * Draws a switch from palette colours in a free function that the widget's paintEvent also calls,
 * so both look alike. The widget keeps no state of its own: the checkable button base toggles on a
 * click and repaints.
 */
#include "presentation/widgets/toggle_switch.h"

#include <QPainter>

namespace vemlok {

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const {
    return {52, 32};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintToggleSwitch(painter, QRectF(0, 0, 52, 32), isChecked(), isEnabled(), palette());
}

void paintToggleSwitch(QPainter& painter, const QRectF& bounds, bool on, bool enabled,
                       const QPalette& colours) {
    // Inset by half the pen's width of 2, so the outline stays within the bounds.
    const QRectF track = bounds.adjusted(1, 1, -1, -1);
    QColor trackColour = on ? colours.color(QPalette::Highlight) : colours.color(QPalette::AlternateBase);
    // When on, the outline takes the track's colour and merges with it.
    QColor outline = on ? trackColour : colours.color(QPalette::Mid);
    QColor thumb = on ? colours.color(QPalette::HighlightedText) : colours.color(QPalette::Mid);
    if (!enabled) {
        for (QColor* colour : {&trackColour, &outline, &thumb})
            colour->setAlphaF(0.38f);
    }
    painter.save();
    painter.setPen(QPen(outline, 2));
    painter.setBrush(trackColour);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal radius = on ? 12 : 8;
    // In bounds of 52 × 32 at the origin the track runs from x = 1 to 51, so the thumb's centre is
    // at x = 36 when on and 16 when off, with y = 16 in both cases.
    const QPointF centre(on ? track.right() - 15 : track.left() + 15, track.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

} // namespace vemlok
