/*
 * Sizes a sheet as a fraction of its window's height, which a drag changes and sizeHint turns into
 * pixels.
 */
#include "presentation/widgets/draggable_sheet.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vemlok {

DraggableSheet::DraggableSheet(QWidget* content, Extent extent, QWidget* parent)
    : QWidget(parent)
    , m_extent(extent)
    , m_fraction(extent.initial) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

QSize DraggableSheet::sizeHint() const {
    return {QWidget::sizeHint().width(), qRound(m_fraction * window()->height())};
}

void DraggableSheet::mousePressEvent(QMouseEvent* event) {
    // Measured in global coordinates, because the sheet's own move as its height changes.
    m_dragStartY = event->globalPosition().y();
    m_fractionAtDragStart = m_fraction;
    event->accept();
}

void DraggableSheet::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    const double moved = (event->globalPosition().y() - m_dragStartY) / qMax(1, window()->height());
    // In a window 800 high, dragging up 80 pixels gives moved = -0.1, so 0.5 becomes 0.6, then
    // limited to the extent.
    m_fraction = std::clamp(m_fractionAtDragStart - moved, m_extent.minimum, m_extent.maximum);
    updateGeometry();
    event->accept();
}

} // namespace vemlok
