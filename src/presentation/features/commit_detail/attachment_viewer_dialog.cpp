/*
 * Shows one attachment in a dialog over its parent and lets the user turn, save and print it. The
 * constructor builds the frame with a waiting page and starts load, which stores the bytes or an
 * error, decodes a picture in the background and lets buildBody put the fitting page on top. From
 * then on m_bytes, m_busy, m_quarterTurns and m_pageCount carry the state, and refresh derives the
 * subtitle, the progress bar and the enabled buttons from them. Turning changes the view alone;
 * save and print apply the turns to a copy of the bytes.
 */
#include "presentation/features/commit_detail/attachment_viewer_dialog.h"

#include "core/async/background.h"
#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "presentation/features/commit_detail/pdf_document_view.h"
#include "presentation/features/commit_detail/printable_pdf.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/utils/image_bytes.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_label.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vemlok {

// The picture on black, fitted to the body, turned, and zoomable with the wheel and movable by
// dragging.
class AttachmentImageView final : public QGraphicsView {
public:
    AttachmentImageView(const QImage& image, QWidget* parent)
        : QGraphicsView(parent) {
        setObjectName(QStringLiteral("viewerImage"));
        setScene(new QGraphicsScene(this));
        setBackgroundBrush(Qt::black);
        setFrameShape(QFrame::NoFrame);
        setDragMode(QGraphicsView::ScrollHandDrag);
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        setRenderHint(QPainter::SmoothPixmapTransform);
        // A pixmap belongs to the GUI thread, which is why the picture arrives as an image that
        // may have been decoded elsewhere.
        m_item = scene()->addPixmap(QPixmap::fromImage(image));
        m_item->setTransformationMode(Qt::SmoothTransformation);
        // Turns go round the picture's centre; the default origin is its top left corner.
        m_item->setTransformOriginPoint(m_item->boundingRect().center());
    }

    // Takes the absolute number of turns, not a step. The refit afterwards drops zoom and
    // position, because width and height may have changed places.
    void setQuarterTurns(int quarterTurns) {
        m_item->setRotation(quarterTurns * 90.0);
        fit();
    }
    int shownRotation() const { return int(m_item->rotation()); }

    // The item's scene rectangle includes the rotation: a 400 by 300 picture turned once measures
    // 300 by 400. It is set as the scene's rectangle because one that the scene works out itself
    // only grows and would keep room for earlier turns. The fitted size counts as zoom 1.
    void fit() {
        const QRectF shown = m_item->sceneBoundingRect();
        scene()->setSceneRect(shown);
        resetTransform();
        m_zoom = 1;
        fitInView(shown, Qt::KeepAspectRatio);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QGraphicsView::resizeEvent(event);
        // A picture the user has zoomed into keeps its scale when the window changes size; one at
        // the fitted size is fitted again.
        if (m_zoom == 1)
            fit();
    }
    void wheelEvent(QWheelEvent* event) override {
        const double factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
        // Zoom stays between the fitted size and eight times it. The view is scaled by the ratio
        // to the previous zoom, so the limit is met exactly: from 7, one step in asks for 8.75, is
        // held at 8 and scales by 8/7.
        const double zoom = qBound(1.0, m_zoom * factor, 8.0);
        scale(zoom / m_zoom, zoom / m_zoom);
        m_zoom = zoom;
    }

private:
    QGraphicsPixmapItem* m_item;
    double m_zoom = 1;
};

namespace {

constexpr int compactWidth = 600;
// A picture is read at most this large on its longest side: room to zoom into a camera photo, and
// within the decoder's memory bound, which a photo of tens of megapixels decoded whole would pass.
constexpr int shownImageLongestSide = 4096;

QLabel* centredText(const QString& text, QWidget* parent, const QString& objectName) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // The text can be a file name, so it is shown literally; otherwise a name with angle brackets
    // could be taken for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QToolButton* toolButton(const QString& toolTip, const QString& objectName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setToolTip(toolTip);
    // The button shows an icon without text, so the tool tip also serves as its name for screen
    // readers.
    button->setAccessibleName(toolTip);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    return button;
}

} // namespace

