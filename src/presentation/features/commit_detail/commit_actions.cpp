/*
 * Lets a user edit, delete, share or turn a commit entry into a compliance note, with the dialogs
 * for the first two. An edit runs from the dialog's fields through uploading the newly picked
 * files to composing the transcript and updating the repository; the uploads come first because
 * the transcript has to carry their addresses. Attachments have no field of their own here: they
 * live in a section of the transcript text, which is split off when the dialog opens and joined on
 * again when it saves. The functions after the dialogs hold the plain text and date rules, and the
 * edit path uses several of them.
 */
#include "presentation/features/commit_detail/commit_actions.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/search/sheet_parts.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/export_utils.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/fitting_scroll_area.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/rbac/rbac.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/commit/commit_attachment_store.h"
#include "shared/services/commit/commit_categories.h"
#include "shared/services/compliance/compliance_entry_service.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vemlok {
namespace {

const QColor errorColor(0xb3, 0x26, 0x1e);

// Only the text is lowercased, so the endings must be given in lower case: "Rapport.PDF" matches
// ".pdf" but would not match ".PDF".
bool endsWithAnyCase(const QString& text, const QStringList& endings) {
    const QString lower = text.toLower();
    return std::any_of(endings.begin(), endings.end(),
                       [&lower](const QString& e) { return lower.endsWith(e); });
}

bool endsWithPdf(const QString& text) {
    return endsWithAnyCase(text, {QStringLiteral(".pdf")});
}

// The image flag is tested first, so an attachment flagged as both image and PDF gets the photo
// icon.
QString attachmentIconName(const TranscriptAttachment& attachment) {
    if (attachment.isImage)
        return QStringLiteral("photo");
    if (attachment.isPdf)
        return QStringLiteral("picture_as_pdf");
    return QStringLiteral("insert_drive_file");
}

// Uploads the files picked in the dialog, one after the other, and gives the list to store.
Task<QList<TranscriptAttachment>> uploadPicked(QList<EditedAttachment> attachments, QString companyId,
                                               std::shared_ptr<CommitAttachmentStore> store) {
    QList<TranscriptAttachment> result;
    // The references taken here stay valid across the co_await below because the list is a
    // by-value parameter and lives in the coroutine itself. An upload that throws ends the loop,
    // and saveEditedCommit then never reaches the repository.
    for (const EditedAttachment& edited : attachments) {
        const TranscriptAttachment& attachment = edited.attachment;
        const QString path = attachment.path.value_or(QString()).trimmed();
        // A stored path is written back as it is: the entry's text may name any file of this computer.
        if (!attachment.url.value_or(QString()).trimmed().isEmpty() || !edited.pickedHere || path.isEmpty() ||
            !QFileInfo::exists(path)) {
            // Kept in its place, so the stored list has the same order as the rows in the dialog.
            result.append(attachment);
            continue;
        }
        auto uploading = store->uploadAttachment(companyId, path, attachment.name);
        const UploadedCommitAttachment uploaded = co_await std::move(uploading);
        // Built afresh rather than copied, so the local path is left behind and the stored entry
        // refers to the file by its uploaded address only.
        TranscriptAttachment stored;
        stored.name = normalizeAttachmentName(uploaded.displayName);
        stored.url = uploaded.urlPath;
        // The flags can only be gained by the upload: what the picked name already showed is kept,
        // and the reported content type can add to it.
        stored.isImage = attachment.isImage || uploaded.contentType.startsWith(QLatin1String("image/"));
        stored.isPdf = attachment.isPdf || endsWithPdf(uploaded.displayName) || endsWithPdf(uploaded.urlPath);
        result.append(stored);
    }
    co_return result;
}

// Shared by the snack bar in the dialog and the failure text handed to outlivingWork, so both read
// the same.
const QString savingFailedLead = QStringLiteral("Kunde inte spara: ");

// Uploads the files picked in the dialog, then stores the entry with its text and the attachments:
// both steps run to their end when the dialog is dismissed meanwhile.
Task<Commit> saveEditedCommit(Commit changed, QString text, QList<EditedAttachment> attachments,
                              std::shared_ptr<CommitRepository> repository,
                              std::shared_ptr<CommitAttachmentStore> store) {
    // Everything this coroutine needs comes by value or as a shared pointer, so it holds nothing
    // that belongs to the dialog while it runs.
    auto uploading = uploadPicked(std::move(attachments), changed.companyId.value(), std::move(store));
    const QList<TranscriptAttachment> stored = co_await std::move(uploading);
    // Must wait for the uploads, since the section is written from the addresses they returned.
    changed.transcript = appendAttachmentsToTranscript(text, stored);
    auto updating = repository->update(changed);
    // The caller gets the entry as the repository gives it back, not the local copy that was sent.
    co_return co_await std::move(updating);
}

// Edits a copy of one entry and closes through its route: with the saved entry on success, without
// a value on cancel. The text field and the attachment rows are two halves of the same transcript,
// and save() puts them together again. m_attachments is the source for the rows, which are redrawn
// from it after each change.
class CommitEditDialog final : public DialogFrame {
public:
    CommitEditDialog(ProviderContainer& container, Commit commit, OverlayRoute<Commit> route)
        : DialogFrame(QStringLiteral("Redigera commit"))
        , m_container(container)
        , m_commit(std::move(commit))
        , m_route(std::move(route))
        , m_title(new TextField(QStringLiteral("Titel")))
        , m_tags(new TextField(QStringLiteral("Taggar kommaseparerade")))
        , m_transcript(new QPlainTextEdit)
        , m_attachmentsHeading(plainLabel())
        , m_attachmentRows(new QWidget)
        , m_scroll(new FittingScrollArea) {
        setObjectName(QStringLiteral("commitEditDialog"));
        setMinimumWidth(520);
        // Attachments already in the entry are marked as not picked here, which makes uploadPicked
        // write them back unchanged.
        for (const TranscriptAttachment& attachment : extractAttachmentsFromTranscript(m_commit.transcript))
            m_attachments.append({.attachment = attachment, .pickedHere = false});

        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        m_title->setObjectName(QStringLiteral("commitEditTitle"));
        m_title->setText(m_commit.component.value_or(QString()));
        column->addWidget(m_title);
        m_tags->setObjectName(QStringLiteral("commitEditTags"));
        // The tags are shown in full, a "category:" tag included, so removing it from this field
        // also removes the entry's category on save.
        m_tags->setText(m_commit.tags.value_or(QStringList()).join(u','));
        column->addWidget(m_tags);
        auto* transcriptLabel = plainLabel(QStringLiteral("Transkript"));
        transcriptLabel->setFont(textStyleFont(TextStyle::labelLarge));
        column->addWidget(transcriptLabel);
        m_transcript->setObjectName(QStringLiteral("commitEditTranscript"));
        // The section is hidden from the text because its attachments appear as rows below; left
        // in, it would be shown twice.
        m_transcript->setPlainText(stripAttachmentsSection(m_commit.transcript.value_or(QString())));
        // Six lines of text plus 16 pixels: with a line spacing of 20 the field is 136 pixels
        // high.
        m_transcript->setFixedHeight(6 * m_transcript->fontMetrics().lineSpacing() + 16);
        column->addWidget(m_transcript);

        auto* attachmentsRow = new QHBoxLayout;
        m_attachmentsHeading->setObjectName(QStringLiteral("commitEditAttachmentsHeading"));
        m_attachmentsHeading->setFont(textStyleFont(TextStyle::titleSmall));
        attachmentsRow->addWidget(m_attachmentsHeading, 1);
        QPushButton* addImage = makeButton(ButtonKind::text, QStringLiteral("Lägg till bild"));
        addImage->setObjectName(QStringLiteral("commitEditAddImage"));
        addImage->setIcon(
            materialIcon(QStringLiteral("add_photo_alternate"), palette().color(QPalette::Highlight)));
        connect(addImage, &QPushButton::clicked, this, [this] { pick(true).detach(); });
        attachmentsRow->addWidget(addImage);
        QPushButton* addFile = makeButton(ButtonKind::text, QStringLiteral("Lägg till fil"));
        addFile->setObjectName(QStringLiteral("commitEditAddFile"));
        addFile->setIcon(materialIcon(QStringLiteral("attach_file"), palette().color(QPalette::Highlight)));
        connect(addFile, &QPushButton::clicked, this, [this] { pick(false).detach(); });
        attachmentsRow->addWidget(addFile);
        column->addLayout(attachmentsRow);
        // The layout installs itself on the widget it is given. It must exist before
        // renderAttachments(), which reaches it through layout().
        new QVBoxLayout(m_attachmentRows);
        m_attachmentRows->layout()->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_attachmentRows);
        renderAttachments();

        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        // The scroll area takes ownership of the body, and with it of the fields laid out inside.
        m_scroll->setWidget(body);
        addContent(m_scroll);

