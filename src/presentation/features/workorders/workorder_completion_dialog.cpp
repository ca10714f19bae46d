/*
 * Shows the form in which a user completes a work order, and closes with either a filled
 * WorkorderCompletionInput or no value at all. The constructor builds the form from Setup, where
 * input kept from an earlier attempt takes precedence over the defaults for date, message and
 * attachments. Picked files, dropped files and camera photos all pass through addAttachments into
 * one list, and the tiles are redrawn from that list after each change. The date and file pickers
 * are coroutines that write back into the form once the user has answered. Nothing is uploaded or
 * stored here: confirm hands the values to the route, and the completion flow does the rest.
 */
#include "presentation/features/workorders/workorder_completion_dialog.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/export_utils.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/attachment_preview_tile.h"
#include "presentation/widgets/camera_panel.h"
#include "presentation/widgets/file_drop_zone.h"
#include "presentation/widgets/fitting_scroll_area.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/wrap_row.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vemlok {
namespace {

// Serves both as the widest the scroll area may grow and as the ceiling for its minimum width, so
// that the minimum can't exceed the maximum.
constexpr int maxContentWidth = 640;

QLabel* mutedLine(const QString& text) {
    QLabel* label = makeTextLabel(text, TextStyle::bodySmall);
    label->setStyleSheet(QStringLiteral("color: #5f6368;"));
    return label;
}

// Shows the text in a bordered box where it can be selected with the mouse. The style is tied to
// the object name, so the border and background apply to the frame and don't spread to the label
// inside it.
QWidget* instructionBox(const std::optional<QString>& text) {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("completionInstruction"));
    box->setStyleSheet(
        QStringLiteral("#completionInstruction { background: #f3f6fb; border: 1px solid #c4c7c5; "
                       "border-radius: 8px; }"));
    auto* column = new QVBoxLayout(box);
    // A missing text and an empty one both give the fallback sentence; the optional is
    // dereferenced only when it holds a non-empty string.
    const QString shown = text.value_or(QString()).isEmpty()
                              ? QStringLiteral("Ingen åtgärdstext angiven för denna complianceuppgift.")
                              : *text;
    QLabel* label = makeTextLabel(shown, TextStyle::bodyMedium);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(label);
    return box;
}

QPushButton* outlinedButton(const QString& text, const QString& objectName, const QString& icon) {
    QPushButton* button = makeButton(ButtonKind::outlined, text);
    button->setObjectName(objectName);
    button->setIcon(materialIcon(icon, QColor(0x44, 0x47, 0x46)));
    return button;
}

} // namespace