// The PDF flag is tested before the image flag. The page count is unset until the PDF view reports
// it, and the subtitle then does without it. For other files the extension decides: docx gives
// "DOCX-fil", none gives "Fil".
QString attachmentSubtitle(const ViewedAttachment& attachment, std::optional<int> pageCount) {
    if (attachment.isPdf) {
        return pageCount ? QStringLiteral("PDF-dokument • %1 sidor").arg(*pageCount)
                         : QStringLiteral("PDF-dokument");
    }
    if (attachment.isImage)
        return QStringLiteral("Bild");
    const QString extension = extensionOf(attachment.name);
    return extension.isEmpty() ? QStringLiteral("Fil") : extension.toUpper() + QStringLiteral("-fil");
}

SaveBytesRequest attachmentSaveRequest(const QString& fileName) {
    // The name comes from stored text: only its last segment is offered, so that it cannot lead the
    // save dialog into another folder.
    QString name = fileName.trimmed();
    // Backslashes become slashes first, so one search finds the last segment in either style:
    // "..\docs\a.pdf" turns into "../docs/a.pdf" and leaves "a.pdf". Without a separator the
    // search gives -1 and the whole name is kept.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
    // A name ending in a separator leaves nothing, and one or two dots stand for folders, so these
    // get a plain default name.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("bilaga");
    SaveBytesRequest request{.suggestedFileName = name,
                             .savedLead = QStringLiteral("Sparad: "),
                             .failedLead = QStringLiteral("Kunde inte spara filen: ")};
    const QString extension = extensionOf(name);
    // Without an extension the request carries no file type, since a type group needs one to
    // filter by.
    if (!extension.isEmpty())
        request.fileType = FileTypeGroup{extension.toUpper(), extension};
    return request;
}

Task<void> saveAttachmentBytes(const QWidget* context, QString fileName, QByteArray bytes) {
    return saveBytesWithDialog(context, std::move(bytes), attachmentSaveRequest(fileName));
}

// The bytes come as a task that may still be loading, so the viewer can open at once and show its
// waiting page. The returned task is that of the dialog's closing.
Task<void> showAttachmentViewer(const QWidget* context, ViewedAttachment attachment, Task<QByteArray> bytes,
                                PrintPdfHandler print) {
    auto* dialog =
        new AttachmentViewerDialog(context, std::move(attachment), std::move(bytes), std::move(print));
    return dialog->openUntilClosed();
}

