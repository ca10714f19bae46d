/*
 * Builds the widgets for one entry and runs the actions behind its buttons. render() replaces the
 * whole content, while renderLabels() and renderButtons() renew just the parts that depend on
 * providers, so a change of inventory, users, roles or session leaves the tiles and their previews
 * alone. Attachment loads are kept as shared tasks under attachmentCacheKey(), which lets a tile
 * and the viewer use one download. Whatever replaces m_commit must therefore empty those caches
 * and then call render(). Tiles queue their previews in m_loads, and a tap on a tile opens the
 * viewer.
 */
#include "presentation/features/commit_detail/commit_detail_view.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/widget_ref.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/commit_detail/attachment_viewer_dialog.h"
#include "presentation/features/commit_detail/commit_actions.h"
#include "presentation/features/commit_detail/entry_print_dialog.h"
#include "presentation/features/commit_detail/in_view_load_queue.h"
#include "presentation/features/events/simple_event_sheet.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/attachment_loader.h"
#include "presentation/utils/failure_text.h"
#include "presentation/utils/pdf_raster.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/breakable_text.h"
#include "presentation/widgets/cropped_image_box.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/replace_widget.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/wrap_row.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/compliance/compliance_entry_service.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vemlok {
namespace {

constexpr int tileWidth = 220;
// Multiplied before dividing, as this is integer arithmetic: 220 * 3 = 660, and 660 / 4 = 165.
// Writing 3 / 4 first would give 0.
constexpr int previewHeight = tileWidth * 3 / 4;
constexpr int chipTextWidth = 280;
// Previews loading at once: an entry may list hundreds of attachments.
constexpr int maxPreviewLoads = 3;
const QColor errorColor(0xb3, 0x26, 0x1e);
const QColor pdfRed(0xD3, 0x2F, 0x2F);

// A word-wrapped label of text from data: a long unbroken word breaks rather than widening the sheet.
QLabel* makeLabel(const QString& text, TextStyle style, const QString& objectName,
                  QFont::Weight weight = QFont::Normal) {
    QLabel* label = makeTextLabel(breakableText(text), style, weight);
    label->setObjectName(objectName);
    // The text comes from data; under Qt's automatic detection an entry containing tags would be
    // shown as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copyWithoutBreaks(label);
    return label;
}

QLabel* iconLabel(const QString& name, const QColor& color, int size) {
    auto* label = plainLabel();
    label->setPixmap(materialIcon(name, color).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// An icon over a line of text, centred: what a preview shows when it has no picture.
QWidget* previewPlaceholder(const QString& iconName, const QColor& iconColor, const QString& text,
                            const QString& objectName) {
    auto* box = new QWidget;
    box->setObjectName(objectName);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    layout->addWidget(iconLabel(iconName, iconColor, 40));
    auto* caption = plainLabel(text);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    layout->addStretch();
    return box;
}

QWidget* pdfBadge() {
    auto* badge = new QWidget;
    badge->setObjectName(QStringLiteral("commitTilePdfBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 150); border-radius: 4px;"));
    auto* layout = new QHBoxLayout(badge);
    layout->setContentsMargins(4, 2, 6, 2);
    layout->setSpacing(2);
    layout->addWidget(iconLabel(QStringLiteral("picture_as_pdf"), Qt::white, 14));
    auto* word = plainLabel(QStringLiteral("PDF"));
    // The badge's style sheet has no selector and so reaches its children too; without its own
    // transparent background the word would darken the badge a second time.
    word->setStyleSheet(QStringLiteral("color: white; background: transparent; font-weight: bold;"));
    layout->addWidget(word);
    return badge;
}

// A coroutine that takes the load by value, so the task and the downloaded bytes live in its frame
// while it is suspended. A failed load passes through as its own exception; a document that yields
// no picture becomes an Error, so the caller sees both as a failed task.
Task<QByteArray> firstPageOf(Task<QByteArray> loading) {
    const QByteArray bytes = co_await std::move(loading);
    auto rendering = renderPdfFirstPagePng(bytes);
    const std::optional<QByteArray> png = co_await std::move(rendering);
    if (!png)
        throw Error(QStringLiteral("Kunde inte rendera PDF-förhandsvisning"));
    co_return *png;
}

// Calls back when the left button is released over the widget or a child that passed the press on.
class TapFilter final : public QObject {
public:
    // The target is the filter's parent and deletes it, so callers can create one and drop the
    // pointer.
    TapFilter(QWidget* target, std::function<void()> onTap)
        : QObject(target)
        , m_onTap(std::move(onTap)) {
        target->installEventFilter(this);
        target->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Taking the left press keeps it from travelling on to the widgets behind the target.
        // Presses of other buttons return false and are handled as usual.
        if (event->type() == QEvent::MouseButtonPress)
            return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        // The position is relative to the watched widget, so sliding off before letting go cancels
        // the tap: on a tile 220 wide, a release at x = 230 does nothing.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            static_cast<QWidget*>(watched)->rect().contains(
                static_cast<QMouseEvent*>(event)->position().toPoint())) {
            m_onTap();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

CommitDetailView::CommitDetailView(ProviderContainer& container, Commit commit,
                                   std::function<void(const Commit&)> onUpdated,
                                   std::function<void()> onDeleted, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_commit(std::move(commit))
    , m_onUpdated(std::move(onUpdated))
    , m_onDeleted(std::move(onDeleted))
    , m_layout(new QVBoxLayout(this))
    , m_loads(new InViewLoadQueue(this, maxPreviewLoads)) {
    setObjectName(QStringLiteral("commitDetailView"));
    m_layout->setContentsMargins(24, 8, 24, 24);
    // This stretch stays the last item: render() inserts the content above it, which keeps a short
    // entry at the top of the sheet.
    m_layout->addStretch();
    // Loading and failed lists count as empty; a reload keeps the list it had.
    m_ref->listen(
        propertyInventoryProvider,
        [this](const AsyncValue<QList<PropertyWebsiteRecord>>& inventory) {
            m_inventory = inventory.hasValue() ? inventory.value() : QList<PropertyWebsiteRecord>();
            // The first call comes during construction, before render() has made the labels, and
            // returns at the null check there. The list is stored all the same and used by the
            // render() that ends the constructor.
            renderLabels();
        },
        ListenOptions{.fireImmediately = true});
    m_ref->listen(
        assignableUserLookupProvider,
        [this](const AsyncValue<QHash<QString, AuthUserRecord>>& users) {
            m_users = users.hasValue() ? users.value() : QHash<QString, AuthUserRecord>();
            renderLabels();
        },
        ListenOptions{.fireImmediately = true});
    // These two do not fire at once: render() below builds the buttons with the roles and session
    // of that moment, and later changes rebuild them.
    m_ref->listen(rbacProvider, [this](const RbacContextPtr&) { renderButtons(); });
    m_ref->listen(authSessionProvider, [this](const AuthSessionPtr&) { renderButtons(); });
    render();
}

// Defined here because the header only declares WidgetRef, and the unique_ptr needs the full type
// to delete it.
CommitDetailView::~CommitDetailView() = default;

void CommitDetailView::setCommit(const Commit& commit) {
    if (commit == m_commit)
        return;
    m_commit = commit;
    // The keys hold nothing of the entry itself. Two entries that each list a bare "plan.pdf" both
    // use "name:plan.pdf", so without this the second would show the bytes of the first.
    clearAttachmentCaches();
    render();
}

void CommitDetailView::clearAttachmentCaches() {
    m_bytes.clear();
    m_previews.clear();
}

Task<QByteArray> CommitDetailView::attachmentBytes(const TranscriptAttachment& attachment,
                                                   LocalFileAccess access) {
    const QString key = attachmentCacheKey(attachment);
    // A hit is served whatever access is asked for: a tile's preview stores the load of an
    // address, and a later tap on that tile gets the same one, finished or still running.
    if (auto cached = m_bytes.constFind(key); cached != m_bytes.constEnd())
        return cached->get();
    // Made at the first load and then reused; without a session the headers are built with no
    // token.
    if (!m_headers) {
        const AuthSessionPtr session = m_container.read(authSessionProvider);
        m_headers = attachmentHeaders(session ? std::optional<QString>(session->token()) : std::nullopt);
    }
    Task<QByteArray> load =
        loadAttachmentBytes(attachment, *m_headers, m_container.read(commitApiBaseUrlProvider), access);
    // A refused file is not its bytes: the user may still ask for it.
    if (access == LocalFileAccess::notAsked && attachmentSourceOf(attachment) != AttachmentSource::address)
        return load;
    // Reached for an address with either access, and for other sources once the user has asked.
    // The task is stored before it finishes, so a second request during the download joins it
    // instead of starting another.
    const SharedTask<QByteArray> loading(std::move(load));
    m_bytes.insert(key, loading);
    return loading.get();
}

Task<QByteArray> CommitDetailView::pdfPreview(const TranscriptAttachment& attachment) {
    const QString key = attachmentCacheKey(attachment);
    if (auto cached = m_previews.constFind(key); cached != m_previews.constEnd())
        return cached->get();
    // Goes through attachmentBytes(), so the PDF itself also lands in m_bytes and the viewer need
    // not download it again. This second cache saves rendering the page anew.
    const SharedTask<QByteArray> preview(firstPageOf(attachmentBytes(attachment, LocalFileAccess::notAsked)));
    m_previews.insert(key, preview);
    return preview.get();
}

void CommitDetailView::render() {
    // Queued loads belong to boxes in the content that is about to go, so they are dropped first.
    m_loads->clear();
    if (m_content) {
        m_layout->removeWidget(m_content);
        // Deleted later, not now, so that an event handler still running in one of the old widgets
        // can finish.
        m_content->deleteLater();
    }
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(makeLabel(shownText(commitDetailTitle(m_commit)), TextStyle::headlineSmall,
                                QStringLiteral("commitDetailTitle"), QFont::Bold));
    // Left empty here and filled by renderLabels(). The pointer has to be renewed on each render,
    // since the previous label goes with the old content.
    m_property = makeLabel(QString(), TextStyle::bodyMedium, QStringLiteral("commitDetailProperty"));
    column->addWidget(m_property);
    m_performer = makeLabel(QString(), TextStyle::bodyMedium, QStringLiteral("commitDetailPerformer"));
    column->addWidget(m_performer);
    column->addWidget(
        makeLabel(commitDateHeadline(m_commit), TextStyle::bodyMedium, QStringLiteral("commitDetailDate")));
    // Missing tags and an empty list are treated alike: no row, and so no gap in the column.
    if (const QStringList tags = m_commit.tags.value_or(QStringList()); !tags.isEmpty()) {
        auto* chips = new WrapRow(6);
        chips->setObjectName(QStringLiteral("commitDetailTags"));
        for (const QString& tag : tags) {
            auto* chip = plainLabel();
            chip->setObjectName(QStringLiteral("commitDetailTag"));
            chip->setTextFormat(Qt::PlainText);
            chip->setFont(textStyleFont(TextStyle::labelLarge));
            setElidedText(chip, tag, chipTextWidth);
            chip->setStyleSheet(
                QStringLiteral("border: 1px solid palette(mid); border-radius: 8px; padding: 4px 10px;"));
            chips->add(chip);
        }
        column->addWidget(chips);
    }
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    if (const QList<TranscriptAttachment> attachments = extractAttachmentsFromTranscript(m_commit.transcript);
        !attachments.isEmpty()) {
        column->addWidget(makeLabel(QStringLiteral("Bilagor"), TextStyle::titleMedium,
                                    QStringLiteral("commitDetailAttachmentsHeading"), QFont::DemiBold));
        auto* tiles = new WrapRow(12);
        tiles->setObjectName(QStringLiteral("commitDetailAttachments"));
        for (const TranscriptAttachment& attachment : attachments)
            tiles->add(makeTile(attachment));
        column->addWidget(tiles);
    }
    column->addWidget(
        makeLabel(commitShownText(m_commit), TextStyle::bodyLarge, QStringLiteral("commitDetailText")));
    // An empty row that marks the place; renderButtons() puts the filled one there.
    m_buttons = new WrapRow(8);
    m_buttons->setObjectName(QStringLiteral("commitDetailActions"));
    column->addWidget(m_buttons);
    // Index 0 keeps the content above the stretch added in the constructor.
    m_layout->insertWidget(0, m_content);
    // Last, because both need the labels and the button row made above.
    renderLabels();
    renderButtons();
}

void CommitDetailView::renderLabels() {
    if (!m_property)
        return;
    // setText() bypasses makeLabel(), so the text has to be made breakable again here or a long
    // property name could widen the sheet.
    m_property->setText(
        breakableText(QStringLiteral("Fastighet: ") + commitPropertyLabel(m_commit, m_inventory)));
    m_performer->setText(
        breakableText(QStringLiteral("Utförd av: ") + commitCreatedByLabel(m_commit, m_users)));
}

void CommitDetailView::renderButtons() {
    if (!m_buttons)
        return;
    // Built anew rather than changed in place, so buttons that the user may no longer use vanish
    // and newly allowed ones appear in their fixed order.
    auto* fresh = new WrapRow(8);
    fresh->setObjectName(QStringLiteral("commitDetailActions"));
    auto add = [this, fresh](const QString& text, const QString& icon, const QString& name, ButtonKind kind,
                             const QColor& color, auto handler) {
        QPushButton* button = makeButton(kind, text);
        button->setObjectName(name);
        button->setIcon(materialIcon(icon, color));
        // The colour also marks the destructive button: its text is tinted as well as its icon,
        // where the others keep their normal text colour.
        if (color == errorColor)
            button->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor.name()));
        // The handlers are member functions returning either Task or BoundTask, hence the generic
        // parameter. Nobody awaits a click, so the task is detached; failures have to be reported
        // inside the handler.
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)().detach(); });
        fresh->add(button);
    };
    const QColor primary = palette().color(QPalette::Highlight);
    add(QStringLiteral("Dela text"), QStringLiteral("share"), QStringLiteral("commitDetailShare"),
        ButtonKind::outlined, primary, &CommitDetailView::shareCommit);
    // Sharing needs no rights, while the other three buttons depend on this check. It runs again
    // whenever the roles or the session change.
    if (canModifyCommit(m_container, m_commit)) {
        add(QStringLiteral("Lägg till i Zezavovazar"), QStringLiteral("fact_check"),
            QStringLiteral("commitDetailCompliance"), ButtonKind::outlined, primary,
            &CommitDetailView::addCommitToRegelcenter);
        add(isSimpleEventCommit(m_commit) ? QStringLiteral("Redigera händelse") : QStringLiteral("Redigera"),
            QStringLiteral("edit"), QStringLiteral("commitDetailEdit"), ButtonKind::outlined, primary,
            &CommitDetailView::editCommit);
        add(QStringLiteral("Ta bort"), QStringLiteral("delete"), QStringLiteral("commitDetailDelete"),
            ButtonKind::text, errorColor, &CommitDetailView::deleteCommit);
    }
    replaceWidget(m_buttons, fresh);
}

