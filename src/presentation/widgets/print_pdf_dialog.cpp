/*
 * Lets the user send a PDF to a printer or save it as a file, with a preview beside the choices.
 * The constructor builds the controls, then starts loadPrinters(), whose result showPrinters()
 * puts in place of the spinner. Destination, copies and busy state live in members; their setters
 * end in refresh(), which brings the controls in line with them. confirm() then branches to the
 * save routine or to printCopies(), and both close the dialog with accept(), except when printing
 * throws.
 */
#include "presentation/widgets/print_pdf_dialog.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/export_utils.h"
#include "presentation/utils/failure_text.h"
#include "presentation/utils/pdf_raster.h"
#include "presentation/utils/printer_backend.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/print_pdf_preview.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_label.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vemlok {
namespace {

// The panel keeps this width, and the preview takes the rest of the card.
constexpr int panelWidth = 360;
constexpr int maxCopies = 99;

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 30);"));
    return line;
}

// A caption in the label style and the muted colour, 8 pixels above its control.
QWidget* field(const QString& caption, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* label = makeTextLabel(caption, TextStyle::labelLarge, QFont::Normal, box);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
    layout->addWidget(control);
    return box;
}

} // namespace

QString pdfFileNameOf(const QString& fileName) {
    return fileName.toLower().endsWith(QStringLiteral(".pdf")) ? fileName : fileName + QStringLiteral(".pdf");
}

Task<void> savePdfBytes(const QWidget* context, QString fileName, QByteArray bytes) {
    return saveBytesWithDialog(context, std::move(bytes),
                               {.suggestedFileName = pdfFileNameOf(fileName),
                                .fileType = FileTypeGroup{QStringLiteral("PDF"), QStringLiteral("pdf")},
                                .savedLead = QStringLiteral("Sparad: "),
                                .failedLead = QStringLiteral("Kunde inte spara filen: ")});
}

Task<void> showPrintPdfDialog(QByteArray bytes, const QWidget* context, QString fileName) {
    // The preview gets its own copy of the byte array here, before the next line moves the bytes
    // into the dialog.
    auto* preview = new PrintPdfPreview(bytes);
    return PrintPdfDialog::show(context, std::move(bytes), std::move(fileName), preview, savePdfBytes);
}

Task<void> PrintPdfDialog::show(const QWidget* context, QByteArray bytes, QString fileName, QWidget* preview,
                                SavePdfRoutine save) {
    // The preview is the dialog's once it stands; until then a failure must not leak it.
    std::unique_ptr<QWidget> pending(preview);
    // The container is read while the preview is still held by the unique_ptr, so an exception
    // here deletes it. The release comes with the constructor call.
    auto printers = ProviderScope::containerOf(context).read(printerBackendProvider);
    auto* dialog = new PrintPdfDialog(context, std::move(bytes), std::move(fileName), pending.release(),
                                      std::move(save), printers);
    return dialog->openUntilClosed();
}

