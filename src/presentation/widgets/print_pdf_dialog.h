#pragma once

#include "presentation/utils/printer_entry.h"
#include "presentation/widgets/scrim_dialog.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vemlok {

template <typename T>
class BoundTask;

class PrinterBackend;

// The destination value of "Spara som PDF".
inline const QString saveAsPdfDestination = QStringLiteral("__save_as_pdf__");

// The file name as given when it ends with ".pdf" in any letter case, else with ".pdf" appended.
QString pdfFileNameOf(const QString& fileName);

// Saves a PDF through the native save dialog, offered as pdfFileNameOf(fileName) with the type
// "PDF"; says "Sparad: " and the path, or "Kunde inte spara filen: " and the error.
Task<void> savePdfBytes(const QWidget* context, QString fileName, QByteArray bytes);

// The generic print dialog: the first 40 pages as preview. Completes when it has closed.
Task<void> showPrintPdfDialog(QByteArray bytes, const QWidget* context, QString fileName);

using SavePdfRoutine = std::function<Task<void>(const QWidget* context, QString fileName, QByteArray bytes)>;

// Sends a finished PDF to a printer of the backend, in copies, or saves it through the save
// routine. The preview is given by the opener.
class PrintPdfDialog final : public ScrimDialog {
    Q_OBJECT

public:
    PrintPdfDialog(const QWidget* context, QByteArray bytes, QString fileName, QWidget* preview,
                   SavePdfRoutine save, std::shared_ptr<PrinterBackend> printers);

    // Opens a print dialog over the context with the printers of the context's container.
    static Task<void> show(const QWidget* context, QByteArray bytes, QString fileName, QWidget* preview,
                           SavePdfRoutine save);

    QString destination() const { return m_destination; }
    int copies() const { return m_copies; }
    bool isBusy() const { return m_busy; }

protected:
    QRect cardGeometry(QSize area) const override;

private:
    BoundTask<void> loadPrinters();
    BoundTask<void> confirm();
    BoundTask<void> printCopies(PrinterEntry printer);
    void showPrinters(QList<PrinterEntry> printers, QString destination);
    void setDestination(const QString& destination);
    void setCopies(int copies);
    void setBusy(bool busy);
    void refresh();

    QByteArray m_bytes;
    QString m_fileName;
    SavePdfRoutine m_save;
    std::shared_ptr<PrinterBackend> m_backend;
    QList<PrinterEntry> m_printers;
    QString m_destination;
    int m_copies = 1;
    bool m_busy = false;

    QStackedWidget* m_fields;
    QComboBox* m_destinationBox;
    QWidget* m_copiesField;
    QLabel* m_copiesLabel;
    QToolButton* m_minus;
    QToolButton* m_plus;
    QToolButton* m_close;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    QWidget* m_confirmBusy;
};

} // namespace vemlok
