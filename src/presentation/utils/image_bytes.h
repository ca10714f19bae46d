#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace vemlok {

// Decodes the first frame of encoded image bytes upright after its EXIF orientation. With a
// longest side above zero, a larger image is decoded scaled down so that its long side is exactly
// that. Throws when the bytes cannot be decoded.
QImage decodeImageBytes(const QByteArray& bytes, int longestSide = 0);

// The encoded picture with its long side at most `longestSide`: the bytes as they are when it fits,
// otherwise the picture decoded scaled down (as it is stored, its orientation kept) and encoded
// again, so that the full picture is never held decoded. Throws when the bytes cannot be decoded.
QByteArray imageBytesWithinLongestSide(const QByteArray& bytes, int longestSide);

// The size of the picture as it is shown, after its EXIF orientation, read from its header; a side
// that cannot be read counts as 1.
QSize shownImageSize(const QByteArray& bytes);

// The image drawn turned clockwise by the quarter turns about the centre of a canvas of the turned
// size.
QImage turnedClockwise(const QImage& image, int quarterTurns);

// PNG bytes of the image; empty when it cannot be encoded.
QByteArray encodePng(const QImage& image);

} // namespace vemlok
