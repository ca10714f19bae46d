/*
 * Draws a fixed-size, clickable colour square whose frame, fill and star follow from the primary
 * flag and the enabled state.
 */
#include "presentation/features/branding/color_tile.h"

#include "presentation/theming/material_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace vemlok {

ColorTile::ColorTile(QColor color, bool primary, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(std::move(color))
    , m_primary(primary) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_color.name());
}

void ColorTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal border = m_primary ? 2 : 1;
    // A pen is centred on the outline, so the square shrinks by half its width: with a border of
    // 2, 0 to 44 becomes 1 to 43 and the frame is not clipped.
    const QRectF square = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(m_primary ? QColor(Qt::white) : QColor(0, 0, 0, 31), border));
    painter.setBrush(isEnabled() ? m_color : m_color.lighter(130));
    painter.drawRoundedRect(square, 6, 6);
    if (!m_primary)
        return;
    if (const auto star = materialIconCodepoint(QStringLiteral("star"))) {
        painter.setFont(materialIconFont(16));
        painter.setPen(Qt::white);
        // The 16-pixel star spans x 24 to 40, four pixels from the right and top edges.
        painter.drawText(QRectF(width() - 4 - 16, 4, 16, 16), Qt::AlignCenter, QString::fromUcs4(&*star, 1));
    }
}

} // namespace vemlok
