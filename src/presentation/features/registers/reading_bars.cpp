#include "presentation/features/registers/reading_bars.h"

#include "presentation/features/registers/register_rules.h"

#include <QPainter>

namespace vemlok {
namespace {

constexpr int rowHeight = 150;
const QColor barColor(0x03, 0xa9, 0xf4);

} // namespace

ReadingBars::ReadingBars(QList<double> values, QWidget* parent)
    : QWidget(parent)
    , m_values(std::move(values)) {
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QList<QRectF> ReadingBars::barRects() const {
    return readingBarRects(m_values, size());
}

void ReadingBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont labelFont = font();
    labelFont.setPixelSize(10);
    painter.setFont(labelFont);
    painter.setPen(Qt::black);
    const QList<QRectF> bars = barRects();
    for (qsizetype i = 0; i < bars.size(); ++i) {
        painter.fillRect(bars[i], barColor);
        painter.drawText(bars[i], Qt::AlignCenter | Qt::TextDontClip, readingBarLabel(m_values[i]));
    }
}

} // namespace vemlok