        QPushButton* cancel = addAction(QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("commitEditCancel"));
        connect(cancel, &QPushButton::clicked, this, [this] { m_route.pop(); });
        m_save = addAction(QStringLiteral("Spara"), ButtonKind::filled);
        m_save->setObjectName(QStringLiteral("commitEditSave"));
        connect(m_save, &QPushButton::clicked, this, [this] { save().detach(); });
    }

private:
    // Rebuilds the heading count and all rows from m_attachments. Call it after every change to
    // the list: the remove buttons hold positions in it, which go stale as soon as an element
    // moves.
    void renderAttachments() {
        m_attachmentsHeading->setText(QStringLiteral("Bilagor (%1)").arg(m_attachments.size()));
        QLayout* rows = m_attachmentRows->layout();
        while (QLayoutItem* item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (qsizetype i = 0; i < m_attachments.size(); ++i) {
            const TranscriptAttachment& attachment = m_attachments[i].attachment;
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("commitEditAttachment"));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* icon = plainLabel();
            icon->setPixmap(
                materialIcon(attachmentIconName(attachment), palette().color(QPalette::Text)).pixmap(20, 20));
            layout->addWidget(icon);
            auto* name = plainLabel();
            name->setObjectName(QStringLiteral("commitEditAttachmentName"));
            // Names come from the entry's text or from the disk, so any markup in them is shown
            // literally.
            name->setTextFormat(Qt::PlainText);
            // With its width hint ignored, a long name cannot widen the dialog; the label just
            // takes the space that the icon and the button leave.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // The name is cut for a fixed width of 380 pixels, not for the label's actual width;
            // the tooltip carries it in full.
            name->setText(name->fontMetrics().elidedText(attachment.name, Qt::ElideRight, 380));
            name->setToolTip(plainToolTip(attachment.name));
            layout->addWidget(name, 1);
            auto* remove = new QToolButton;
            remove->setObjectName(QStringLiteral("commitEditRemoveAttachment"));
            remove->setToolTip(QStringLiteral("Ta bort"));
            remove->setAutoRaise(true);
            remove->setIcon(materialIcon(QStringLiteral("close"), palette().color(QPalette::Text)));
            // The position is captured by value. With three rows, removing index 0 moves the
            // others to 0 and 1, and the redraw gives them buttons with those new positions.
            connect(remove, &QToolButton::clicked, this, [this, i] {
                m_attachments.removeAt(i);
                renderAttachments();
            });
            layout->addWidget(remove);
            rows->addWidget(row);
        }
    }

