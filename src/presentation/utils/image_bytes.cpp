#include "presentation/utils/image_bytes.h"

#include "core/error.h"
#include "presentation/utils/png_rows.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace vemlok {
namespace {

bool swapsSides(QImageIOHandler::Transformations transformation) {
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

// The size scaled down so that its long side is the bound; the size as it is when it fits.
QSize withinLongestSide(QSize size, int longestSide) {
    const bool landscape = size.width() >= size.height();
    const int longSide = landscape ? size.width() : size.height();
    if (longSide <= longestSide)
        return size;
    const int shortSide = landscape ? size.height() : size.width();
    const int scaledShort = qMax(1, qRound(double(shortSide) * longestSide / longSide));
    return landscape ? QSize(longestSide, scaledShort) : QSize(scaledShort, longestSide);
}

} // namespace

QImage decodeImageBytes(const QByteArray& bytes, int longestSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Only a decoder that scales while decoding reports the size it will produce; others (a GIF's
    // logical screen differs from its first frame's) are scaled once decoded.
    const QSize stored = reader.size();
    if (longestSide > 0 && stored.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const QSize bounded = withinLongestSide(stored, longestSide);
        if (bounded != stored)
            reader.setScaledSize(bounded);
    }
    QImage image = reader.read();
    // The reader refuses a PNG whose decoded form would pass its memory bound, though only a
    // smaller one is wanted.
    if (image.isNull())
        image = decodePngScaledDown(bytes, longestSide);
    if (image.isNull())
        throw Error(QStringLiteral("Kunde inte läsa bilden."));
    if (longestSide > 0) {
        const QSize bounded = withinLongestSide(image.size(), longestSide);
        if (bounded != image.size())
            image = image.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

QByteArray imageBytesWithinLongestSide(const QByteArray& bytes, int longestSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stored = reader.size();
    if (stored.isValid() && withinLongestSide(stored, longestSide) == stored)
        return bytes;
    // Upright once scaled: the orientation of the original is not carried over.
    const QImage scaled = decodeImageBytes(bytes, longestSide);
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    if (!scaled.save(&out, scaled.hasAlphaChannel() ? "PNG" : "JPEG", scaled.hasAlphaChannel() ? -1 : 90))
        throw Error(QStringLiteral("Kunde inte läsa bilden."));
    return encoded;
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
