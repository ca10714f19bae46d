// The PDF worker: rasterises the PDFs the application sends over the standard input and answers
// with their pages as PNG on the standard output, one request after another, until the input ends.
// It runs apart from the application so that a document that hangs or exhausts the PDF library
// can be stopped by ending this process.

#include "core/error.h"
#include "core/worker/worker_program.h"
#include "presentation/utils/pdf_raster.h"
#include "presentation/utils/pdf_worker_protocol.h"

#include <QCoreApplication>

namespace {

using namespace vemlok;

// Room for a printed page of the largest size and the library around it.
constexpr std::size_t addressSpaceLimit = std::size_t(1536) << 20;

bool reply(const worker_program::Reply& send, pdf_worker::ReplyKind kind, const QByteArray& payload = {}) {
    return send(pdf_worker::encodeReply({kind, payload}));
}

bool rasterise(const QByteArray& frame, const worker_program::Reply& send) {
    const pdf_worker::Request request = pdf_worker::decodeRequest(frame);
    bool connected = true;
    try {
        const int documentPages = pdf_raster::rasterisePages(
            request.pdf, request.pageCount, request.quality, [&connected, &send](QByteArray png) {
                connected = reply(send, pdf_worker::ReplyKind::page, png);
                return connected;
            });
        if (connected)
            connected = reply(send, pdf_worker::ReplyKind::done, QByteArray::number(documentPages));
    } catch (const Error& failure) {
        connected = reply(send, pdf_worker::ReplyKind::failed, failure.message().toUtf8());
    } catch (const std::exception&) {
        connected = reply(send, pdf_worker::ReplyKind::failed, pdf_worker::failureText().toUtf8());
    }
    return connected;
}

} // namespace

int main(int argc, char* argv[]) {
    worker_program::limitResources(addressSpaceLimit);
    QCoreApplication app(argc, argv);
    return worker_program::serveRequests(rasterise);
}