    // Adds the chosen files to the list without uploading anything; that waits until save(), so
    // cancelling the dialog leaves the store untouched. A file picked twice is listed twice.
    BoundTask<void> pick(bool imagesOnly) {
        auto asking = askOpenFiles(this, QStringLiteral("commitEditFileDialog"),
                                   imagesOnly ? QStringList{"jpg", "jpeg", "png", "webp"} : QStringList(),
                                   QStringLiteral("Bilder"));
        // An empty answer means nothing was chosen, so the rows are left as they are.
        const QStringList paths = co_await std::move(asking);
        if (paths.isEmpty())
            co_return;
        for (const QString& path : paths)
            if (!path.trimmed().isEmpty())
                m_attachments.append(
                    {.attachment = pickedAttachment(path, QFileInfo(path).fileName()), .pickedHere = true});
        renderAttachments();
    }

    BoundTask<void> save() {
        // One save at a time: a second press would upload and store the entry twice.
        if (m_saving)
            co_return;
        setSaving(true);
        // Works on a copy, so m_commit still holds the entry as it was opened if the save fails
        // and is tried again.
        Commit changed = m_commit;
        const QString title = m_title->text().trimmed();
        // A title of nothing but spaces clears the component instead of storing an empty string.
        changed.component = title.isEmpty() ? std::nullopt : std::optional<QString>(title);
        changed.tags = commitTagsFromText(m_tags->text());
        try {
            // The text and the attachment list are copied at this point, so what the user changes
            // after pressing save is not part of this save. The repository and the store are also
            // fetched here, before the first wait.
            auto saving = outlivingWork<Commit>(
                this,
                saveEditedCommit(std::move(changed), m_transcript->toPlainText(), m_attachments,
                                 m_container.read(commitRepositoryProvider),
                                 m_container.read(commitAttachmentStoreProvider)),
                [](const std::exception_ptr& failure) { return savingFailedLead + failureText(failure); });
            const Commit saved = co_await std::move(saving);
            m_route.pop(saved);
        } catch (const std::exception& error) {
            // The dialog stays open with its contents, and the button is released for another try.
            setSaving(false);
            showSnackBar(this, savingFailedLead + failureText(error));
        }
    }