QWidget* CommitDetailView::makeTile(const TranscriptAttachment& attachment) {
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("commitDetailTile"));
    tile->setFixedWidth(tileWidth);
    tile->setToolTip(plainToolTip(attachment.name));
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // In device pixels, so the picture stays sharp on dense screens: at a ratio of 2 the target is
    // 440 by 330.
    const QSize target = QSize(tileWidth, previewHeight) * devicePixelRatioF();
    // Only a fetched attachment is read on its own; a path from the entry's text waits for a tap.
    const AttachmentSource source = attachmentSourceOf(attachment);
    // Holds the attachment by reference, which is enough as it runs only within this call. The
    // load and tap handlers below run later and copy it.
    auto addName = [layout, &attachment] {
        auto* name = plainLabel();
        name->setObjectName(QStringLiteral("commitDetailTileName"));
        name->setTextFormat(Qt::PlainText);
        name->setText(name->fontMetrics().elidedText(attachment.name, Qt::ElideRight, tileWidth));
        layout->addWidget(name);
    };
    // An image from any other source ends in the last branch, as a row with an icon and no
    // preview.
    if (attachment.isImage && source == AttachmentSource::address) {
        auto* box = new CroppedImageBox(12, previewPlaceholder(QStringLiteral("broken_image"),
                                                               palette().color(QPalette::PlaceholderText),
                                                               QStringLiteral("Bilden kunde inte läsas"),
                                                               QStringLiteral("commitTileImageFailed")));
        box->setObjectName(QStringLiteral("commitTileImage"));
        box->setFixedSize(tileWidth, previewHeight);
        layout->addWidget(box);
        addName();
        // The download starts when the queue runs this function, not when the tile is built. A
        // render() may delete the box before or during the load, and the QPointer then turns null
        // instead of dangling.
        m_loads->add(box, [this, box = QPointer<CroppedImageBox>(box), attachment, target] {
            return showLoadedImage(box, attachmentBytes(attachment, LocalFileAccess::notAsked), target);
        });
    } else if (attachment.isPdf &&
               (source == AttachmentSource::address || source == AttachmentSource::none)) {
        // A PDF whose source is none takes this branch too, unlike an image, which then gets the
        // plain row.
        auto* box = new CroppedImageBox(12, previewPlaceholder(QStringLiteral("picture_as_pdf"), pdfRed,
                                                               QStringLiteral("PDF-förhandsvisning saknas"),
                                                               QStringLiteral("commitTilePdfFailed")));
        box->setObjectName(QStringLiteral("commitTilePdf"));
        box->setFixedSize(tileWidth, previewHeight);
        layout->addWidget(box);
        addName();
        m_loads->add(box, [this, box = QPointer<CroppedImageBox>(box), attachment, target] {
            return showLoadedImage(box, pdfPreview(attachment), target, pdfBadge,
                                   Qt::AlignLeft | Qt::AlignBottom);
        });
    } else {
        auto* file = new QFrame;
        file->setObjectName(QStringLiteral("commitTileFile"));
        file->setStyleSheet(
            QStringLiteral("#commitTileFile { border: 1px solid palette(mid); border-radius: 12px; }"));
        auto* row = new QHBoxLayout(file);
        if (attachment.isPdf)
            row->addWidget(iconLabel(QStringLiteral("picture_as_pdf"), pdfRed, 24));
        else
            row->addWidget(
                iconLabel(attachment.isImage ? QStringLiteral("image") : QStringLiteral("insert_drive_file"),
                          palette().color(QPalette::Highlight), 24));
        auto* name = plainLabel();
        name->setObjectName(QStringLiteral("commitDetailTileName"));
        name->setTextFormat(Qt::PlainText);
        // Shorter than the name under a preview, 220 - 60 = 160 pixels, because the icon and the
        // row's margins share the tile's width.
        name->setText(name->fontMetrics().elidedText(attachment.name, Qt::ElideRight, tileWidth - 60));
        row->addWidget(name, 1);
        layout->addWidget(file);
    }
    // The tap is what counts as the user asking, so this is the one place in the view that passes
    // userAsked. The bytes are requested at the tap, and a load already cached for the tile is
    // reused.
    new TapFilter(tile, [this, attachment] {
        showAttachmentViewer(this, {attachment.name, attachment.isImage, attachment.isPdf},
                             attachmentBytes(attachment, LocalFileAccess::userAsked), printEntryPdfBytes)
            .detach();
    });
    return tile;
}

