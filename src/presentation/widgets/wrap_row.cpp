/*
 * Flows child widgets into rows, with arrange doing both the measuring and the placing. The size
 * queries call it without placing, so the height they report is the one a layout at that width
 * produces. Adding a child, resizing and a layout request each run it again with placing on.
 */
#include "presentation/widgets/wrap_row.h"

#include <QEvent>

namespace vemlok {

WrapRow::WrapRow(int gap, QWidget* parent)
    : QWidget(parent)
    , m_gap(gap) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrapRow::add(QWidget* child) {
    child->setParent(this);
    child->show();
    m_children.append(child);
    updateGeometry();
    arrange(width(), true);
}

void WrapRow::clear() {
    m_children.clear();
    updateGeometry();
}

QSize WrapRow::sizeHint() const {
    return {400, arrange(400, false)};
}

QSize WrapRow::minimumSizeHint() const {
    int widest = 0;
    for (const QWidget* child : m_children)
        if (!child->isHidden())
            widest = qMax(widest, child->sizeHint().width());
    return {qMin(widest, 200), 0};
}

bool WrapRow::event(QEvent* event) {
    // A child that changes its size moves the ones after it.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(event);
}

// Walks the children once and returns the height used, or 0 when none is visible. At width 100 and
// gap 8, three children 40 wide start at x 0 and 48, and the third, needing 96 + 40 = 136, wraps.
int WrapRow::arrange(int width, bool place) const {
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QWidget* child : m_children) {
        if (child->isHidden())
            continue;
        const int preferred =
            qMin(qMax(child->sizeHint().width(), child->minimumWidth()), child->maximumWidth());
        const int childWidth = qMin(preferred, qMax(width, 1));
        const int childHeight =
            child->hasHeightForWidth() ? child->heightForWidth(childWidth) : child->sizeHint().height();
        // The first child of a row never wraps, so one that fills the width leaves no empty row
        // above it.
        if (x > 0 && x + childWidth > width) {
            x = 0;
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        if (place)
            child->setGeometry(x, y, childWidth, childHeight);
        x += childWidth + m_gap;
        rowHeight = qMax(rowHeight, childHeight);
    }
    return y + rowHeight;
}

} // namespace vemlok