    // Keeps the flag that save() tests and the look of the button in step; change them only
    // through here.
    void setSaving(bool saving) {
        m_saving = saving;
        m_save->setEnabled(!saving);
        setButtonBusy(m_save, saving, 18, 2);
    }

    // Held by reference, so the container must outlive the dialog.
    ProviderContainer& m_container;
    Commit m_commit;
    OverlayRoute<Commit> m_route;
    TextField* m_title;
    TextField* m_tags;
    QPlainTextEdit* m_transcript;
    QLabel* m_attachmentsHeading;
    QWidget* m_attachmentRows;
    QScrollArea* m_scroll;
    QPushButton* m_save = nullptr;
    // In the order of the rows; the position in this list is what ties a remove button to its
    // attachment.
    QList<EditedAttachment> m_attachments;
    bool m_saving = false;
};

// Answers true or false through its route. It deletes nothing itself: deleteWhenConfirmed acts on
// the answer.
class DeleteConfirmation final : public DialogFrame {
public:
    explicit DeleteConfirmation(OverlayRoute<bool> route)
        : DialogFrame(QStringLiteral("Ta bort commit")) {
        setObjectName(QStringLiteral("commitDeleteDialog"));
        addMessage(QStringLiteral("Vill du ta bort denna commit? Det går inte att ångra."));
        QPushButton* cancel = addAction(QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("commitDeleteCancel"));
        // The route is captured by value, so the handlers need no member to keep it.
        connect(cancel, &QPushButton::clicked, this, [route] { route.pop(false); });
        QPushButton* confirm = addAction(QStringLiteral("Ta bort"), ButtonKind::filled);
        confirm->setObjectName(QStringLiteral("commitDeleteConfirm"));
        // name() gives the colour as "#b3261e", a form the style sheet understands.
        confirm->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(errorColor.name()));
        connect(confirm, &QPushButton::clicked, this, [route] { route.pop(true); });
    }
};

// Takes the entry by value because the wait for the answer can outlast the caller's reference.
Task<bool> deleteWhenConfirmed(Task<std::optional<bool>> asking, Commit commit,
                               std::shared_ptr<CommitRepository> repository) {
    const std::optional<bool> confirmed = co_await std::move(asking);
    // A dialog closed without an answer gives no value and counts as a no, just like the cancel
    // button.
    if (!confirmed.value_or(false))
        co_return false;
    // A failure here leaves the coroutine as an exception, so false means only that the user did
    // not confirm.
    auto deleting = repository->remove(commit.id);
    co_await std::move(deleting);
    co_return true;
}

} // namespace

