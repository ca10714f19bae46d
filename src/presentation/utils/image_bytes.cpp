#include "presentation/utils/image_bytes.h"

#include "core/error.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace vemlok {
namespace {

bool swapsSides(QImageIOHandler::Transformations transformation) {
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

QImage decodeImageBytes(const QByteArray& bytes, int longestSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (longestSide > 0 && stored.isValid()) {
        // The stored frame is scaled before it is turned upright, so its long side is the one to cap.
        const bool landscape = stored.width() >= stored.height();
        const int longSide = landscape ? stored.width() : stored.height();
        if (longSide > longestSide) {
            const int shortSide = landscape ? stored.height() : stored.width();
            const int scaledShort = qMax(1, qRound(double(shortSide) * longestSide / longSide));
            reader.setScaledSize(landscape ? QSize(longestSide, scaledShort)
                                           : QSize(scaledShort, longestSide));
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        throw Error(QStringLiteral("Kunde inte läsa bilden."));
    return image;
}

QSize shownImageSize(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stored = reader.size();
    QSize shown(stored.width() > 0 ? stored.width() : 1, stored.height() > 0 ? stored.height() : 1);
    return swapsSides(reader.transformation()) ? shown.transposed() : shown;
}

QImage turnedClockwise(const QImage& image, int quarterTurns) {
    const int turns = ((quarterTurns % 4) + 4) % 4;
    const QSize size = turns % 2 == 1 ? image.size().transposed() : image.size();
    QImage turned(size, QImage::Format_ARGB32_Premultiplied);
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(turns * 90.0);
    painter.drawImage(QPointF(-image.width() / 2.0, -image.height() / 2.0), image);
    painter.end();
    return turned;
}

QByteArray encodePng(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return {};
    return png;
}

} // namespace vemlok
