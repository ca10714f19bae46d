/*
 * Turns encoded image bytes into a picture that fills a rounded box. showLoadedImage drives the
 * path: it awaits the bytes, has decodeImageToCover read them on a worker, then calls showImage,
 * or showFailed when either step throws. The box keeps m_state and the page of m_stack in step:
 * page 0 is the progress circle, 1 the empty layer that carries a badge, 2 the fallback. The
 * picture itself is drawn by paintEvent beneath those pages.
 */
#include "presentation/widgets/cropped_image_box.h"

#include "core/async/background.h"
#include "core/error.h"
#include "presentation/widgets/progress_circle.h"

#include <QBuffer>
#include <QGridLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vemlok {

Task<QImage> decodeImageToCover(QByteArray bytes, QSize target) {
    // The closure owns the bytes, so they outlive the caller's copy while the worker reads them.
    return runInBackground([bytes = std::move(bytes), target] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // The scaled size applies before the turn of a photograph taken on its side.
        QSize cover = target;
        // For a target of 300 by 200 and a photo to be turned a quarter, the stored pixels must
        // cover 200 by 300.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            cover.transpose();
        // Scales down only, when both sides exceed the cover size: 4000 by 3000 for a 200 by 200
        // target is read as 267 by 200, while 4000 by 150 is read in full. An unknown size also
        // means a full read.
        if (full.isValid() && cover.isValid() && full.width() > cover.width() &&
            full.height() > cover.height())
            reader.setScaledSize(full.scaled(cover, Qt::KeepAspectRatioByExpanding));
        QImage image = reader.read();
        if (image.isNull())
            throw Error(QStringLiteral("Bilden kunde inte läsas"));
        return image;
    });
}

CroppedImageBox::CroppedImageBox(qreal radius, QWidget* fallback, int progressDiameter, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_stack(new QStackedLayout(this))
    , m_progress(new QWidget)
    , m_imageLayer(new QWidget)
    , m_fallback(fallback) {
    auto* progressLayout = new QVBoxLayout(m_progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(new ProgressCircle(progressDiameter, 2), 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);
    m_stack->addWidget(m_imageLayer); // the image is painted by the box itself, under the badge
    m_stack->addWidget(m_fallback);
    m_stack->setCurrentIndex(0);
}

void CroppedImageBox::setAspectRatio(qreal widthOverHeight) {
    m_ratio = widthOverHeight;
    QSizePolicy policy = sizePolicy();
    // Without this flag in the size policy, layouts would not ask for heightForWidth.
    policy.setHeightForWidth(m_ratio > 0);
    setSizePolicy(policy);
    updateGeometry();
}

void CroppedImageBox::showImage(QImage image) {
    m_image = std::move(image);
    m_state = State::loaded;
    m_stack->setCurrentIndex(1);
    update();
}

void CroppedImageBox::showFailed() {
    m_state = State::failed;
    m_image = {};
    m_stack->setCurrentIndex(2);
    update();
}

void CroppedImageBox::setBadge(QWidget* badge, Qt::Alignment alignment) {
    auto* layout = qobject_cast<QGridLayout*>(m_imageLayer->layout());
    // The layout is made with the first badge; later badges share its single cell, told apart by
    // their alignment.
    if (!layout) {
        layout = new QGridLayout(m_imageLayer);
        layout->setContentsMargins(4, 4, 4, 4);
    }
    layout->addWidget(badge, 0, 0, alignment);
}

bool CroppedImageBox::hasHeightForWidth() const {
    return m_ratio > 0;
}

int CroppedImageBox::heightForWidth(int width) const {
    // With a ratio of 1.5, a width of 300 gives a height of 200.
    return m_ratio > 0 ? qRound(width / m_ratio) : QWidget::heightForWidth(width);
}

void CroppedImageBox::paintEvent(QPaintEvent*) {
    // The fallback page draws itself, so the box adds neither background nor border.
    if (m_state == State::failed)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect(), m_radius, m_radius);
    if (m_state == State::loading || m_image.isNull()) {
        painter.fillPath(clip, palette().color(QPalette::AlternateBase));
        return;
    }
    painter.setClipPath(clip);
    // Scaled to fill the box, the overflow cut off evenly on both sides.
    const QSizeF covered = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    // A 400 by 200 image in a 100 by 100 box covers 200 by 100 and starts at x = -50, which hides
    // 50 pixels on the left and 50 on the right.
    const QRectF target((width() - covered.width()) / 2, (height() - covered.height()) / 2, covered.width(),
                        covered.height());
    painter.drawImage(target, m_image);
    // A white page on a white sheet still shows where it ends.
    painter.setClipping(false);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    // The half pixel inset keeps the one pixel wide line wholly inside the box.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

Task<void> showLoadedImage(QPointer<CroppedImageBox> box, Task<QByteArray> loading, QSize target,
                           std::function<QWidget*()> makeBadge, Qt::Alignment badgeAlignment) {
    try {
        const QByteArray bytes = co_await std::move(loading);
        auto decoding = decodeImageToCover(bytes, target);
        QImage image = co_await std::move(decoding);
        // The box may have been destroyed during either wait; the QPointer is then null and the
        // image is dropped.
        if (!box)
            co_return;
        box->showImage(std::move(image));
        if (makeBadge)
            box->setBadge(makeBadge(), badgeAlignment);
    } catch (const std::exception&) {
        // Reached from a failed load as well as a failed decode, so the pointer is checked here
        // again.
        if (box)
            box->showFailed();
    }
}

} // namespace vemlok
