#pragma once

#include "core/async/next_turn.h"
#include "core/async/serial_queue.h"
#include "core/async/task.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSize>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace vemlok {

namespace detail {

// The one queue of PDF work for the UI thread, and the queue of first-page previews beside it.
SerialQueue& pdfGate();
SerialQueue& previewGate();

template <typename Job>
auto runPdfJob(Job job) -> decltype(job()) {
    co_await NextTurn();
    co_return co_await job();
}

} // namespace detail

// Runs every PDF rasterising and direct printing job of the application one at a time, in the
// order asked; only first-page previews run beside them, in their own queue and worker. Call it on the UI
// thread. The job starts in a later turn of the event loop, never inside this call; its result or error
// reaches only this caller, and the next job runs either way. A job must not wait for a job queued after it:
// both would wait for ever.
template <typename Job>
auto withPdfLock(Job job) -> decltype(job()) {
    return detail::pdfGate().run(
        [job = std::move(job)]() mutable { return detail::runPdfJob(std::move(job)); });
}

// How the pages of one use are rasterised: the resolution, lowered for a page whose longest side
// would come to more pixels than the bound.
struct PdfRasterQuality {
    double dpi = 0;
    int longestSide = 0;
};

// The first page at 120 dpi (at most 2,500 pixels on its longest side) as PNG, or none when the
// document has no page. Fails on bytes that are not a readable PDF and on a page that cannot be shown.
// Waits only for other first-page previews, never for the jobs of the PDF gate.
Task<std::optional<QByteArray>> renderPdfFirstPagePng(QByteArray bytes);

// Pages 0 to pageCount - 1 in the given quality, one PNG each; fewer for a shorter document.
Task<QList<QByteArray>> renderPdfAllPagesPng(QByteArray bytes, int pageCount, PdfRasterQuality quality);

// The pages of renderPdfAllPagesPng and how many pages the document has, so that a caller can say
// which were left out.
struct RenderedPdfPages {
    QList<QByteArray> pages;
    int documentPages = 0;
};
Task<RenderedPdfPages> renderPdfPagesCounted(QByteArray bytes, int pageCount, PdfRasterQuality quality);

// Pages of a PDF delivered one by one as PNG. Single subscription: nothing is rasterised until
// listen is called, and then one job of at most 40 pages at 110 dpi (at most 2,500 pixels on a
// page's longest side) is queued at the PDF gate.
class PdfPageStream final {
public:
    struct Listener {
        std::function<void(const QByteArray& png)> onPage;
        std::function<void(std::exception_ptr error)> onError;
        std::function<void()> onDone;
    };

    explicit PdfPageStream(QByteArray bytes);

    // Events arrive in later turns of the event loop: the pages in order, then at most one error,
    // then onDone. None arrives after the context is destroyed. A second listen throws.
    void listen(QObject* context, Listener listener);
    bool isListened() const;

    // Shared with the job that feeds the stream.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

PdfPageStream streamPdfPagesPng(QByteArray bytes);

namespace pdf_raster {

// Pages shown on screen and pages printed.
inline constexpr int shownLongestSide = 2500;
inline constexpr int printedLongestSide = 5000;
// A page larger than this on a side (the largest a PDF page may be) cannot be shown.
inline constexpr double largestPagePoints = 14400;

inline constexpr PdfRasterQuality firstPageQuality{120, shownLongestSide};
inline constexpr int streamPageCount = 40;
inline constexpr PdfRasterQuality streamQuality{110, shownLongestSide};

// The pixels a page of that size in points comes to in the quality; an empty size for a page that
// cannot be shown.
QSize pagePixels(QSizeF points, PdfRasterQuality quality);

// Rasterises pages 0 to pageCount - 1 on the calling thread and hands each PNG to onPage, which
// returns false to stop; gives the document's number of pages. Throws when the bytes are not a
// readable PDF or a page cannot be shown. For the worker process: the application rasterises through it.
int rasterisePages(const QByteArray& bytes, int pageCount, PdfRasterQuality quality,
                   const std::function<bool(QByteArray png)>& onPage);

} // namespace pdf_raster

} // namespace vemlok
