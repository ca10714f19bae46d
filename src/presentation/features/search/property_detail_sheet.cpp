/*
 * Shows one property or apartment in a bottom sheet with its facts, linked records and commit
 * history. The constructor lays out the fixed parts once and puts two empty widgets, m_header and
 * m_history, in the column; renderHeader and renderHistory later swap in freshly built ones.
 * History data takes one path: startHistory sends a request, its outcome lands in m_historyState,
 * and renderHistory draws whatever that state holds. The expanded flag and the filter text live in
 * the sheet rather than in the widgets, so they survive each redraw. Editing, creating an event
 * and opening an entry run as coroutines started from clicks and feed back into these same render
 * steps.
 */
#include "presentation/features/search/property_detail_sheet.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "presentation/features/events/simple_event_sheet.h"
#include "presentation/features/search/commit_details_opening.h"
#include "presentation/features/search/commit_summary_card.h"
#include "presentation/features/search/hero_image.h"
#include "presentation/features/search/manual_property_sheets.h"
#include "presentation/features/search/property_detail_rules.h"
#include "presentation/features/search/sheet_parts.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/utils/local_day.h"
#include "presentation/utils/property_share_utils.h"
#include "presentation/widgets/breakable_text.h"
#include "presentation/widgets/draggable_sheet.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/replace_widget.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/wrap_row.h"
#include "shared/rbac/rbac.h"
#include "shared/services/property/property_models.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <variant>

