#include "presentation/widgets/rounded_shadow_effect.h"

#include <QGraphicsEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <qdrawutil.h>

#include <cmath>

namespace vemlok {
namespace {

// Past this distance from a corner's straight edges, neither the corner nor the blur changes the
// shadow: the margin of the tile that is kept, the rest being stretched.
int sliceMargin(qreal cornerRadius, qreal blurRadius) {
    return int(std::ceil(2 * blurRadius + cornerRadius));
}

} // namespace

RoundedShadowEffect::RoundedShadowEffect(qreal cornerRadius, qreal blurRadius, QPointF offset,
                                         QObject* parent)
    : QGraphicsEffect(parent)
    , m_cornerRadius(cornerRadius)
    , m_blurRadius(blurRadius)
    , m_offset(offset) {}

void RoundedShadowEffect::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    m_tile = QPixmap();
    update();
}

QRectF RoundedShadowEffect::boundingRectFor(const QRectF& rect) const {
    // As QGraphicsDropShadowEffect: the shape moved by the offset and grown by the blur.
    return rect.united(
        rect.translated(m_offset).adjusted(-m_blurRadius, -m_blurRadius, m_blurRadius, m_blurRadius));
}

// The shadow of a rounded rectangle just large enough that its middle row and column are beyond
// every corner.
const QPixmap& RoundedShadowEffect::shadowTile(qreal devicePixelRatio) {
    if (!m_tile.isNull() && qFuzzyCompare(m_tile.devicePixelRatio(), devicePixelRatio))
        return m_tile;
    const qreal side = 2 * (m_cornerRadius + m_blurRadius) + 2;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, side, side), m_cornerRadius, m_cornerRadius);
    // The shape in the shadow's colour, blurred as QGraphicsDropShadowEffect blurs: the shadow
    // alone, without the shape drawn over it.
    QGraphicsScene scene;
    auto* item = scene.addPath(shape, Qt::NoPen, m_color);
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(m_blurRadius);
    blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    item->setGraphicsEffect(blur);
    const QRectF area =
        QRectF(0, 0, side, side).adjusted(-m_blurRadius, -m_blurRadius, m_blurRadius, m_blurRadius);
    QPixmap tile((area.size() * devicePixelRatio).toSize());
    tile.setDevicePixelRatio(devicePixelRatio);
    tile.fill(Qt::transparent);
    {
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    }
    m_tile = tile;
    return m_tile;
}

void RoundedShadowEffect::draw(QPainter* painter) {
    // In device coordinates, as QGraphicsDropShadowEffect draws; the source adds its own offset.
    const QRectF source = sourceBoundingRect(Qt::DeviceCoordinates);
    const QRect target = source.translated(m_offset)
                             .adjusted(-m_blurRadius, -m_blurRadius, m_blurRadius, m_blurRadius)
                             .toAlignedRect();
    painter->setWorldTransform(QTransform());
    const int margin = sliceMargin(m_cornerRadius, m_blurRadius);
    if (m_color.alpha() > 0 && target.width() > 2 * margin && target.height() > 2 * margin) {
        const QPixmap& tile = shadowTile(painter->device() ? painter->device()->devicePixelRatio() : 1.0);
        qDrawBorderPixmap(painter, target, QMargins(margin, margin, margin, margin), tile);
    }
    // The painter may be the widget's own no longer once the source has drawn itself: its state
    // is the caller's to restore, as for Qt's own effects.
    drawSource(painter);
}

} // namespace vemlok