AttachmentViewerDialog::AttachmentViewerDialog(const QWidget* context, ViewedAttachment attachment,
                                               Task<QByteArray> bytes, PrintPdfHandler printHandler)
    : ScrimDialog(context)
    , m_attachment(std::move(attachment))
    , m_print(std::move(printHandler)) {
    setObjectName(QStringLiteral("attachmentViewer"));
    auto* column = new QVBoxLayout(card());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(card());
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 14, 12, 10);
    headerColumn->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* name = makeTextLabel(m_attachment.name, TextStyle::titleMedium, QFont::Bold, header);
    name->setObjectName(QStringLiteral("viewerName"));
    // At most two lines.
    name->setMaximumHeight(2 * QFontMetrics(name->font()).lineSpacing() + 2);
    titles->addWidget(name);
    m_subtitle = makeTextLabel(QString(), TextStyle::bodySmall, QFont::Normal, header);
    m_subtitle->setObjectName(QStringLiteral("viewerSubtitle"));
    titles->addWidget(m_subtitle);
    titleRow->addLayout(titles, 1);
    // There is one set of buttons and two places for it: beside the title on wide windows and on a
    // row of its own on narrow ones. applyLayout moves it between them.
    m_wideButtonSlot = new QHBoxLayout;
    titleRow->addLayout(m_wideButtonSlot);
    headerColumn->addLayout(titleRow);
    m_compactButtonSlot = new QHBoxLayout;
    m_compactButtonSlot->addStretch(1);
    headerColumn->addLayout(m_compactButtonSlot);
    column->addWidget(header);

    // Not in any layout yet; the first applyLayout call puts it into a slot. That call also gives
    // the save button its icon, which depends on the width.
    m_buttons = new QWidget(header);
    m_buttons->setObjectName(QStringLiteral("viewerButtons"));
    auto* buttonRow = new QHBoxLayout(m_buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(2);
    m_rotateLeft =
        toolButton(QStringLiteral("Rotera vänster"), QStringLiteral("viewerRotateLeft"), m_buttons);
    m_rotateRight =
        toolButton(QStringLiteral("Rotera höger"), QStringLiteral("viewerRotateRight"), m_buttons);
    m_save = toolButton(QStringLiteral("Spara"), QStringLiteral("viewerSave"), m_buttons);
    m_printButton = toolButton(QStringLiteral("Skriv ut"), QStringLiteral("viewerPrint"), m_buttons);
    auto* close = toolButton(QStringLiteral("Stäng"), QStringLiteral("viewerClose"), m_buttons);
    const QColor iconColor = palette().color(QPalette::WindowText);
    m_rotateLeft->setIcon(materialIcon(QStringLiteral("rotate_left"), iconColor));
    m_rotateRight->setIcon(materialIcon(QStringLiteral("rotate_right"), iconColor));
    m_printButton->setIcon(materialIcon(QStringLiteral("print"), iconColor));
    close->setIcon(materialIcon(QStringLiteral("close"), iconColor));
    for (QToolButton* button : {m_rotateLeft, m_rotateRight, m_save, m_printButton, close})
        buttonRow->addWidget(button);
    connect(m_rotateLeft, &QToolButton::clicked, this, [this] { rotate(-1); });
    connect(m_rotateRight, &QToolButton::clicked, this, [this] { rotate(1); });
    connect(m_save, &QToolButton::clicked, this, [this] { save().detach(); });
    connect(m_printButton, &QToolButton::clicked, this, [this] { print().detach(); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    auto* line = new QFrame(card());
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 30);"));
    column->addWidget(line);
    m_progress = new QProgressBar(card());
    m_progress->setObjectName(QStringLiteral("viewerBusy"));
    // An empty range makes the bar a moving busy sign without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    column->addWidget(m_progress);

    auto* body = new QWidget(card());
    m_body = new QStackedLayout(body);
    column->addWidget(body, 1);
    auto* waiting = new QWidget(body);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new ProgressCircle(36, 3, waiting), 0, Qt::AlignCenter);
    m_body->addWidget(waiting);

    if (parentWidget())
        parentWidget()->installEventFilter(this);
    applyLayout();
    refresh();
    // Comes last, because load ends in buildBody and refresh, which use the stack, buttons and
    // labels made above.
    load(std::move(bytes)).detach();
}

// Measures the parent, the same area the card is placed in, rather than the card; the dialog's own
// width is only the fallback without a parent.
bool AttachmentViewerDialog::isCompact() const {
    return (parentWidget() ? parentWidget()->width() : width()) < compactWidth;
}

// A 400 by 800 area gives a card of 384 by 704 at (8, 48): 16 off the width, nine tenths of the
// height less 16. A 1280 by 900 area reaches both upper limits and gives 980 by 760 at (150, 70).
// The lower bound of 0 keeps the height of a very low narrow window from going negative.
QRect AttachmentViewerDialog::cardGeometry(QSize area) const {
    if (area.width() < compactWidth) {
        const QSize size(area.width() - 16, qMax(0, int(area.height() * 0.9) - 16));
        return QRect(QPoint(8, (area.height() - size.height()) / 2), size);
    }
    const QSize size(qMin(980, area.width() - 48), qMin(760, area.height() - 48));
    return QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
}

bool AttachmentViewerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        applyLayout();
    // The resize is only observed; the base class still decides whether the event is passed on.
    return ScrimDialog::eventFilter(watched, event);
}

void AttachmentViewerDialog::applyLayout() {
    const bool compact = isCompact();
    // m_compactShown is empty before the first call, so that call runs through. Later resizes do
    // work only when they cross the width limit.
    if (m_compactShown && *m_compactShown == compact)
        return;
    m_compactShown = compact;
    if (compact)
        m_compactButtonSlot->addWidget(m_buttons);
    else
        m_wideButtonSlot->addWidget(m_buttons);
    m_buttons->show();
    m_save->setToolTip(compact ? QStringLiteral("Dela/spara") : QStringLiteral("Spara"));
    m_save->setAccessibleName(m_save->toolTip());
    m_save->setIcon(materialIcon(compact ? QStringLiteral("share") : QStringLiteral("download"),
                                 palette().color(QPalette::WindowText)));
}

