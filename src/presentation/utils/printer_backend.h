#pragma once

#include "core/providers/provider.h"
#include "presentation/utils/printer_entry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QPrinter;

namespace vemlok {

template <typename T>
class Task;

// Listing printers and printing a PDF directly, behind one interface so that the print dialogs can
// be tried without a printer.
class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;

    // Fails when the list cannot be had.
    virtual Task<QList<PrinterEntry>> listPrinters() = 0;
    // One copy of the document to the printer: true when it was printed, false when it was not
    // (refused or aborted); fails with an error otherwise. Callers queue it at the PDF gate.
    virtual Task<bool> printPdf(QString printerId, QByteArray pdf, QString jobName) = 0;
};

// The printers of the system through Qt Print Support.
class QtPrinterBackend final : public PrinterBackend {
public:
    Task<QList<PrinterEntry>> listPrinters() override;
    Task<bool> printPdf(QString printerId, QByteArray pdf, QString jobName) override;
};

// Sets the job name, A4 with 20 mm margins, and paints every page of the PDF onto the printer, each
// page rasterised and fitted inside the margins. False when painting cannot begin or the printer
// ends aborted; throws when the bytes are not a readable PDF. Runs on the calling thread.
bool printPdfOnPrinter(const QByteArray& pdf, const QString& jobName, QPrinter& printer);

extern const Provider<std::shared_ptr<PrinterBackend>> printerBackendProvider;

} // namespace vemlok
