#pragma once

#include "core/async/task.h"
#include "presentation/utils/pdf_raster.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace vemlok {

// The program that rasterises PDFs for this one: vemlok_pdf_worker beside the running program
// unless set otherwise. A change takes effect when the next worker starts.
void setPdfWorkerCommand(QString program, QStringList arguments = {});

// The longest wait for the next page (the first one includes reading the document); a worker that
// takes longer is ended. Returns the limit it replaces.
std::chrono::milliseconds setPdfPageTimeLimit(std::chrono::milliseconds limit);
inline constexpr std::chrono::milliseconds defaultPdfPageTimeLimit{20000};

// The longest a whole job may take, however steadily its pages come; a worker that takes longer is
// ended. Returns the limit it replaces.
std::chrono::milliseconds setPdfJobTimeLimit(std::chrono::milliseconds limit);
inline constexpr std::chrono::milliseconds defaultPdfJobTimeLimit{60000};

namespace pdf_worker {

// Each lane has its own worker process, so that a first-page preview does not wait behind a long
// document job.
enum class Lane { documents, previews };

// Rasterises pages 0 to pageCount - 1 in the worker process, handing each PNG to onPage on this
// thread as it arrives; onPage returns false to stop. The worker stays for the next job, unless it
// was stopped, failed to answer in time or ended: then it is ended and the next job starts a new
// one. Fails with the worker's own error, or with "Kunde inte visa PDF-filen." when the worker took
// too long or ended. Gives the document's number of pages, none when onPage stopped it. One job at a
// time per lane, on the UI thread: run it at the lane's gate.
Task<std::optional<int>> rasterise(Lane lane, QByteArray bytes, int pageCount, PdfRasterQuality quality,
                                   std::function<bool(QByteArray png)> onPage);

} // namespace pdf_worker

} // namespace vemlok
