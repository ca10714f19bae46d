/*
 * Lists the system's printers and prints PDF bytes on one of them through Qt. The id handed out
 * with each listed printer is its system name, and printing looks the printer up again by that
 * name, so a printer removed in between is reported as an error. The printing itself runs in the
 * background: the bytes go through a temporary file into a PDF document, and each page is rendered
 * to an image that is then stretched onto the paper.
 */
#include "presentation/utils/printer_backend.h"

#include "core/async/background.h"
#include "core/error.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

namespace vemlok {
namespace {

// Fine enough for any office printer while a page stays some tens of megabytes in memory.
constexpr double printDpi = 300;
constexpr double printMarginMillimetres = 20;

} // namespace

bool printPdfOnPrinter(const QByteArray& pdf, const QString& jobName, QPrinter& printer) {
    // Loading from a file name finishes inside load(); from a device it would finish later.
    QTemporaryFile file;
    // The flush matters because the document opens the file by its name, and bytes still in this
    // object's buffer would be missing there. A short write counts as a failure too.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        throw Error(QStringLiteral("Kunde inte skriva PDF-dokumentet till en temporär fil"));
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None)
        throw Error(QStringLiteral("Kunde inte läsa PDF-dokumentet"));

    printer.setDocName(jobName);
    // Set before painting begins, so that the first page already has the margins from which the
    // paint area below is measured.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(printMarginMillimetres, printMarginMillimetres,
                                                printMarginMillimetres, printMarginMillimetres),
                                      QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin is (0, 0) because the painter's coordinates start at the corner inside the
    // margins, not at the paper's edge.
    const QRectF area(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    // Image pixels per printer dot, never above 1. A 1200 dpi printer gives 300 / 1200 = 0.25, so
    // 8000 dots across are rendered as 2000 pixels; a 150 dpi printer gives 1.
    const double pixelsPerDevicePixel = qMin(1.0, printDpi / printer.resolution());
    for (int page = 0; page < document.pageCount(); ++page) {
        // begin() has already opened the first sheet, so a new one is asked for only from the
        // second page on.
        if (page > 0 && !printer.newPage())
            break;
        // A landscape page of 842 x 595 points in an area of 2008 x 3035 dots becomes about 2008 x
        // 1419, and is then centred with some 808 dots free above and below.
        const QSizeF fitted = document.pagePointSize(page).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        // At least one pixel each way, since a very narrow page could round to zero and leave no
        // image to paint on.
        const QSize pixels(qMax(1, qRound(fitted.width() * pixelsPerDevicePixel)),
                           qMax(1, qRound(fitted.height() * pixelsPerDevicePixel)));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        // Transparent parts of the rendered page show this white instead of whatever lies beneath.
        image.fill(Qt::white);
        {
            const QImage rendered = document.render(page, pixels);
            QPainter onto(&image);
            onto.drawImage(0, 0, rendered);
        }
        painter.drawImage(target, image);
    }
    painter.end();
    return printer.printerState() != QPrinter::Aborted;
}

Task<QList<PrinterEntry>> QtPrinterBackend::listPrinters() {
    QList<PrinterEntry> printers;
    // The name serves as the id, and also as the display name when the description is blank.
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        printers.append({info.printerName(),
                         info.description().trimmed().isEmpty() ? info.printerName() : info.description(),
                         info.isDefault()});
    co_return printers;
}

Task<bool> QtPrinterBackend::printPdf(QString printerId, QByteArray pdf, QString jobName) {
    // The work owns its copies of the arguments, and the printer is created, used and destroyed
    // inside it. Errors thrown there reach the caller through the awaited task.
    auto printing = runInBackground([printerId, pdf = std::move(pdf), jobName] {
        const QPrinterInfo info = QPrinterInfo::printerInfo(printerId);
        if (info.isNull())
            throw Error(QStringLiteral("Skrivaren finns inte: ") + printerId);
        // A printer made from its info starts from the defaults, not from settings stored for it.
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setCopyCount(1);
        return printPdfOnPrinter(pdf, jobName, printer);
    });
    co_return co_await std::move(printing);
}

const Provider<std::shared_ptr<PrinterBackend>> printerBackendProvider(
    QStringLiteral("printerBackendProvider"),
    [](Ref&) -> std::shared_ptr<PrinterBackend> { return std::make_shared<QtPrinterBackend>(); });

} // namespace vemlok
