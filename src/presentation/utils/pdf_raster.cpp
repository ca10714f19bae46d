/*
 * Rasterises PDF pages in two halves: rasterisePages renders on the thread that calls it, while
 * the Task functions and PdfPageStream hand their bytes to pdf_worker::rasterise and gather the
 * PNGs that come back. Whole documents and streams pass through withPdfLock and use the documents
 * lane; first-page previews pass through previewGate and use the previews lane. The gates keep
 * each lane to the one job at a time that it accepts. A stream's state is shared by the stream
 * object, its coroutines and the page callback, and its context is checked before each call to the
 * listener.
 */
#include "presentation/utils/pdf_raster.h"

#include "core/error.h"
#include "presentation/utils/pdf_worker_client.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>

#include <cmath>
#include <stdexcept>

namespace vemlok {

namespace detail {

SerialQueue& pdfGate() {
    static SerialQueue gate;
    return gate;
}

SerialQueue& previewGate() {
    static SerialQueue gate;
    return gate;
}

} // namespace detail

namespace pdf_raster {

// A page of 595 x 842 points at 120 dpi gives 992 x 1403 pixels. One of 14400 x 7200 points would
// give 24000 x 12000, which a bound of 2500 brings down to 2500 x 1250.
QSize pagePixels(QSizeF points, PdfRasterQuality quality) {
    const auto showable = [](double side) {
        return std::isfinite(side) && side > 0 && side <= largestPagePoints;
    };
    if (!showable(points.width()) || !showable(points.height()))
        return {};
    QSizeF pixels = points * quality.dpi / 72.0;
    if (qMax(pixels.width(), pixels.height()) > quality.longestSide)
        pixels.scale(quality.longestSide, quality.longestSide, Qt::KeepAspectRatio);
    // A strip of 14400 x 1 points is scaled to about 2500 x 0.17; rounding alone would give a zero
    // side, which callers take for a page that cannot be shown.
    return QSize(qMax(1, qRound(pixels.width())), qMax(1, qRound(pixels.height())));
}

int rasterisePages(const QByteArray& bytes, int pageCount, PdfRasterQuality quality,
                   const std::function<bool(QByteArray png)>& onPage) {
    // Read from memory, never from a copy on disk: a worker that is ended mid-job leaves nothing
    // behind. A device that holds the whole document is read within load().
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&source);
    if (document.status() != QPdfDocument::Status::Ready)
        throw Error(QStringLiteral("Kunde inte läsa PDF-dokumentet"));
    // A count of zero or below renders nothing, yet the document is still opened and its page
    // count returned.
    const int pages = qMin(pageCount, document.pageCount());
    for (int index = 0; index < pages; ++index) {
        const QSize pixels = pagePixels(document.pagePointSize(index), quality);
        if (pixels.isEmpty())
            throw Error(QStringLiteral("Sidan %1 av PDF-dokumentet har en storlek som inte kan visas")
                            .arg(index + 1));
        const QImage image = document.render(index, pixels);
        if (image.isNull())
            throw Error(QStringLiteral("Kunde inte rendera sidan %1 av PDF-dokumentet").arg(index + 1));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            throw Error(QStringLiteral("Kunde inte koda sidan %1 som PNG").arg(index + 1));
        if (!onPage(std::move(png)))
            break;
    }
    // The count of the whole document, also when onPage stopped the loop or fewer pages were asked
    // for.
    return document.pageCount();
}

} // namespace pdf_raster

namespace {

Task<std::optional<QByteArray>> firstPageJob(QByteArray bytes) {
    // Held by both the callback and this coroutine, since the worker connection keeps the
    // callback. It stays empty when the job ends without a page.
    auto first = std::make_shared<std::optional<QByteArray>>();
    auto rendering = pdf_worker::rasterise(pdf_worker::Lane::previews, std::move(bytes), 1,
                                           pdf_raster::firstPageQuality, [first](QByteArray png) {
                                               *first = std::move(png);
                                               return true;
                                           });
    co_await std::move(rendering);
    co_return std::move(*first);
}

Task<RenderedPdfPages> pagesJob(QByteArray bytes, int pageCount, PdfRasterQuality quality) {
    auto pages = std::make_shared<QList<QByteArray>>();
    auto rendering = pdf_worker::rasterise(pdf_worker::Lane::documents, std::move(bytes), pageCount, quality,
                                           [pages](QByteArray png) {
                                               pages->append(std::move(png));
                                               return true;
                                           });
    const std::optional<int> documentPages = co_await std::move(rendering);
    // An end reply without a readable number leaves documentPages empty; the pages received are
    // counted instead, so three PNGs give 3.
    co_return RenderedPdfPages{std::move(*pages), documentPages.value_or(int(pages->size()))};
}

Task<QList<QByteArray>> onlyPages(Task<RenderedPdfPages> rendering) {
    RenderedPdfPages rendered = co_await std::move(rendering);
    co_return std::move(rendered.pages);
}

} // namespace

