#pragma once

#include "presentation/utils/pdf_raster.h"

#include <QByteArray>

#include <optional>

namespace vemlok::pdf_worker {

// What the application and the PDF worker process say to each other, each in a frame of its own
// (see core/worker/worker_frames.h).

struct Request {
    int pageCount = 0;
    PdfRasterQuality quality;
    QByteArray pdf;
};

// The worker answers a request with its pages, then one failure or one end.
enum class ReplyKind : quint8 { page = 1, failed = 2, done = 3 };

struct Reply {
    ReplyKind kind = ReplyKind::done;
    // The PNG of a page, the UTF-8 text of a failure, or the document's number of pages in decimal.
    QByteArray payload;
};

// The number of pages an end reply gives; none when it gives no number.
std::optional<int> decodeDocumentPages(const QByteArray& payload);

// What a job says when the worker could not finish it.
inline QString failureText() {
    return QStringLiteral("Kunde inte visa PDF-filen.");
}

QByteArray encodeRequest(const Request& request);
// Throws on bytes that are not a request.
Request decodeRequest(const QByteArray& bytes);

QByteArray encodeReply(const Reply& reply);
// Throws on bytes that are not a reply.
Reply decodeReply(const QByteArray& bytes);

} // namespace vemlok::pdf_worker