bool canModifyCommit(ProviderContainer& container, const Commit& commit) {
    // The access context may be null; the check then falls through to the creator rule below
    // rather than refusing at once.
    const RbacContextPtr access = container.read(rbacProvider);
    if (access && access->role == Role::admin)
        return true;
    const AuthSessionPtr session = container.read(authSessionProvider);
    // Without a session nobody counts as the creator, so the answer is false.
    return session && session->userId() == commit.createdBy.value();
}

Task<bool> confirmAndDeleteCommit(const Commit& commit, const QWidget* context,
                                  ProviderContainer& container) {
    auto asking = showAppDialog<bool>(
        context, {.builder = [](const OverlayRoute<bool>& route) { return new DeleteConfirmation(route); }});
    // Not a coroutine itself: the repository is read and the entry copied before this returns, so
    // neither reference parameter is needed while the dialog is open.
    return deleteWhenConfirmed(std::move(asking), commit, container.read(commitRepositoryProvider));
}

Task<std::optional<Commit>> showCommitEditDialog(const Commit& commit, const QWidget* context,
                                                 ProviderContainer& container) {
    // The builder owns a copy of the entry but refers to the container, which therefore has to
    // stay alive until the dialog has closed.
    return showAppDialog<Commit>(context,
                                 {.builder = [&container, commit](const OverlayRoute<Commit>& route) {
                                     return new CommitEditDialog(container, commit, route);
                                 }});
}

// Missing parts leave their separators in place: id "42" with component "Pump" and nothing else
// gives "Commit 42", "Pump / " and an empty last line.
QString commitShareText(const Commit& commit) {
    return QStringLiteral("Commit ") + commit.id.value() + u'\n' + commit.component.value_or(QString()) +
           QStringLiteral(" / ") + commit.actionType.value_or(QString()) + u'\n' +
           commit.transcript.value_or(QString());
}

std::optional<QString> extractCommitCategoryId(const std::optional<QStringList>& tags) {
    for (const QString& tag : tags.value_or(QStringList())) {
        const QString trimmed = tag.trimmed();
        // The prefix is matched in lower case only, after trimming the tag.
        if (!trimmed.startsWith(QLatin1String("category:")))
            continue;
        // The prefix is 9 characters long, so " category: brand " gives "brand". A bare
        // "category:" is passed over and the search goes on with the next tag.
        if (const QString id = trimmed.mid(9).trimmed(); !id.isEmpty())
            return id;
    }
    return std::nullopt;
}

