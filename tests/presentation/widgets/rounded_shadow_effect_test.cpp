#include "presentation/widgets/rounded_shadow_effect.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vemlok {
namespace {

constexpr qreal corner = 28;
constexpr qreal blur = 32;
const QPointF offset(0, 12);
const QColor shadowColor(0x6a, 0x1b, 0x9a, 70);

// An opaque rounded panel, as the overview's hero paints itself.
class RoundedPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(rect(), corner, corner);
        painter.fillPath(shape, QColor(0x6a, 0x1b, 0x9a));
    }
};

// A panel of the size given inside a white page, drawn with the effect.
QImage drawn(QGraphicsEffect* effect, QSize panelSize) {
    QWidget page;
    page.resize(panelSize + QSize(200, 200));
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, Qt::white);
    page.setPalette(palette);
    auto* panel = new RoundedPanel(&page);
    panel->setGeometry(QRect(QPoint(100, 80), panelSize));
    panel->setGraphicsEffect(effect);
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    page.render(&image);
    return image;
}

int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// The cached shadow looks like Qt's own drop shadow, at the place of the panel, also at a size far
// wider than its tile and after a change of colour.
TEST(RoundedShadowEffectTest, DrawsWhatTheDropShadowDraws) {
    for (const QSize size : {QSize(400, 260), QSize(1100, 420)}) {
        SCOPED_TRACE(size.width());
        auto* live = new QGraphicsDropShadowEffect;
        live->setBlurRadius(blur);
        live->setOffset(offset);
        live->setColor(shadowColor);
        auto* cached = new RoundedShadowEffect(corner, blur, offset);
        cached->setColor(Qt::black);
        cached->setColor(shadowColor);
        EXPECT_EQ(cached->boundingRectFor(QRectF(QPointF(), size)),
                  live->boundingRectFor(QRectF(QPointF(), size)));
        // The blur of the small tile falls on another grid of pixels than that of the whole
        // panel: a faint shade of difference at most. A shadow out of place differs by far more.
        EXPECT_LE(largestDifference(drawn(live, size), drawn(cached, size)), 20);
    }
}

} // namespace
} // namespace vemlok