// m_confirm is absent from the initialisers because its button is created last, in the action row.
// m_attested starts true for an order without an attestation box, so the confirm button is enabled
// from the start, and false for a compliance order, even when the kept input was attested: the box
// has to be ticked anew.
WorkorderCompletionDialog::WorkorderCompletionDialog(const Setup& setup,
                                                     std::shared_ptr<CameraService> cameras,
                                                     OverlayRoute<WorkorderCompletionInput> route,
                                                     QWidget* parent)
    : DialogFrame(QStringLiteral("Klarmarkera arbetsuppgift?"), parent)
    , m_route(std::move(route))
    , m_instructionText(setup.instructionText)
    , m_performedAt(setup.keptInput ? setup.keptInput->performedAt : Timestamp::now())
    , m_attachments(setup.keptInput ? setup.keptInput->attachments : QList<CompletionAttachment>())
    , m_performedAtField(new QPushButton)
    , m_performedAtText(plainLabel())
    , m_note(new QPlainTextEdit)
    , m_camera(new CameraPanel(std::move(cameras)))
    , m_attachmentSection(new QWidget)
    , m_attachmentHeading(makeTextLabel(QString(), TextStyle::titleSmall, QFont::DemiBold))
    , m_attachmentTiles(new QVBoxLayout)
    , m_scroll(new FittingScrollArea)
    , m_attested(!setup.isComplianceOrder) {
    setObjectName(QStringLiteral("workorderCompletionDialog"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("completionContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(makeTextLabel(shownText(stripComplianceTags(setup.order.title)), TextStyle::titleMedium,
                                    QFont::Bold));
    column->addWidget(mutedLine(QStringLiteral("Fastighet: ") + setup.propertyLabel));
    column->addWidget(mutedLine(QStringLiteral("Deadline: ") + setup.deadlineText));
    if (setup.isComplianceOrder) {
        column->addWidget(
            makeTextLabel(QStringLiteral("Åtgärd att utföra"), TextStyle::titleSmall, QFont::Bold));
        column->addWidget(instructionBox(setup.instructionText));
    }

    column->addWidget(makeTextLabel(QStringLiteral("Datum då åtgärden utfördes"), TextStyle::labelMedium));
    m_performedAtField->setObjectName(QStringLiteral("completionDateField"));
    m_performedAtField->setAccessibleName(QStringLiteral("Datum då åtgärden utfördes"));
    {
        // The date at the start of the field and the calendar icon at its end.
        auto* line = new QHBoxLayout(m_performedAtField);
        line->setContentsMargins(12, 0, 12, 0);
        m_performedAtText->setObjectName(QStringLiteral("completionDateText"));
        // The labels lie on top of the button. Letting mouse events through makes a click on the
        // date or the icon count as a click on the field.
        m_performedAtText->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(m_performedAtText, 1);
        QLabel* icon = plainLabel();
        icon->setPixmap(
            materialIcon(QStringLiteral("calendar_today"), QColor(0x44, 0x47, 0x46)).pixmap(20, 20));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon);
        // QPushButton takes its size hint from its own text and icon, not from a layout placed
        // inside it, and this button has neither, so the height is set by hand.
        m_performedAtField->setMinimumHeight(40);
    }
    connect(m_performedAtField, &QPushButton::clicked, this, [this] { pickPerformedAt().detach(); });
    column->addWidget(m_performedAtField);
    column->addWidget(mutedLine(QStringLiteral("Ändra om åtgärden gjordes ett annat datum än idag.")));
    renderPerformedAt();

    column->addWidget(makeTextLabel(QStringLiteral("Meddelande i commit"), TextStyle::labelMedium));
    m_note->setObjectName(QStringLiteral("completionNote"));
    m_note->setPlaceholderText(QStringLiteral("Beskriv vad som gjordes..."));
    // A kept note wins even when it is empty: a user who cleared the suggested text doesn't get it
    // back.
    m_note->setPlainText(setup.keptInput ? setup.keptInput->note : setup.initialNote);
    // Room for three lines of text plus 16 pixels; with a line spacing of 18 the field is 70 high.
    m_note->setFixedHeight(3 * m_note->fontMetrics().lineSpacing() + 16);
    column->addWidget(m_note);

    if (setup.isComplianceOrder) {
        auto* attest = new QCheckBox(QStringLiteral("Jag intygar att åtgärden är utförd"));
        attest->setObjectName(QStringLiteral("completionAttest"));
        // m_confirm has no value yet at this point. The handler reads it only on a toggle, so the
        // box must not be checked in code before the button exists further down.
        connect(attest, &QCheckBox::toggled, this, [this](bool checked) {
            m_attested = checked;
            m_confirm->setEnabled(m_attested);
        });
        column->addWidget(attest);
        column->addWidget(mutedLine(QStringLiteral("Krävs för att kunna markera klar.")));
    }

    column->addWidget(buildAttachmentButtons());
    m_camera->setObjectName(QStringLiteral("completionCamera"));
    connect(m_camera, &CameraPanel::photoTaken, this, [this](const QString& name, const QString& path) {
        addAttachments({{.name = name, .path = path}});
    });
    column->addWidget(m_camera);

    auto* attachmentColumn = new QVBoxLayout(m_attachmentSection);
    attachmentColumn->setContentsMargins(0, 0, 0, 0);
    m_attachmentHeading->setObjectName(QStringLiteral("completionAttachmentHeading"));
    attachmentColumn->addWidget(m_attachmentHeading);
    attachmentColumn->addLayout(m_attachmentTiles);
    column->addWidget(m_attachmentSection);
    // Draws the attachments from the kept input, or hides the section when there are none.
    renderAttachments();
    column->addStretch();

    m_scroll->setObjectName(QStringLiteral("completionScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable content widget and no horizontal bar, the content follows the width of the
    // view instead of scrolling sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    m_scroll->setMaximumWidth(maxContentWidth);
    // Read after the content is filled, since the size hint depends on it. A hint of 500 gives a
    // minimum of 524, while 630 would give 654 and is held at 640.
    m_scroll->setMinimumWidth(std::min(maxContentWidth, content->sizeHint().width() + 24));
    addContent(m_scroll);

    QPushButton* cancel = addAction(QStringLiteral("Avbryt"));
    cancel->setObjectName(QStringLiteral("completionCancel"));
    // Closes without a value, which runWorkorderCompletionFlow takes as a cancelled completion: it
    // returns false and stores nothing.
    connect(cancel, &QPushButton::clicked, this, [this] { m_route.pop(); });
    m_confirm = addAction(QStringLiteral("Markera klar"), ButtonKind::filled);
    m_confirm->setObjectName(QStringLiteral("completionConfirm"));
    m_confirm->setEnabled(m_attested);
    connect(m_confirm, &QPushButton::clicked, this, &WorkorderCompletionDialog::confirm);
}

// Builds the row with the three ways to attach and wraps it in the drop zone, which is what the
// caller must place in the layout.
QWidget* WorkorderCompletionDialog::buildAttachmentButtons() {
    auto* buttons = new WrapRow;
    QPushButton* files =
        outlinedButton(QStringLiteral("Bifoga filer"), QStringLiteral("completionAttachFiles"),
                       QStringLiteral("attach_file"));
    connect(files, &QPushButton::clicked, this, [this] { pickFiles({}).detach(); });
    buttons->add(files);
    QPushButton* image = outlinedButton(QStringLiteral("Bifoga bild"),
                                        QStringLiteral("completionAttachImage"), QStringLiteral("image"));
    // Uses the same picker as the file button, but passes the image extensions. Dropped files are
    // not checked against that list here.
    connect(image, &QPushButton::clicked, this, [this] {
        QStringList extensions;
        for (const QStringView extension : imageExtensions)
            extensions.append(extension.toString());
        pickFiles(extensions).detach();
    });
    buttons->add(image);
    QPushButton* camera = outlinedButton(QStringLiteral("Ta kort"), QStringLiteral("completionStartCamera"),
                                         QStringLiteral("photo_camera"));
    connect(camera, &QPushButton::clicked, this, [this] { m_camera->start().detach(); });
    buttons->add(camera);
    auto* dropZone = new FileDropZone(buttons, [this](const QList<DroppedFile>& dropped) {
        QList<CompletionAttachment> added;
        for (const DroppedFile& file : dropped)
            added.append({.name = file.name(), .path = file.path()});
        addAttachments(added);
    });
    dropZone->setObjectName(QStringLiteral("completionDropZone"));
    return dropZone;
}

// Appends without looking for duplicates, so a file added twice is listed twice. An empty list, as
// when no file was picked, leaves the tiles and the scroll position alone.
void WorkorderCompletionDialog::addAttachments(const QList<CompletionAttachment>& attachments) {
    if (attachments.isEmpty())
        return;
    m_attachments.append(attachments);
    renderAttachments();
    // The list stands below the buttons: bring what was added into view once it is laid out.
    QTimer::singleShot(0, this, [this] {
        // Layout requests may still be queued when the timer fires. Delivering them now gives the
        // new tiles their geometry, without which the scrolling would aim at old positions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        m_scroll->ensureWidgetVisible(m_attachmentHeading, 0, 8);
        // The heading is brought into view first and the last tile second, so the tile wins when
        // both don't fit. If the list was emptied in the meantime, itemAt(-1) returns null and
        // this step is skipped.
        if (QLayoutItem* last = m_attachmentTiles->itemAt(m_attachmentTiles->count() - 1))
            m_scroll->ensureWidgetVisible(last->widget(), 0, 8);
    });
}

// Rebuilds every tile from m_attachments rather than adjusting single ones, because each tile's
// remove callback holds a position. With A, B and C, removing A moves C from 2 to 1, and a tile
// left from before would still point at 2.
void WorkorderCompletionDialog::renderAttachments() {
    while (QLayoutItem* item = m_attachmentTiles->takeAt(0)) {
        // takeAt hands over the layout item but not its widget, so both are disposed of. The tile
        // goes through deleteLater because this may run inside that tile's own remove callback.
        if (QWidget* tile = item->widget())
            tile->deleteLater();
        delete item;
    }
    m_attachmentSection->setVisible(!m_attachments.isEmpty());
    m_attachmentHeading->setText(QStringLiteral("Bilagor (%1)").arg(m_attachments.size()));
    for (qsizetype i = 0; i < m_attachments.size(); ++i) {
        const CompletionAttachment& attachment = m_attachments.at(i);
        // By position: the same file may be attached twice.
        auto* tile = new AttachmentPreviewTile(attachment.name, attachment.path, attachment.url,
                                               attachment.contentType, [this, i] {
                                                   // Guards against a position beyond the end of a list
                                                   // that has shrunk since the tile was made.
                                                   if (i < m_attachments.size())
                                                       m_attachments.removeAt(i);
                                                   renderAttachments();
                                               });
        tile->setObjectName(QStringLiteral("completionAttachment_%1").arg(i));
        m_attachmentTiles->addWidget(tile);
    }
}

void WorkorderCompletionDialog::renderPerformedAt() {
    m_performedAtText->setText(fmtDate(m_performedAt));
}

// Lets the user pick from 1 January a hundred years back to a hundred years from today: on 10 May
// 2024, that is 1 January 1924 to 10 May 2124. Closing the picker without a choice keeps the
// current date.
BoundTask<void> WorkorderCompletionDialog::pickPerformedAt() {
    const QDate today = Timestamp::now().toDateTime().date();
    auto picking = showAppDatePicker(
        this, DatePickerOptions{.initialDate = m_performedAt.toDateTime().date(),
                                .firstDate = QDate(today.year() - 100, 1, 1),
                                .lastDate = today.addYears(100),
                                .helpText = QStringLiteral("Välj datum då åtgärden utfördes")});
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!picked)
        co_return;
    // Only the calendar day is passed on; the time of day that Timestamp::now() gave the initial
    // value is not carried over.
    m_performedAt = Timestamp::local(picked->year(), picked->month(), picked->day());
    renderPerformedAt();
}

// The extensions are taken by value because the coroutine can outlive the click handler whose
// local list was passed in.
BoundTask<void> WorkorderCompletionDialog::pickFiles(QStringList extensions) {
    auto asking = askOpenFiles(this, QStringLiteral("completionOpenDialog"), extensions);
    const QStringList paths = co_await std::move(asking);
    QList<CompletionAttachment> added;
    // Only name and path are set. The missing url is what later makes uploadLocalAttachments send
    // the file; an attachment that already has one is skipped there.
    for (const QString& path : paths)
        added.append({.name = QFileInfo(path).fileName(), .path = path});
    addAttachments(added);
}

// Repeats the condition that governs the button's enabled state, so that no call can close the
// dialog with an unattested compliance order.
void WorkorderCompletionDialog::confirm() {
    if (!m_attested)
        return;
    // The attachments go back as they stand in the list, including kept ones that were already
    // uploaded, so a retry doesn't send those again.
    m_route.pop(WorkorderCompletionInput{.note = m_note->toPlainText().trimmed(),
                                         .attachments = m_attachments,
                                         .attested = m_attested,
                                         .performedAt = m_performedAt,
                                         .instructionText = m_instructionText});
}

} // namespace vemlok