Task<void> CommitDetailView::shareCommit() {
    // The desktop's share facility: the text goes to the clipboard.
    QGuiApplication::clipboard()->setText(commitShareText(m_commit));
    showSnackBar(this, QStringLiteral("Texten är kopierad."));
    // Nothing here waits; the finished task just gives this the same shape as the other handlers,
    // so renderButtons() can detach it like them.
    return makeReadyTask();
}

BoundTask<void> CommitDetailView::addCommitToRegelcenter() {
    ProviderContainer& container = m_container;
    // A list that is loading or has failed counts as empty, and the search below then ends in the
    // "not found" message without saving anything.
    const AsyncValue<QList<PropertyWebsiteRecord>> inventory = container.read(propertyInventoryProvider);
    // A local copy, because `record` points into it and is used when the note is sent. The
    // coroutine's frame keeps it alive across the wait, whereas m_inventory may be replaced by its
    // listener.
    const QList<PropertyWebsiteRecord> records =
        inventory.hasValue() ? inventory.value() : QList<PropertyWebsiteRecord>();
    const QString propertyId = m_commit.propertyId.value();
    const auto record = std::find_if(records.begin(), records.end(), [&propertyId](const auto& candidate) {
        return candidate.fingerprint == propertyId;
    });
    if (record == records.end()) {
        showSnackBar(this, QStringLiteral("Hittade inte fastigheten för att spara i Zezavovazar."));
        co_return;
    }
    try {
        // The follow-up holds the container and not the view, so refreshing the property list
        // needs nothing from this widget.
        auto adding = followedBy<PropertyWebsiteRecord>(
            container.read(complianceEntryServiceProvider)
                ->addFreeformNote(*record, commitComplianceNote(m_commit)),
            [records = &container] { records->invalidate(propertyInventoryProvider); });
        co_await std::move(adding);
        showSnackBar(this, QStringLiteral("Tillagd i Zezavovazar"));
    } catch (const std::exception& error) {
        showSnackBar(this, QStringLiteral("Kunde inte spara i Zezavovazar: ") + failureText(error));
    }
}