namespace vemlok {
namespace {

using Records = QList<PropertyWebsiteRecord>;

const QColor iconColor(0x44, 0x47, 0x46);
const QColor errorColor(0xb3, 0x26, 0x1e);
// Width limit handed to setElidedText for the text of each chip.
constexpr int chipTextWidth = 260;

// Falls back to the formatted address for a record without a name. The header, the link tiles and
// the event sheet all take their title from here, so a record is called the same in each.
QString titleOf(const PropertyWebsiteRecord& record) {
    return record.name.isEmpty() ? formatPropertyAddress(record.address) : record.name;
}

QLabel* makeIconLabel(const QString& iconName, int size, const QColor& color = iconColor) {
    auto* label = plainLabel();
    label->setPixmap(materialIcon(iconName, color).pixmap(size, size));
    return label;
}

// The text goes through breakableText before it becomes a label. Without an objectName the label's
// name stays empty.
QLabel* namedTextLabel(const QString& text, TextStyle style, const QString& objectName = {}) {
    QLabel* label = makeTextLabel(breakableText(text), style);
    label->setObjectName(objectName);
    return label;
}

// The Expanding policy lets the button take the full width of the column, while its height stays
// at the size hint.
QPushButton* makeWideButton(ButtonKind kind, const QString& text, const QString& iconName,
                            const QString& objectName) {
    QPushButton* button = makeButton(kind, text);
    button->setObjectName(objectName);
    button->setIcon(materialIcon(iconName, kind == ButtonKind::filled ? QColor(Qt::white) : iconColor));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// A small chip: an icon and a text.
class FactChip final : public QFrame {
public:
    FactChip(const QString& iconName, const QString& text) {
        setObjectName(QStringLiteral("factChip"));
        // Keeps the full text on the chip, since the label may show only a shortened form of it.
        setProperty("text", text);
        // The rule names the chip's object because QLabel is itself a QFrame: a bare QFrame rule
        // would also draw a border around the icon and the text inside.
        setStyleSheet(QStringLiteral("QFrame#factChip { border: 1px solid #c4c7c5; border-radius: 8px; }"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4, 10, 4);
        layout->setSpacing(6);
        layout->addWidget(makeIconLabel(iconName, 16));
        // Starts empty because setElidedText below supplies the text.
        QLabel* label = namedTextLabel({}, TextStyle::labelSmall);
        label->setWordWrap(false);
        setElidedText(label, text, chipTextWidth);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
};

// A card naming a linked record; a click runs its action.
class RecordLinkTile final : public QFrame {
public:
    RecordLinkTile(const PropertyWebsiteRecord& record, std::function<void()> onTap)
        : m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("recordLinkTile"));
        setProperty("fingerprint", record.fingerprint);
        setProperty("card", true);
        setCursor(Qt::PointingHandCursor);
        // Tied to the object name for the same reason as in FactChip: the labels inside are
        // QFrames too and must not get the card's border.
        setStyleSheet(QStringLiteral("QFrame#recordLinkTile { background: white; border: 1px solid #e0e2e6; "
                                     "border-radius: 12px; }"));
        const bool apartment = isApartmentRecord(record);
        auto* badge = makeIconLabel(apartment ? QStringLiteral("apartment") : QStringLiteral("home"), 20);
        badge->setFixedSize(40, 40);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("background: #e8eef8; border-radius: 20px;"));
        QLabel* title = namedTextLabel(titleOf(record), TextStyle::titleSmall);
        QFont font = title->font();
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(title);
        texts->addWidget(namedTextLabel(apartment ? QStringLiteral("Lägenhet") : QStringLiteral("Fastighet"),
                                        TextStyle::bodySmall));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(12);
        layout->addWidget(badge);
        layout->addLayout(texts, 1);
        layout->addWidget(makeIconLabel(QStringLiteral("chevron_right"), 24));
    }

protected:
    // Acts on release rather than press, and only while the pointer is still inside the tile, so a
    // user can cancel by dragging off before letting go. The action can close the sheet that holds
    // this tile, so nothing here may touch the tile after the call.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The history request as the sheet last saw it.
struct HistoryRunning {};
// Holds the text made by failureText; renderHistory puts its own prefix before it.
struct HistoryFailed {
    QString message;
};
using HistoryState = std::variant<HistoryRunning, HistoryFailed, QList<Commit>>;

// All connections use the sheet or one of its children as context, so they end with it. Work that
// can finish after the sheet has gone holds a QPointer or its own copies instead of relying on
// this.
class PropertyDetailSheet final : public QWidget {
public:
    PropertyDetailSheet(ProviderContainer& container, const QWidget* screen, PropertyWebsiteRecord record,
                        Records records, OverlayRoute<void> route)
        : m_container(container)
        , m_screen(screen)
        , m_record(std::move(record))
        , m_records(std::move(records))
        , m_route(std::move(route))
        , m_linked(linkedRecords(m_record, m_records))
        , m_apartment(isApartmentRecord(m_record))
        , m_access(container.read(rbacProvider))
        , m_header(new QWidget)
        , m_history(new QWidget) {
        setObjectName(QStringLiteral("propertyDetailSheet"));
        QVBoxLayout* column = makeSheetColumn(this);
        column->addWidget(m_header);
        // Whether the edit button exists is settled here, once; no later redraw adds or removes
        // it.
        if (mayManageProperty(*m_access, m_record)) {
            auto* editButton = makeWideButton(ButtonKind::filled, QStringLiteral("Redigera fastighet"),
                                              QStringLiteral("edit"), QStringLiteral("propertyDetailEdit"));
            // A click handler cannot wait for the coroutine, so the task is detached and runs on
            // by itself.
            connect(editButton, &QPushButton::clicked, this, [this] { edit().detach(); });
            column->addWidget(editButton);
        }
        // An apartment names its property above the history and its neighbours below it. A
        // property has only the one section below, with its apartments.
        if (m_apartment)
            addLinkSection(column, QStringLiteral("Tillhör fastighet"), m_linked.parentProperties,
                           QStringLiteral("linkedParents"));
        column->addWidget(makeSectionTitle(QStringLiteral("Alla commits")));
        // Asked for this very record, by company and fingerprint, and separate from the right to
        // edit: a user may get either button without the other.
        if (can(*m_access, QStringLiteral("commit.create"),
                {.companyId = m_record.companyId, .propertyId = m_record.fingerprint})) {
            auto* create = makeWideButton(ButtonKind::filled, QStringLiteral("Skapa händelse"),
                                          QStringLiteral("add"), QStringLiteral("propertyDetailCreateEvent"));
            connect(create, &QPushButton::clicked, this, [this] { createEvent().detach(); });
            column->addWidget(create);
        }
        column->addWidget(m_history);
        if (m_apartment)
            addLinkSection(column, QStringLiteral("Andra lägenheter här"), m_linked.otherApartments,
                           QStringLiteral("linkedOtherApartments"));
        else
            addLinkSection(column, QStringLiteral("Lägenheter i byggnaden"), m_linked.apartmentsInBuilding,
                           QStringLiteral("linkedApartments"));
        column->addStretch();
        // These come last because they replace m_header and m_history, which must already have
        // their places in the column. startHistory draws the progress circle at once, so the
        // history area is not blank while the request runs.
        renderHeader();
        startHistory();
    }

private:
    void addLinkSection(QVBoxLayout* column, const QString& heading, const Records& linked,
                        const QString& name) {
        // Without linked records the heading is left out too, not shown above an empty section.
        if (linked.isEmpty())
            return;
        auto* section = new QWidget;
        section->setObjectName(name);
        auto* layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 8, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(makeSectionTitle(heading));
        // Each tile's action holds its own copy of the record, as the loop variable is only a
        // reference.
        for (const PropertyWebsiteRecord& record : linked)
            layout->addWidget(new RecordLinkTile(record, [this, record] { openRecord(record); }));
        column->addWidget(section);
    }

    // Builds the whole header anew from m_record and swaps it in. It runs at construction and
    // again after an edit, so anything that depends on editable fields belongs here and not in the
    // constructor.
    void renderHeader() {
        auto* header = new QWidget;
        auto* layout = new QVBoxLayout(header);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        // A record without an image gets no picture and no gap; the title then comes first.
        if (const auto url = propertyImageUrl(m_record)) {
            auto* picture = new HeroImage(url);
            picture->setAspectRatio(4.0 / 3.0);
            layout->addWidget(picture);
        }
        QLabel* title = namedTextLabel(titleOf(m_record), TextStyle::headlineSmall,
                                       QStringLiteral("propertyDetailTitle"));
        QFont font = title->font();
        font.setWeight(QFont::ExtraBold);
        title->setFont(font);
        layout->addWidget(title);
        auto* chips = new WrapRow;
        if (const QString address = formatPropertyAddress(m_record.address); !address.isEmpty())
            chips->add(new FactChip(QStringLiteral("place"), address));
        if (!m_record.fingerprint.isEmpty())
            chips->add(new FactChip(QStringLiteral("fingerprint"), m_record.fingerprint));
        chips->add(new FactChip(QStringLiteral("key"),
                                QStringLiteral("Kod: ") + propertyTransferCode(m_record.fingerprint)));
        layout->addWidget(chips);
        layout->addWidget(
            namedTextLabel(QStringLiteral("Senast uppdaterad ") + localDayText(m_record.updatedAt),
                           TextStyle::bodySmall, QStringLiteral("propertyDetailUpdated")));
        replaceWidget(m_header, header);
    }

    // Starts a new request and shows progress until it ends. It may be called while an earlier
    // request is still running. m_expanded and m_filter are left alone, so a reload returns to the
    // same view with the same filter.
    void startHistory() {
        const int generation = ++m_historyGeneration;
        m_historyState = HistoryRunning{};
        renderHistory();
        // The lambda captures nothing and takes all it needs as parameters. A coroutine's
        // parameters live in its own frame, whereas captures would die with the temporary lambda
        // at the end of this statement, while the request may still be waiting.
        [](QPointer<PropertyDetailSheet> self, int generation, Task<QList<Commit>> request) -> Task<void> {
            HistoryState finished;
            try {
                finished = co_await std::move(request);
            } catch (const std::exception& error) {
                // A failed request becomes a state like the others, so the error is drawn by
                // renderHistory in place of the list.
                finished = HistoryFailed{failureText(error)};
            }
            // Drops answers that nobody waits for any more: the sheet may be gone, or a newer
            // request may have begun. If request 1 is still running when request 2 starts,
            // m_historyGeneration is 2, and the answer carrying 1 is ignored even if it arrives
            // last.
            if (!self || self->m_historyGeneration != generation)
                co_return;
            self->m_historyState = std::move(finished);
            self->renderHistory();
        }(this, generation,
          m_container.read(commitRepositoryProvider)
              ->byProperty(UniqueId(m_record.fingerprint), UniqueId(m_record.companyId)))
                                                                                                   .detach();
    }

    // Draws the current m_historyState from scratch: progress, error, empty note, or the count
    // followed by the collapsed or expanded part. Call it after each change to the state or to
    // m_expanded.
    void renderHistory() {
        auto* history = new QWidget;
        history->setObjectName(QStringLiteral("propertyHistory"));
        auto* layout = new QVBoxLayout(history);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // Both belong to the tree about to be replaced. They stay null unless addExpandedHistory
        // sets them again.
        m_filterField = nullptr;
        m_filtered = nullptr;
        // The order of these tests matters: std::get in the third branch throws unless running and
        // failed have been ruled out first.
        if (std::holds_alternative<HistoryRunning>(m_historyState)) {
            auto* progress = new ProgressCircle(32, 3);
            progress->setObjectName(QStringLiteral("historyProgress"));
            layout->addWidget(progress, 0, Qt::AlignHCenter);
        } else if (const auto* failed = std::get_if<HistoryFailed>(&m_historyState)) {
            QLabel* error = namedTextLabel(QStringLiteral("Kunde inte läsa commits: ") + failed->message,
                                           TextStyle::bodyMedium, QStringLiteral("historyError"));
            error->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor.name()));
            layout->addWidget(error);
        } else if (const auto& entries = std::get<QList<Commit>>(m_historyState); entries.isEmpty()) {
            layout->addWidget(namedTextLabel(QStringLiteral("Inga registrerade commits ännu."),
                                             TextStyle::bodyMedium, QStringLiteral("historyEmpty")));
        } else {
            // Counts all entries, whatever the filter. With 12 entries and 3 matches this still
            // says 12, and the line above the list says "3 av 12 visas".
            layout->addWidget(
                namedTextLabel(QString::number(entries.size()) + QStringLiteral(" händelser registrerade"),
                               TextStyle::titleSmall, QStringLiteral("historyCount")));
            if (m_expanded)
                addExpandedHistory(layout);
            else
                addCollapsedHistory(layout);
        }
        replaceWidget(m_history, history);
    }