PrintPdfDialog::PrintPdfDialog(const QWidget* context, QByteArray bytes, QString fileName, QWidget* preview,
                               SavePdfRoutine save, std::shared_ptr<PrinterBackend> printers)
    : ScrimDialog(context)
    , m_bytes(std::move(bytes))
    , m_fileName(std::move(fileName))
    , m_save(std::move(save))
    , m_backend(std::move(printers)) {
    setObjectName(QStringLiteral("printPdfDialog"));
    // The card is one row without margins: the preview pane stretches and the panel has a fixed
    // width.
    auto* row = new QHBoxLayout(card());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* previewPane = new QFrame(card());
    previewPane->setObjectName(QStringLiteral("printPreviewPane"));
    previewPane->setAutoFillBackground(true);
    QPalette dark = previewPane->palette();
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2d, 0x31));
    previewPane->setPalette(dark);
    previewPane->setStyleSheet(QStringLiteral("QFrame#printPreviewPane { background-color: #2b2d31; }"));
    auto* previewLayout = new QVBoxLayout(previewPane);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    // Gives the preview a Qt parent, so from here it is deleted together with the dialog.
    preview->setParent(previewPane);
    previewLayout->addWidget(preview);
    row->addWidget(previewPane, 1);

    auto* panel = new QWidget(card());
    panel->setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(
        makeTextLabel(QStringLiteral("Skriv ut"), TextStyle::titleLarge, QFont::DemiBold, panel), 1);
    m_close = makeIconButton(QStringLiteral("Stäng"), panel);
    m_close->setObjectName(QStringLiteral("printClose"));
    m_close->setIcon(materialIcon(QStringLiteral("close"), palette().color(QPalette::WindowText)));
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(divider(panel));

    // Page 0 is the spinner and page 1 the fields. showPrinters() switches by the index 1, so the
    // two must be added in this order.
    m_fields = new QStackedWidget(panel);
    auto* loading = new QWidget(m_fields);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new ProgressCircle(32, 3, loading);
    spinner->setObjectName(QStringLiteral("printLoading"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_fields->addWidget(loading);

    auto* scroll = new QScrollArea(m_fields);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 4, 0, 4);
    listLayout->setSpacing(18);
    m_destinationBox = new QComboBox(list);
    m_destinationBox->setObjectName(QStringLiteral("printDestination"));
    // Sizes the box by a minimum of ten characters instead of its longest entry, so a long printer
    // name cannot force the fixed panel wider.
    m_destinationBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_destinationBox->setMinimumContentsLength(10);
    // The activated signal comes from a user's choice and not from setCurrentIndex(), so refresh()
    // can set the index without calling back into setDestination().
    connect(m_destinationBox, &QComboBox::activated, this,
            [this](int index) { setDestination(m_destinationBox->itemData(index).toString()); });
    listLayout->addWidget(field(QStringLiteral("Destination"), m_destinationBox, list));
    auto* pages = new QLineEdit(QStringLiteral("Alla"), list);
    pages->setObjectName(QStringLiteral("printPages"));
    // This field only informs: the print call takes the whole document and no page range.
    pages->setReadOnly(true);
    listLayout->addWidget(field(QStringLiteral("Sidor"), pages, list));

    auto* copiesRow = new QWidget(list);
    auto* copiesLayout = new QHBoxLayout(copiesRow);
    copiesLayout->setContentsMargins(0, 0, 0, 0);
    m_minus = makeIconButton(QStringLiteral("Färre kopior"), copiesRow);
    m_minus->setObjectName(QStringLiteral("printCopiesMinus"));
    m_minus->setIcon(materialIcon(QStringLiteral("remove"), palette().color(QPalette::WindowText)));
    m_copiesLabel = new QLabel(copiesRow);
    m_copiesLabel->setObjectName(QStringLiteral("printCopies"));
    m_copiesLabel->setTextFormat(Qt::PlainText);
    m_copiesLabel->setAlignment(Qt::AlignCenter);
    m_copiesLabel->setMinimumWidth(40);
    m_plus = makeIconButton(QStringLiteral("Fler kopior"), copiesRow);
    m_plus->setObjectName(QStringLiteral("printCopiesPlus"));
    m_plus->setIcon(materialIcon(QStringLiteral("add"), palette().color(QPalette::WindowText)));
    // The buttons step without checking the range, as setCopies() clamps the value.
    connect(m_minus, &QToolButton::clicked, this, [this] { setCopies(m_copies - 1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { setCopies(m_copies + 1); });
    copiesLayout->addWidget(m_minus);
    copiesLayout->addWidget(m_copiesLabel);
    copiesLayout->addWidget(m_plus);
    copiesLayout->addStretch(1);
    // The caption and its row are kept as one widget, so refresh() can hide both together when
    // saving.
    m_copiesField = field(QStringLiteral("Kopior"), copiesRow, list);
    m_copiesField->setObjectName(QStringLiteral("printCopiesField"));
    listLayout->addWidget(m_copiesField);
    listLayout->addStretch(1);
    scroll->setWidget(list);
    m_fields->addWidget(scroll);
    column->addWidget(m_fields, 1);
    column->addWidget(divider(panel));

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = makeButton(ButtonKind::text, QStringLiteral("Avbryt"), panel);
    m_cancel->setObjectName(QStringLiteral("printCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(m_cancel);
    m_confirm = makeButton(ButtonKind::filled, QString(), panel);
    m_confirm->setObjectName(QStringLiteral("printConfirm"));
    m_confirmBusy = new ProgressCircle(16, 2, m_confirm);
    m_confirmBusy->move(14, 0);
    m_confirmBusy->hide();
    // The click handler cannot wait for the coroutine, so it is started and detached.
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm().detach(); });
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    row->addWidget(panel);

    // Both calls come last because they use the controls built above: refresh() sets their first
    // state, and loadPrinters() leads to showPrinters(), which fills the box.
    refresh();
    loadPrinters().detach();
}

QRect PrintPdfDialog::cardGeometry(QSize area) const {
    // At most 980 x 720, with at least 24 pixels left free on each side. An area of 1200 x 700
    // gives min(980, 1152) = 980 by min(720, 652) = 652, placed at (110, 24).
    const QSize size(qMin(980, area.width() - 48), qMin(720, area.height() - 48));
    return QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
}

// Fetches the printers and picks the first destination: the default printer, else the first usable
// one, else saving as PDF. Each way out goes through showPrinters(), so the spinner gives way
// after a failure too.
BoundTask<void> PrintPdfDialog::loadPrinters() {
    QList<PrinterEntry> printers;
    try {
        auto listing = m_backend->listPrinters();
        printers = co_await std::move(listing);
    } catch (const std::exception&) {
        // Without a list only saving is offered.
        showPrinters({}, saveAsPdfDestination);
        co_return;
    }
    QList<PrinterEntry> usable;
    for (const PrinterEntry& printer : printers) {
        // A name that is empty or only spaces would give a blank row in the box, so such a printer
        // is left out.
        if (!printer.displayName.trimmed().isEmpty())
            usable.append(printer);
    }
    QString destination = saveAsPdfDestination;
    // The search runs over the usable printers. A default printer that was left out above is
    // therefore not chosen, and the first usable one takes its place.
    const auto preferred =
        std::find_if(usable.begin(), usable.end(), [](const auto& p) { return p.isDefault; });
    if (preferred != usable.end())
        destination = preferred->id;
    else if (!usable.isEmpty())
        destination = usable.first().id;
    showPrinters(std::move(usable), destination);
}

void PrintPdfDialog::showPrinters(QList<PrinterEntry> printers, QString destination) {
    m_printers = std::move(printers);
    // The box is rebuilt from the start, with saving as its first row. Each row carries its
    // destination value as item data, which the activated handler and refresh() both rely on.
    m_destinationBox->clear();
    const QColor iconColor = palette().color(QPalette::WindowText);
    m_destinationBox->addItem(materialIcon(QStringLiteral("picture_as_pdf"), iconColor),
                              QStringLiteral("Spara som PDF"), saveAsPdfDestination);
    for (const PrinterEntry& printer : m_printers)
        m_destinationBox->addItem(materialIcon(QStringLiteral("print"), iconColor), printer.displayName,
                                  printer.id);
    m_fields->setCurrentIndex(1);
    // Must follow the filling of the box, because refresh() looks the destination up among its
    // rows.
    setDestination(destination);
}

void PrintPdfDialog::setDestination(const QString& destination) {
    m_destination = destination;
    refresh();
}

void PrintPdfDialog::setCopies(int copies) {
    // Keeps the count within 1 to 99 whatever the caller passes: 0 becomes 1 and 100 becomes 99.
    m_copies = qBound(1, copies, maxCopies);
    refresh();
}

void PrintPdfDialog::setBusy(bool busy) {
    m_busy = busy;
    refresh();
}

// Derives the state of the controls from m_destination, m_copies and m_busy. It may be called at
// any time after construction of the controls, and new state that affects them belongs here rather
// than in the handlers.
void PrintPdfDialog::refresh() {
    const bool saving = m_destination == saveAsPdfDestination;
    const int index = m_destinationBox->findData(m_destination);
    // While the box is still empty the lookup gives -1, and the selection is left as it is.
    if (index >= 0)
        m_destinationBox->setCurrentIndex(index);
    m_destinationBox->setEnabled(!m_busy);
    // Copies mean nothing for a saved file, so the field is shown for printers only. The count
    // itself is kept and returns with the next printer.
    m_copiesField->setVisible(!saving);
    m_copiesLabel->setText(QString::number(m_copies));
    m_minus->setEnabled(m_copies > 1 && !m_busy);
    m_plus->setEnabled(m_copies < maxCopies && !m_busy);
    m_close->setEnabled(!m_busy);
    m_cancel->setEnabled(!m_busy);
    m_confirm->setEnabled(!m_busy);
    m_confirm->setText(saving ? QStringLiteral("Spara") : QStringLiteral("Skriv ut"));
    // The icon is dropped while busy, since the progress circle is shown at the left of the same
    // button.
    m_confirm->setIcon(m_busy ? QIcon()
                              : materialIcon(saving ? QStringLiteral("save") : QStringLiteral("print"),
                                             palette().color(QPalette::HighlightedText)));
    m_confirmBusy->setVisible(m_busy);
    // Centres the circle vertically for the button's present height: a button of 40 and a circle
    // of 16 give y = 12.
    m_confirmBusy->move(12, (m_confirm->height() - m_confirmBusy->sizeHint().height()) / 2);
}

BoundTask<void> PrintPdfDialog::confirm() {
    // A second start while copies are being sent would send them twice.
    if (m_busy)
        co_return;
    if (m_destination == saveAsPdfDestination) {
        try {
            // The dialog closes after saving; its window keeps the message.
            const QWidget* context = parentWidget() ? parentWidget() : this;
            auto saving = m_save(context, m_fileName, m_bytes);
            co_await std::move(saving);
        } catch (const std::exception&) {
            // The save routine tells its own failures.
        }
        // Reached after a save that returned and after one that threw, so the dialog closes in
        // both cases.
        accept();
        co_return;
    }
    // The list is empty until loadPrinters() has filled it, and first() below needs at least one
    // entry.
    if (m_printers.isEmpty())
        co_return;
    const auto chosen = std::find_if(m_printers.begin(), m_printers.end(),
                                     [this](const PrinterEntry& p) { return p.id == m_destination; });
    // A destination that matches no printer falls back to the first one. The entry is passed by
    // value, so the coroutine holds its own copy while it waits.
    auto printing = printCopies(chosen != m_printers.end() ? *chosen : m_printers.first());
    co_await std::move(printing);
}

BoundTask<void> PrintPdfDialog::printCopies(PrinterEntry printer) {
    // Taken before the first wait, for the message after closing. The QPointer turns null if the
    // window is destroyed while the jobs run.
    const QPointer<QWidget> host = parentWidget();
    setBusy(true);
    // The count is read once, so the number of jobs is fixed before the first one starts.
    const int jobs = qBound(1, m_copies, maxCopies);
    const QString jobName = pdfFileNameOf(m_fileName);
    bool refused = false;
    try {
        for (int copy = 0; copy < jobs && !refused; ++copy) {
            // Each copy is its own job at the gate, so other PDF work may run between two copies.
            auto job = withPdfLock([backend = m_backend, id = printer.id, bytes = m_bytes, jobName] {
                return backend->printPdf(id, bytes, jobName);
            });
            // A false result from the backend ends the loop. With 3 copies and a refusal of the
            // second, the third is never sent.
            refused = !co_await std::move(job);
        }
    } catch (const std::exception& error) {
        // After an error the dialog stays open and its controls work again, so the message can be
        // shown on the dialog itself. A new attempt starts counting from the first copy.
        setBusy(false);
        showSnackBar(this, QStringLiteral("Utskrift misslyckades: ") + failureText(error));
        co_return;
    }
    accept();
    // By now the dialog is closed, so the message about a refused job goes to the window behind
    // it, if that still exists.
    if (refused && host)
        showSnackBar(host, QStringLiteral("Utskriften avbröts."), std::chrono::seconds(4));
}

} // namespace vemlok