BoundTask<void> CommitDetailView::editCommit() {
    // Decided before the wait, so the closing message matches the editor that was opened even if
    // the saved entry would be classed differently.
    const bool simpleEvent = isSimpleEventCommit(m_commit);
    auto editing = simpleEvent ? showEditSimpleEventSheet(m_commit, this)
                               : showCommitEditDialog(m_commit, this, m_container);
    const std::optional<Commit> saved = co_await std::move(editing);
    // No entry came back, so the view, its caches and the caller are left as they are.
    if (!saved)
        co_return;
    // The order matters: render() reads m_commit and queues previews through the caches, so both
    // must be renewed before it runs.
    m_commit = *saved;
    clearAttachmentCaches();
    render();
    // Called once the view already shows the new entry. It gets the local copy, so a setCommit()
    // made from the callback cannot change the argument under it.
    if (m_onUpdated)
        m_onUpdated(*saved);
    showSnackBar(this,
                 simpleEvent ? QStringLiteral("Händelse uppdaterad") : QStringLiteral("Commit uppdaterad"));
}

BoundTask<void> CommitDetailView::deleteCommit() {
    // Static, so the failure handler below can use it without capturing the view.
    static const QString failureLead = QStringLiteral("Kunde inte ta bort commit: ");
    auto deleting = outlivingWork<bool>(
        this, confirmAndDeleteCommit(m_commit, this, m_container),
        [](const std::exception_ptr& failure) { return failureLead + failureText(failure); });
    bool deleted = false;
    try {
        deleted = co_await std::move(deleting);
    } catch (const std::exception& error) {
        // The view and the sheet stay as they were.
        showSnackBar(this, failureLead + failureText(error));
        co_return;
    }
    // False means that nothing was deleted, so neither the caller nor the user is told anything.
    if (!deleted)
        co_return;
    // Copied first because the callback may close the sheet, and with it destroy this view and the
    // member while the function is still running.
    const auto onDeleted = m_onDeleted;
    if (onDeleted)
        onDeleted();
    // The callback may have closed the sheet around this view; the message is shown here just when
    // the view is still on screen.
    if (isVisible())
        showSnackBar(this, QStringLiteral("Commit borttagen"));
}

} // namespace vemlok