    // Makes no entry cards at all, so a long history costs nothing until the user asks for it.
    void addCollapsedHistory(QVBoxLayout* layout) {
        layout->addWidget(
            namedTextLabel(QStringLiteral("Tryck för att visa alla commits."), TextStyle::bodySmall));
        auto* expand = makeWideButton(ButtonKind::outlined, QStringLiteral("Visa alla commits"),
                                      QStringLiteral("expand_more"), QStringLiteral("historyExpand"));
        // renderHistory replaces the tree that holds this button, so the handler works through the
        // sheet alone.
        connect(expand, &QPushButton::clicked, this, [this] {
            m_expanded = true;
            renderHistory();
        });
        layout->addWidget(expand);
    }

    // Sets up the filter field, a place for the list and the collapse button. Typing later
    // replaces only the list, so the field keeps its focus and cursor.
    void addExpandedHistory(QVBoxLayout* layout) {
        m_filterField = new TextField;
        m_filterField->setObjectName(QStringLiteral("historyFilter"));
        QLineEdit* edit = m_filterField->lineEdit();
        edit->setPlaceholderText(QStringLiteral("Sök i commits (typ, text, taggar…)"));
        edit->addAction(materialIcon(QStringLiteral("search"), iconColor), QLineEdit::LeadingPosition);
        QAction* clear =
            edit->addAction(materialIcon(QStringLiteral("close"), iconColor), QLineEdit::TrailingPosition);
        clear->setObjectName(QStringLiteral("historyFilterClear"));
        // The kept filter is put back before textChanged is connected. Otherwise restoring it
        // could run renderFilteredEntries while m_filtered is still null.
        m_filterField->setText(m_filter);
        clear->setVisible(!m_filter.isEmpty());
        // Empties the field rather than m_filter, leaving the textChanged handler to update the
        // filter, this button and the list together.
        connect(clear, &QAction::triggered, m_filterField, [this] { m_filterField->setText({}); });
        connect(m_filterField, &TextField::textChanged, this, [this, clear](const QString& text) {
            m_filter = text;
            clear->setVisible(!text.isEmpty());
            renderFilteredEntries();
        });
        layout->addWidget(m_filterField);
        m_filtered = new QWidget;
        layout->addWidget(m_filtered);
        auto* collapse = makeWideButton(ButtonKind::outlined, QStringLiteral("Dölj historik"),
                                        QStringLiteral("expand_less"), QStringLiteral("historyCollapse"));
        // Collapsing also forgets the filter, so the next expansion starts with the full list. A
        // reload, by contrast, keeps it.
        connect(collapse, &QPushButton::clicked, this, [this] {
            m_expanded = false;
            m_filter.clear();
            renderHistory();
        });
        layout->addWidget(collapse);
        renderFilteredEntries();
    }

