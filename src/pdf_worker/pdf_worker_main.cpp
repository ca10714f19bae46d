// The PDF worker: rasterises the PDFs the application sends over the standard input and answers
// with their pages as PNG on the standard output, one request after another, until the input ends.
// It runs apart from the application so that a document that hangs or exhausts the PDF library
// can be stopped by ending this process.

#include "core/error.h"
#include "presentation/utils/pdf_raster.h"
#include "presentation/utils/pdf_worker_protocol.h"

#include <QCoreApplication>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace vemlok;

// Room for a printed page of the largest size and the library around it.
constexpr rlim_t addressSpaceLimit = rlim_t(1536) << 20;

void limitResources() {
    // Ends with the application, even when the application was killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers reserve far more address space than they use.
    const rlimit limit{addressSpaceLimit, addressSpaceLimit};
    setrlimit(RLIMIT_AS, &limit);
#endif
}

bool readExactly(int fd, char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size_t(size));
        if (got <= 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

std::optional<QByteArray> readFrame(int fd) {
    char header[pdf_worker::frameHeaderSize];
    if (!readExactly(fd, header, sizeof header))
        return std::nullopt;
    QByteArray payload(pdf_worker::frameLength(header), Qt::Uninitialized);
    if (!readExactly(fd, payload.data(), payload.size()))
        return std::nullopt;
    return payload;
}

bool reply(int fd, pdf_worker::ReplyKind kind, const QByteArray& payload = {}) {
    return writeAll(fd, pdf_worker::framed(pdf_worker::encodeReply({kind, payload})));
}

} // namespace

int main(int argc, char* argv[]) {
    limitResources();
    QCoreApplication app(argc, argv);
    // Replies go to the standard output as it was; whatever a library prints goes to the error output.
    const int replies = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    try {
        while (const auto frame = readFrame(STDIN_FILENO)) {
            const pdf_worker::Request request = pdf_worker::decodeRequest(*frame);
            bool connected = true;
            try {
                const int documentPages = pdf_raster::rasterisePages(
                    request.pdf, request.pageCount, request.quality, [&connected, replies](QByteArray png) {
                        connected = reply(replies, pdf_worker::ReplyKind::page, png);
                        return connected;
                    });
                if (connected)
                    connected =
                        reply(replies, pdf_worker::ReplyKind::done, QByteArray::number(documentPages));
            } catch (const Error& failure) {
                connected = reply(replies, pdf_worker::ReplyKind::failed, failure.message().toUtf8());
            } catch (const std::exception&) {
                connected = reply(replies, pdf_worker::ReplyKind::failed, pdf_worker::failureText().toUtf8());
            }
            if (!connected)
                return 1;
        }
    } catch (const std::exception&) {
        // A request that cannot be read: the application starts another worker.
        return 1;
    }
    return 0;
}
