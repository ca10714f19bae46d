#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPixmap>

namespace vemlok {

// The drop shadow of a widget that paints itself as one opaque rounded rectangle: what
// QGraphicsDropShadowEffect draws for it, without rendering the widget to a pixmap and blurring it
// at every paint. The blurred shape is made once per colour, small, and stretched to the widget's
// size along its straight edges, where the shadow does not change.
class RoundedShadowEffect final : public QGraphicsEffect {
public:
    RoundedShadowEffect(qreal cornerRadius, qreal blurRadius, QPointF offset, QObject* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    const QPixmap& shadowTile(qreal devicePixelRatio);

    qreal m_cornerRadius;
    qreal m_blurRadius;
    QPointF m_offset;
    QColor m_color = QColor(63, 63, 63, 180);
    QPixmap m_tile; // for m_color at its device pixel ratio; null until first drawn
};

} // namespace vemlok