    // Needs m_historyState to hold a list, or std::get throws. That holds for both callers, since
    // the filter field exists only in the expanded history, which is drawn for a list with
    // entries.
    void renderFilteredEntries() {
        const QList<Commit>& entries = std::get<QList<Commit>>(m_historyState);
        const QList<Commit> shown = filterZevivov(entries, m_filter);
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("historyEntries"));
        auto* layout = new QVBoxLayout(list);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        if (shown.isEmpty()) {
            layout->addWidget(namedTextLabel(QStringLiteral("Inga commits matchar \"%1\".").arg(m_filter),
                                             TextStyle::bodyMedium, QStringLiteral("historyNoMatch")));
        } else {
            // A filter of blanks alone hides nothing, so the count line is left out for it as for
            // an empty one.
            if (!m_filter.trimmed().isEmpty())
                layout->addWidget(
                    namedTextLabel(QStringLiteral("%1 av %2 visas").arg(shown.size()).arg(entries.size()),
                                   TextStyle::bodySmall, QStringLiteral("historyShownCount")));
            // The click handler copies the entry, because the filtered list it comes from ends
            // with this method.
            for (const Commit& entry : shown)
                layout->addWidget(
                    new CommitSummaryCard(m_container, entry, [this, entry] { openEntry(entry); }));
        }
        replaceWidget(m_filtered, list);
    }