// A failed load leaves m_bytes empty and fills m_loadError. Since saving, printing and turning all
// require m_bytes, they stay disabled without a separate test for the error.
BoundTask<void> AttachmentViewerDialog::load(Task<QByteArray> bytes) {
    try {
        QByteArray loaded = co_await std::move(bytes);
        m_bytes = std::move(loaded);
    } catch (const std::exception& error) {
        m_loadError = failureText(error);
    }
    QImage picture;
    if (m_bytes && m_attachment.isImage) {
        // A camera photo takes a while to decode; the window stays responsive meanwhile.
        auto decoding = runInBackground([bytes = *m_bytes] {
            try {
                return decodeImageBytes(bytes, shownImageLongestSide);
            } catch (const std::exception&) {
                // Shown as unreadable; saving and printing may still be tried.
                return QImage();
            }
        });
        picture = co_await std::move(decoding);
    }
    // A null image is passed for other file types as well as for a picture that could not be
    // decoded; buildBody tells them apart by the attachment's flags.
    buildBody(picture);
    refresh();
}

// Expects load to have set either m_loadError or m_bytes. The error is tested first, which is what
// allows the PDF branch to dereference m_bytes.
void AttachmentViewerDialog::buildBody(const QImage& image) {
    QWidget* bodyWidget = m_body->parentWidget();
    QWidget* shown = nullptr;
    if (m_loadError) {
        shown = centredText(QStringLiteral("Filen kunde inte laddas"), bodyWidget,
                            QStringLiteral("viewerLoadError"));
    } else if (m_attachment.isImage) {
        if (image.isNull()) {
            auto* black = new QWidget(bodyWidget);
            black->setStyleSheet(QStringLiteral("background: black;"));
            auto* layout = new QVBoxLayout(black);
            QLabel* unreadable = centredText(QStringLiteral("Bilden kunde inte läsas"), black,
                                             QStringLiteral("viewerImageUnreadable"));
            unreadable->setStyleSheet(QStringLiteral("color: white;"));
            layout->addWidget(unreadable);
            shown = black;
        } else {
            // m_image stays null for an unreadable picture. Turns are then still counted and used
            // for saving and printing, though nothing on screen moves.
            m_image = new AttachmentImageView(image, bodyWidget);
            shown = m_image;
        }
    } else if (m_attachment.isPdf) {
        // The PDF view keeps this callback and may call it at a later time, so it holds a guarded
        // pointer instead of a bare one. A repeated count causes no refresh.
        const QPointer<AttachmentViewerDialog> self(this);
        m_pdf = new PdfDocumentView(
            *m_bytes, m_quarterTurns,
            [self](int pages) {
                if (self && self->m_pageCount != pages) {
                    self->m_pageCount = pages;
                    self->refresh();
                }
            },
            bodyWidget);
        m_pdf->setAutoFillBackground(true);
        m_pdf->setBackgroundRole(QPalette::AlternateBase);
        shown = m_pdf;
    } else {
        auto* notice = new QWidget(bodyWidget);
        auto* layout = new QVBoxLayout(notice);
        layout->addStretch(1);
        auto* icon = new QLabel(notice);
        icon->setPixmap(
            materialIcon(QStringLiteral("insert_drive_file"), palette().color(QPalette::WindowText))
                .pixmap(72, 72));
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
        layout->addWidget(centredText(m_attachment.name, notice, QStringLiteral("viewerNoticeName")));
        layout->addWidget(centredText(
            QStringLiteral(
                "Ingen förhandsvisning finns för den här filtypen. Du kan spara filen eller skriva ut den."),
            notice, QStringLiteral("viewerNoPreview")));
        layout->addStretch(1);
        shown = notice;
    }
    m_body->addWidget(shown);
    m_body->setCurrentWidget(shown);
    if (m_image)
        m_image->setQuarterTurns(m_quarterTurns);
}

