#pragma once

#include <QByteArray>
#include <QImage>

namespace vemlok {

// Decodes PNG bytes one row at a time, scaled down as the rows come so that the long side is at most
// `longestSide`: a picture far beyond the image reader's memory bound (a scanned drawing of hundreds
// of megapixels) is never held whole. Null when the bytes are no PNG, are broken or are interlaced
// (whose rows only come whole at the end).
QImage decodePngScaledDown(const QByteArray& bytes, int longestSide);

} // namespace vemlok