// Combines the entry with the built-in category its tag names. An id that matches no built-in
// category is still kept on the note, but the rest then falls back to defaults: no cycle,
// repeatable, and 90 days of warning.
FreeformNote commitComplianceNote(const Commit& commit) {
    const std::optional<QString> categoryId = extractCommitCategoryId(commit.tags);
    std::optional<CommitCategoryInfo> category;
    if (categoryId) {
        // Ids are compared without regard to case, and the first match wins. The note keeps the id
        // as it is spelled in the tag.
        for (const CommitCategoryInfo& candidate : getBuiltInCommitCategories())
            if (candidate.id.toLower() == categoryId->toLower()) {
                category = candidate;
                break;
            }
    }
    FreeformNote note;
    note.categoryId = categoryId;
    // An interval of zero or less means no cycle, so no next due date is worked out from it.
    if (category && category->intervalDays > 0)
        note.cycleDays = category->intervalDays;
    note.dataSource = QStringLiteral("manual");
    note.linkedCommitAt = commit.date;
    note.linkedCommitId = commit.id.value();
    // A deadline is not a check done: it becomes the next due date itself.
    if (commit.dateContext == CommitDateContext::due) {
        // With a deadline there is no date of a performed check to give, so the note has to be
        // marked as allowed to lack one.
        note.allowNullLastPerformed = true;
        note.nextDue = commit.date;
    } else {
        note.lastPerformed = commit.date;
        // The due date is the entry's date plus the cycle in microseconds, a day being
        // 86,400,000,000 of them: a cycle of 30 days adds 2,592,000,000,000. The kind of the
        // original timestamp is passed on so that the result is read the same way.
        if (note.cycleDays)
            note.nextDue = Timestamp::fromMicrosecondsSinceEpoch(
                commit.date.microsecondsSinceEpoch() + qint64(*note.cycleDays) * 86'400'000'000LL,
                commit.date.kind());
    }
    if (const QString transcript = commit.transcript.value_or(QString()).trimmed(); !transcript.isEmpty())
        note.notes = transcript;
    if (category && category->regulation && !category->regulation->trimmed().isEmpty())
        note.regulation = category->regulation->trimmed();
    note.repeatable = category ? category->repeatable : true;
    // The title is the first of component and action type that is not blank, with a fixed word as
    // the last resort, so it is never empty.
    if (const QString component = commit.component.value_or(QString()).trimmed(); !component.isEmpty())
        note.title = component;
    else if (const QString action = commit.actionType.value_or(QString()).trimmed(); !action.isEmpty())
        note.title = action;
    else
        note.title = QStringLiteral("Kontroll");
    // Derived from the entry's id alone, so the same entry gives the same key however often the
    // note is made or its text edited.
    note.uniqueKey = QStringLiteral("commit:") + commit.id.value();
    // Only a missing value falls back to 90; a category that says 0 keeps its 0.
    note.warningDays = category && category->warningDays ? *category->warningDays : 90;
    return note;
}

std::optional<QStringList> commitTagsFromText(const QString& text) {
    // Blank text gives no list at all, whereas text of only commas passes this test and gives an
    // empty list. " a, ,b " gives "a" and "b".
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QStringList tags;
    for (const QString& piece : text.split(u','))
        if (const QString tag = piece.trimmed(); !tag.isEmpty())
            tags.append(tag);
    return tags;
}

// Describes a local file that has not been uploaded: the path is kept exactly as given and no url
// is set, which is what makes uploadPicked send it.
TranscriptAttachment pickedAttachment(const QString& path, const QString& fileName) {
    QString name = fileName.trimmed();
    if (name.isEmpty()) {
        // Both kinds of separator are handled on a copy: "C:\docs\a.pdf" gives "a.pdf". Without
        // any separator lastIndexOf gives -1, so the whole path becomes the name.
        const QString slashes = QString(path).replace(u'\\', u'/');
        name = slashes.mid(slashes.lastIndexOf(u'/') + 1);
    }
    TranscriptAttachment attachment;
    attachment.name = normalizeAttachmentName(name);
    attachment.path = path;
    const QStringList imageEndings = entryViewAttachmentPolicy().imageEndings;
    // Either the name or the path is enough, so a file shown under a name without its ending is
    // still recognised by its path.
    attachment.isImage =
        endsWithAnyCase(attachment.name, imageEndings) || endsWithAnyCase(path, imageEndings);
    attachment.isPdf = endsWithPdf(attachment.name) || endsWithPdf(path);
    return attachment;
}

QString appendAttachmentsToTranscript(const QString& text, const QList<TranscriptAttachment>& attachments) {
    // Only the name, url and path go into the text. The image and PDF flags are not written along,
    // and a missing url or path becomes an empty string.
    QList<AttachmentSectionItem> items;
    for (const TranscriptAttachment& attachment : attachments)
        items.append({.name = attachment.name,
                      .url = attachment.url.value_or(QString()),
                      .path = attachment.path.value_or(QString())});
    // Stripping comes before trimming, so the blank space that stood between the text and a
    // removed section goes as well.
    return composeNoteWithAttachments(stripAttachmentsSection(text).trimmed(), items);
}

} // namespace vemlok