void AttachmentViewerDialog::rotate(int quarterTurnsDelta) {
    if (!m_bytes || !(m_attachment.isImage || m_attachment.isPdf))
        return;
    // Keeps the count within 0 to 3. In C++ the remainder of -1 by 4 is -1, so 4 is added before
    // the second remainder: a left turn from 0 gives 3, and a right turn from 3 gives 0.
    m_quarterTurns = ((m_quarterTurns + quarterTurnsDelta) % 4 + 4) % 4;
    if (m_image)
        m_image->setQuarterTurns(m_quarterTurns);
    if (m_pdf)
        m_pdf->setQuarterTurns(m_quarterTurns);
}

void AttachmentViewerDialog::setBusy(bool busy) {
    m_busy = busy;
    refresh();
}

// Has to be called after a change to the bytes, the busy flag or the page count. The conditions
// match the early returns in rotate, save and print, so a change to one side belongs in the other
// too.
void AttachmentViewerDialog::refresh() {
    m_subtitle->setText(attachmentSubtitle(m_attachment, m_pageCount));
    const bool canTurn = m_bytes && (m_attachment.isImage || m_attachment.isPdf);
    m_rotateLeft->setEnabled(canTurn);
    m_rotateRight->setEnabled(canTurn);
    m_save->setEnabled(m_bytes && !m_busy);
    m_printButton->setEnabled(m_bytes && !m_busy);
    m_progress->setVisible(m_busy);
}

BoundTask<void> AttachmentViewerDialog::save() {
    if (!m_bytes || m_busy)
        co_return;
    // Blocks a second save or a print until this one is done. Each way out from here on that the
    // function handles itself must reset it, or both buttons would stay disabled.
    setBusy(true);
    QString name = m_attachment.name;
    QByteArray content = *m_bytes;
    // The rotate buttons stay enabled while busy, so the turns are copied before the first wait
    // and the file gets the turn shown at the click.
    const int turns = m_quarterTurns;
    try {
        if (turns != 0 && m_attachment.isImage) {
            auto turning = runInBackground([content, turns] { return rotateImageBytes(content, turns); });
            content = co_await std::move(turning);
            // A turned picture is offered as PNG, so "foto.jpg" becomes "foto.png". An unturned
            // file keeps its name and its loaded bytes unchanged.
            name = stripExtension(name) + QStringLiteral(".png");
        } else if (turns != 0 && m_attachment.isPdf) {
            auto building = buildPrintablePdf(content, name, turns);
            // Without a result the loaded bytes stay in content and are the ones saved.
            if (const std::optional<QByteArray> turned = co_await std::move(building))
                content = *turned;
        }
    } catch (const std::exception& error) {
        showSnackBar(this, QStringLiteral("Kunde inte spara filen: ") + failureText(error));
        setBusy(false);
        co_return;
    }
    auto saving = saveAttachmentBytes(this, name, content);
    co_await std::move(saving);
    setBusy(false);
}

BoundTask<void> AttachmentViewerDialog::print() {
    if (!m_bytes || m_busy)
        co_return;
    setBusy(true);
    // Two outcomes are kept apart: an exception means the preparation failed, while an empty
    // result means that this file type has no printable form. They get different messages.
    std::optional<QByteArray> pdf;
    try {
        auto building = buildPrintablePdf(*m_bytes, m_attachment.name, m_quarterTurns);
        pdf = co_await std::move(building);
    } catch (const std::exception& error) {
        showSnackBar(this, QStringLiteral("Kunde inte förbereda utskriften: ") + failureText(error));
        setBusy(false);
        co_return;
    }
    // Busy covers the preparation only; it ends before the print handler runs, so the buttons work
    // again while printing goes on.
    setBusy(false);
    if (!pdf) {
        showSnackBar(this,
                     QStringLiteral("Filtypen kan inte skrivas ut direkt. Spara filen och skriv ut den från "
                                    "ett program som stöder formatet."));
        co_return;
    }
    // The handler is optional. It gets the name without its extension, since what is printed is
    // the PDF built here and not the stored file.
    if (m_print) {
        auto printing = m_print(this, stripExtension(m_attachment.name), *pdf);
        co_await std::move(printing);
    }
}

} // namespace vemlok
