/*
 * Turns requests and replies into bytes and back for the two processes. A request is a QDataStream
 * record whose fields must be written and read in the same order and widths; a reply is one byte
 * of kind followed by its raw payload.
 */
#include "presentation/utils/pdf_worker_protocol.h"

#include "core/error.h"

#include <QDataStream>
#include <QIODevice>

namespace vemlok::pdf_worker {
namespace {

[[noreturn]] void malformed() {
    throw Error(QStringLiteral("Ogiltigt meddelande från PDF-processen"));
}

} // namespace

QByteArray encodeRequest(const Request& request) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(request.pageCount) << request.quality.dpi << qint32(request.quality.longestSide)
           << request.pdf;
    return bytes;
}

Request decodeRequest(const QByteArray& bytes) {
    QDataStream stream(bytes);
    qint32 pageCount = 0;
    qint32 longestSide = 0;
    Request request;
    stream >> pageCount >> request.quality.dpi >> longestSide >> request.pdf;
    // Written as a negated comparison so that a NaN dpi is refused too. A page count of zero is
    // accepted.
    if (stream.status() != QDataStream::Ok || pageCount < 0 || longestSide <= 0 || !(request.quality.dpi > 0))
        malformed();
    request.pageCount = pageCount;
    request.quality.longestSide = longestSide;
    return request;
}

QByteArray encodeReply(const Reply& reply) {
    // An end reply for twelve pages is the byte 3 followed by the text "12".
    return char(reply.kind) + reply.payload;
}

Reply decodeReply(const QByteArray& bytes) {
    if (bytes.isEmpty())
        malformed();
    const auto kind = ReplyKind(quint8(bytes.front()));
    if (kind != ReplyKind::page && kind != ReplyKind::failed && kind != ReplyKind::done)
        malformed();
    return Reply{kind, bytes.mid(1)};
}

std::optional<int> decodeDocumentPages(const QByteArray& payload) {
    bool ok = false;
    const int pages = payload.toInt(&ok);
    // "12" gives 12, while an empty payload or "-1" gives none instead of an error.
    if (!ok || pages < 0)
        return std::nullopt;
    return pages;
}

} // namespace vemlok::pdf_worker
