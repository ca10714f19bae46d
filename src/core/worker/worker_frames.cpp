/*
 * Builds and splits the length-prefixed frames that both ends of a worker's pipes exchange. One
 * side wraps a payload, the other collects bytes in a buffer and takes frames off its front.
 */
#include "core/worker/worker_frames.h"

#include "core/error.h"

#include <QtEndian>

namespace vemlok::worker_frames {
namespace {

// Far beyond any attachment, page or document, well inside what one QByteArray holds.
constexpr quint32 largestFrame = 1u << 30;

} // namespace

QByteArray framed(const QByteArray& payload) {
    QByteArray frame(headerSize, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), frame.data());
    return frame + payload;
}

quint32 lengthOf(const char* header) {
    const quint32 length = qFromBigEndian<quint32>(header);
    // Checked before a caller waits for or allocates that many bytes.
    if (length > largestFrame)
        throw Error(QStringLiteral("Ogiltigt meddelande från en hjälpprocess"));
    return length;
}

std::optional<QByteArray> takeFrame(QByteArray& buffer) {
    if (buffer.size() < headerSize)
        return std::nullopt;
    const quint32 length = lengthOf(buffer.constData());
    // With 7 bytes buffered and a length of 5, 7 - 4 = 3 is too few, so the buffer stays as it is.
    if (buffer.size() - headerSize < qsizetype(length))
        return std::nullopt;
    QByteArray frame = buffer.mid(headerSize, length);
    buffer.remove(0, headerSize + length);
    return frame;
}

} // namespace vemlok::worker_frames
