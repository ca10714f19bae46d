#include "presentation/widgets/page_image_view.h"

#include <QPainter>

namespace vemlok {
namespace {

constexpr int shadow = 6;

} // namespace

PageImageView::PageImageView(QImage page, int quarterTurns, QWidget* parent)
    : QWidget(parent)
    , m_page(std::move(page))
    , m_quarterTurns(((quarterTurns % 4) + 4) % 4) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PageImageView::setQuarterTurns(int quarterTurns) {
    m_quarterTurns = ((quarterTurns % 4) + 4) % 4;
    updateGeometry();
    update();
}

QSize PageImageView::shownSize() const {
    const QSize size = m_page.isNull() ? QSize(210, 297) : m_page.size();
    return m_quarterTurns % 2 == 1 ? size.transposed() : size;
}

int PageImageView::heightForWidth(int width) const {
    const QSize shown = shownSize();
    const int inner = qMax(1, width - 2 * shadow);
    return inner * shown.height() / qMax(1, shown.width()) + 2 * shadow;
}

QSize PageImageView::sizeHint() const {
    return QSize(400, heightForWidth(400));
}

void PageImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fitted =
        QSizeF(shownSize())
            .scaled(QSizeF(rect().adjusted(shadow, shadow, -shadow, -shadow).size()), Qt::KeepAspectRatio);
    const QRectF page(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    for (int ring = shadow; ring > 0; --ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 10));
        painter.drawRoundedRect(page.adjusted(-ring, -ring + 2, ring, ring + 2), ring, ring);
    }
    painter.fillRect(page, Qt::white);
    if (m_page.isNull())
        return;
    painter.translate(page.center());
    painter.rotate(m_quarterTurns * 90.0);
    const QSizeF drawn = m_quarterTurns % 2 == 1 ? fitted.transposed() : fitted;
    painter.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), m_page);
}

} // namespace vemlok