Task<std::optional<QByteArray>> renderPdfFirstPagePng(QByteArray bytes) {
    // The bytes are moved from closure to closure into the job, which can therefore run only once.
    return detail::previewGate().run([bytes = std::move(bytes)]() mutable {
        return detail::runPdfJob(
            [bytes = std::move(bytes)]() mutable { return firstPageJob(std::move(bytes)); });
    });
}

Task<QList<QByteArray>> renderPdfAllPagesPng(QByteArray bytes, int pageCount, PdfRasterQuality quality) {
    return onlyPages(renderPdfPagesCounted(std::move(bytes), pageCount, quality));
}

Task<RenderedPdfPages> renderPdfPagesCounted(QByteArray bytes, int pageCount, PdfRasterQuality quality) {
    return withPdfLock([bytes = std::move(bytes), pageCount, quality]() mutable {
        return pagesJob(std::move(bytes), pageCount, quality);
    });
}

struct PdfPageStream::State {
    QByteArray bytes;
    bool listened = false;
    QPointer<QObject> context;
    Listener listener;

    // The QPointer turns null when the context is destroyed, and is null from the start if listen
    // was given no context; either way nothing is delivered.
    bool deliverable() const { return context != nullptr; }
};

namespace {

using StreamState = std::shared_ptr<PdfPageStream::State>;

// A stream whose context is gone stops its worker at the next page and frees the gate.
Task<void> streamJob(StreamState state) {
    // The context may have gone while the job waited at the gate; no worker is then asked for
    // anything.
    if (!state->deliverable())
        co_return;
    auto rendering =
        pdf_worker::rasterise(pdf_worker::Lane::documents, state->bytes, pdf_raster::streamPageCount,
                              pdf_raster::streamQuality, [state](QByteArray png) {
                                  if (!state->deliverable())
                                      return false;
                                  if (state->listener.onPage)
                                      state->listener.onPage(png);
                                  // Asked again because the listener may itself have destroyed the
                                  // context while handling the page.
                                  return state->deliverable();
                              });
    co_await std::move(rendering);
}

// Takes the state by value so that the detached coroutine keeps it alive after the PdfPageStream
// is gone. A failure is held until the gate's job is over, then told before onDone, which follows
// both success and failure.
Task<void> runStream(StreamState state) {
    auto job = withPdfLock([state] { return streamJob(state); });
    std::exception_ptr failure;
    try {
        co_await std::move(job);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!state->deliverable())
        co_return;
    if (failure && state->listener.onError)
        state->listener.onError(failure);
    // onError may have destroyed the context, so the check above no longer holds here.
    if (state->deliverable() && state->listener.onDone)
        state->listener.onDone();
}

} // namespace

PdfPageStream::PdfPageStream(QByteArray bytes)
    : m_state(std::make_shared<State>()) {
    m_state->bytes = std::move(bytes);
}

void PdfPageStream::listen(QObject* context, Listener listener) {
    // The flag lies in the shared state, so a copy of a stream that was listened to counts as
    // listened to as well.
    if (m_state->listened)
        throw std::logic_error("PdfPageStream has already been listened to");
    m_state->listened = true;
    m_state->context = context;
    m_state->listener = std::move(listener);
    runStream(m_state).detach();
}

bool PdfPageStream::isListened() const {
    return m_state->listened;
}

PdfPageStream streamPdfPagesPng(QByteArray bytes) {
    return PdfPageStream(std::move(bytes));
}

} // namespace vemlok
