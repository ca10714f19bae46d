/*
 * Draws a labelled bar for each rectangle that readingBarRects derives from the values, the
 * widget's size and the scale.
 */
#include "presentation/features/registers/reading_bars.h"

#include "presentation/features/registers/register_rules.h"

#include <QPainter>

namespace vemlok {
ReadingBars::ReadingBars(QList<double> values, QWidget* parent)
    : ReadingBars(std::move(values), Look{}, parent) {}

ReadingBars::ReadingBars(QList<double> values, Look look, QWidget* parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_look(std::move(look)) {
    setFixedHeight(m_look.rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Worked out anew on every call, so the bars follow a resize without stored geometry.
QList<QRectF> ReadingBars::barRects() const {
    return readingBarRects(m_values, size(), m_look.scale);
}

void ReadingBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont labelFont = font();
    labelFont.setPixelSize(10);
    painter.setFont(labelFont);
    painter.setPen(Qt::black);
    const QList<QRectF> bars = barRects();
    for (qsizetype i = 0; i < bars.size(); ++i) {
        painter.fillRect(bars[i], m_look.color);
        // The label pairs bars[i] with m_values[i], so the rectangles must keep the order of the
        // values. TextDontClip leaves the label whole when its bar is smaller than the text.
        painter.drawText(bars[i], Qt::AlignCenter | Qt::TextDontClip,
                         readingBarLabel(m_values[i], m_look.scale));
    }
}

} // namespace vemlok