    // Opens an entry's details and hands over a callback that reloads the history. The callback
    // checks the QPointer, as the sheet may be gone by the time it is called.
    void openEntry(const Commit& entry) {
        QPointer<PropertyDetailSheet> self(this);
        openCommitDetails(this, entry, [self] {
            if (self)
                self->startHistory();
        }).detach();
    }

    // Closes this sheet and, once it has gone, opens the linked record's.
    void openRecord(const PropertyWebsiteRecord& linked) {
        // Everything the next sheet needs is copied before the pop, since closing may destroy this
        // sheet and the tile that owns the linked record. The full record list goes along, not
        // just the links found here, so that the next sheet can work out its own.
        auto openNext = [screen = m_screen, linked, records = m_records] {
            if (screen)
                showPropertyDetails(screen, linked, records);
        };
        m_route.pop();
        // The zero timer waits for the event loop to come round again. Its context is the
        // application, because a timer tied to this sheet would be cancelled when the sheet is
        // destroyed.
        QTimer::singleShot(0, QCoreApplication::instance(), openNext);
    }

    // Waits for the edit sheet and takes over the stored record. An empty result means nothing was
    // stored, and the sheet stays as it is.
    BoundTask<void> edit() {
        auto editing = startPropertyEdit(this, m_record);
        const std::optional<PropertyWebsiteRecord> stored = co_await std::move(editing);
        if (!stored)
            co_return;
        m_record = *stored;
        renderHeader();
    }

    // Waits for the event sheet; without a created event nothing changes. Otherwise the history is
    // loaded again, and the new event comes from that request rather than being inserted by hand.
    BoundTask<void> createEvent() {
        ProviderContainer& container = m_container;
        const QPointer<const QWidget> screen = m_screen;
        // A record without a company falls back to the company of the user's own access context.
        const QString companyId = m_record.companyId.isEmpty() ? m_access->companyId : m_record.companyId;
        auto creating = showCreateSimpleEventSheet(this, companyId, m_record.fingerprint, titleOf(m_record));
        const std::optional<Commit> created = co_await std::move(creating);
        if (!created)
            co_return;
        refreshCommitData(container, *created);
        // Opens the list and drops the filter, so that neither can hide the event just created.
        m_expanded = true;
        m_filter.clear();
        startHistory();
        // The message goes to the screen below if it still exists, and to this sheet if not.
        showSnackBar(screen ? screen.get() : this, QStringLiteral("Händelsen är sparad."));
    }

    ProviderContainer& m_container;
    // The widget the sheet was opened from. It can be destroyed first, so it is tested before each
    // use.
    QPointer<const QWidget> m_screen;
    PropertyWebsiteRecord m_record;
    // The whole list the sheet was given, kept to pass on when a linked record is opened.
    Records m_records;
    OverlayRoute<void> m_route;
    // Must stay declared after m_record and m_records: members are initialised in declaration
    // order, and linkedRecords reads both.
    LinkedRecords m_linked;
    bool m_apartment;
    RbacContextPtr m_access;
    // The header and history now on display; each redraw replaces them, so no other pointer to
    // them should be kept.
    QWidget* m_header;
    QWidget* m_history;
    TextField* m_filterField = nullptr;
    QWidget* m_filtered = nullptr;
    HistoryState m_historyState;
    // Number of the latest request; it only grows, and an answer counts only if it carries this
    // number.
    int m_historyGeneration = 0;
    bool m_expanded = false;
    QString m_filter;
};

} // namespace

void showPropertyDetails(const QWidget* context, const PropertyWebsiteRecord& record,
                         const QList<PropertyWebsiteRecord>& records) {
    // The container is found through the widget the sheet is opened from, so the context must lie
    // within a provider scope.
    ProviderContainer& container = ProviderScope::containerOf(context);
    // The builder owns copies of the record and the list, because the caller's references need not
    // outlive this call. The container is held by reference and has to outlive the sheet.
    showAppModalBottomSheet<void>(
        context, {.builder =
                      [&container, context, record, records](const OverlayRoute<void>& route) {
                          return new DraggableSheet(
                              new PropertyDetailSheet(container, context, record, records, route),
                              {.initial = 0.95, .minimum = 0.65, .maximum = 1.0});
                      },
                  .showDragHandle = true,
                  .isScrollControlled = true})
        .detach();
}

} // namespace vemlok
