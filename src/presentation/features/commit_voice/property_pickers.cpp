/*
 * Lets the user pick one property record, or tick several further ones, in a bottom sheet. Each
 * pick function waits for the visible records, then for company names when they are needed, and
 * opens a sheet holding a PropertyPickerList; the list's callback pops the route with the choice,
 * which ends the awaiting task. Inside the list, the search field and the kind chips change one
 * shared filter, and refresh() carries it to the model, which turns it into row indexes over a
 * list sorted once. Ticks are kept apart from the rows, by fingerprint, so filtering does not lose
 * them.
 */
#include "presentation/features/commit_voice/property_pickers.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/features/commit_voice/manual_entry_rules.h"
#include "presentation/providers/company_names_provider.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/theming/material_icons.h"
#include "presentation/utils/property_share_utils.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"

#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <algorithm>

namespace vemlok {
namespace {

using Records = QList<PropertyWebsiteRecord>;

// Waits for the visible records; none when they cannot be loaded, or (with the message) when empty.
// The list may arrive after the context is gone: then nothing is shown.
Task<std::optional<Records>> loadPickerRecords(QPointer<const QWidget> context,
                                               ProviderContainer& container) {
    // Declared outside the try because it is still needed after the catch.
    std::optional<Records> records;
    try {
        auto loading = container.read(propertyInventoryProvider.future());
        records = co_await std::move(loading);
    } catch (const std::exception&) {
        // A failed load ends like a dismissed sheet, without a message of its own here.
        co_return std::nullopt;
    }
    // The widget may have been destroyed during the wait, so it has to be tested again before a
    // snack bar is shown on it.
    if (!context)
        co_return std::nullopt;
    if (records->isEmpty()) {
        showSnackBar(context, QStringLiteral("Inga importerade objekt att välja."), std::chrono::seconds(4));
        co_return std::nullopt;
    }
    co_return records;
}

// The company names for records of more than one company; none for records of one.
Task<PickerCompanyNames> companyNamesFor(const Records& records, ProviderContainer& container) {
    // A set, so many records of one company count once: company ids A, A, B give 2 and names are
    // loaded, while A, A, A give 1 and the name provider is not read at all.
    QSet<QString> companies;
    for (const PropertyWebsiteRecord& record : records)
        companies.insert(record.companyId);
    if (companies.size() < 2)
        co_return std::nullopt;
    auto naming = container.read(companyNamesProvider.future());
    co_return co_await std::move(naming);
}

template <typename T>
AppBottomSheetOptions<T> pickerSheet(std::function<QWidget*(const OverlayRoute<T>&)> build) {
    return {.builder = std::move(build),
            .showDragHandle = true,
            .isScrollControlled = true,
            .heightFraction = 0.75};
}

} // namespace

// The parts become one string, so a query is matched as a plain substring, even across the blank
// between two neighbouring parts. The object number can repeat the first alias when the record has
// no number of its own; that does not change what is found.
QString propertyPickerSearchText(const PropertyWebsiteRecord& record) {
    QStringList parts{record.name, record.sourceUrl, formatPropertyAddress(record.address, true)};
    parts.append(record.aliases);
    if (const std::optional<QString> unit = recordUnitValue(record))
        parts.append(*unit);
    return parts.join(QLatin1Char(' ')).toLower();
}

// Lines without a value are left out instead of shown blank, so a record without street and object
// number has just its name and kind, plus the company when names are given.
QString propertyPickerRowText(const PropertyPickerEntry& entry, const PickerCompanyNames& companyNames) {
    QStringList lines{entry.record.name};
    const QString street = formatPropertyAddress(entry.record.address);
    if (!street.isEmpty())
        lines.append(street);
    if (const std::optional<QString> unit = recordUnitValue(entry.record))
        lines.append(QStringLiteral("Objekt-ID: ") + *unit);
    lines.append(entry.apartment ? QStringLiteral("Typ: Lägenhet") : QStringLiteral("Typ: Fastighet"));
    if (companyNames)
        lines.append(QStringLiteral("Företag: ") +
                     companyNames->value(entry.record.companyId, entry.record.companyId));
    return lines.join(QLatin1Char('\n'));
}

QList<PropertyPickerEntry> sortedPropertyPickerEntries(const Records& records) {
    QList<PropertyPickerEntry> entries;
    entries.reserve(records.size());
    for (const PropertyWebsiteRecord& record : records)
        entries.append({record, propertyPickerSearchText(record), isApartmentRecord(record)});
    // The stable sort keeps records with equal names in the order they were given: "Eken" and
    // "eken" compare as equal here and do not swap places.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.record.name.toLower() < b.record.name.toLower();
    });
    return entries;
}

// Walks the sorted entries from the start, so the rows come out ascending and in name order. The
// limit counts matches, not entries looked at: with 250 matches the first 100 by name are
// returned, and the rest are reached by narrowing the search. The query is lower-cased to fit the
// stored search text but not trimmed; the list trims it before setting the filter.
QList<int> propertyPickerRows(const QList<PropertyPickerEntry>& sorted, const PropertyPickerFilter& filter) {
    const QString query = filter.search.toLower();
    QList<int> rows;
    for (int i = 0; i < sorted.size() && rows.size() < propertyPickerRowLimit; ++i) {
        const PropertyPickerEntry& entry = sorted.at(i);
        // Each entry is tested against the flag of its own kind; the other flag has no say.
        if (!(entry.apartment ? filter.showApartments : filter.showProperties))
            continue;
        if (query.isEmpty() || entry.searchText.contains(query))
            rows.append(i);
    }
    return rows;
}

// Works on references, so the caller decides which flag is the clicked one. With properties on and
// apartments off, switching properties off gives mine = false and then other = true, so the picker
// changes kind instead of going empty. Switching a kind on leaves the other as it was.
void togglePropertyPickerKind(bool& mine, bool& other, bool on) {
    mine = on;
    if (!mine && !other)
        other = true;
}

// The model has no rows until setFilter() is called for the first time.
PropertyPickerModel::PropertyPickerModel(QList<PropertyPickerEntry> sorted, bool checkable,
                                         PickerCompanyNames companyNames, QObject* parent)
    : QAbstractListModel(parent)
    , m_sorted(std::move(sorted))
    , m_checkable(checkable)
    , m_companyNames(std::move(companyNames)) {}

// Announced as a full reset, since any number of rows may come or go. The view drops its
// highlighted row with it, but the ticks stay, because they are not tied to row numbers.
void PropertyPickerModel::setFilter(const PropertyPickerFilter& filter) {
    beginResetModel();
    m_rows = propertyPickerRows(m_sorted, filter);
    endResetModel();
}

// Takes a row as shown, which must be in range. removeOne() reports whether the id was ticked; if
// not, it is appended, so the ids stay in the order of ticking. The signal redraws the row and
// also makes the multiple picker update the count on its button.
void PropertyPickerModel::toggle(int row) {
    const QString id = entryAt(row).record.fingerprint;
    if (!m_selectedIds.removeOne(id))
        m_selectedIds.append(id);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::CheckStateRole});
}

// A list has no children, so a valid parent, meaning one of the rows, has none.
int PropertyPickerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PropertyPickerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const PropertyPickerEntry& entry = entryAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return propertyPickerRowText(entry, m_companyNames);
    case Qt::CheckStateRole:
        // An empty value for the single picker makes the view draw no box at all. The model does
        // not declare its items user-checkable, so the view does not flip the box itself; a tick
        // changes through toggle() only.
        if (m_checkable)
            return m_selectedIds.contains(entry.record.fingerprint) ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

// Builds what both forms share; the two public constructors delegate here and must then call
// setRowAction(), because no row action is set yet. The multiple form starts with apartments
// hidden, the single form with both kinds shown.
PropertyPickerList::PropertyPickerList(const Records& records, bool multiple, bool showApartments,
                                       PickerCompanyNames companyNames, QWidget* parent)
    : QWidget(parent)
    , m_filter{.showProperties = true, .showApartments = showApartments}
    , m_model(new PropertyPickerModel(sortedPropertyPickerEntries(records), multiple, std::move(companyNames),
                                      this))
    , m_search(new TextField(multiple ? QStringLiteral("Sök fastigheter att lägga till")
                                      : QStringLiteral("Sök objekt")))
    , m_propertiesChip(makeChip(QStringLiteral("Fastigheter")))
    , m_apartmentsChip(makeChip(QStringLiteral("Lägenheter")))
    , m_view(new QListView)
    , m_empty(new QLabel(QStringLiteral("Inga träffar"))) {
    setObjectName(multiple ? QStringLiteral("multiPropertyPicker") : QStringLiteral("propertyPicker"));
    for (const PropertyWebsiteRecord& record : records)
        m_recordsById.insert(record.fingerprint, record);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(8);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->lineEdit()->addAction(materialIcon(QStringLiteral("search"), QColor(0x44, 0x47, 0x46)),
                                    QLineEdit::LeadingPosition);
    column->addWidget(m_search);

    auto* chips = new QHBoxLayout;
    m_propertiesChip->setObjectName(QStringLiteral("pickerPropertiesChip"));
    m_apartmentsChip->setObjectName(QStringLiteral("pickerApartmentsChip"));
    chips->addWidget(m_propertiesChip);
    chips->addWidget(m_apartmentsChip);
    chips->addStretch();
    column->addLayout(chips);
    // Only the multiple form has this button. In the single form the pointer stays null, which is
    // why refresh() tests it.
    if (multiple) {
        m_done = makeButton(ButtonKind::filled, QString());
        m_done->setObjectName(QStringLiteral("pickerDone"));
        chips->addWidget(m_done);
    }
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    m_view->setObjectName(QStringLiteral("pickerList"));
    m_view->setModel(m_model);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setUniformItemSizes(true);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The highlighted row keeps dark text: the style's own highlight would leave it white on a pale tint.
    m_view->setStyleSheet(QStringLiteral(
        "QListView::item { padding: 8px 4px; border-bottom: 1px solid #dadce0; }"
        "QListView::item:selected { background: palette(alternate-base); color: palette(text); }"));
    // Lets eventFilter() see Return and Enter before the list view handles them.
    m_view->installEventFilter(this);
    column->addWidget(m_view, 1);
    m_empty->setObjectName(QStringLiteral("pickerEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    // Has the same stretch as the list view. refresh() shows one of the two at a time, so the
    // message takes the place of the rows.
    column->addWidget(m_empty, 1);

    connect(m_search, &TextField::textChanged, this, [this](const QString& text) {
        m_filter.search = text.trimmed();
        refresh();
    });
    // clicked comes from the user's click and not from setChecked(), so refresh() can set the
    // chips without ending up here again.
    connect(m_propertiesChip, &QPushButton::clicked, this, [this](bool on) { toggleKind(true, on); });
    connect(m_apartmentsChip, &QPushButton::clicked, this, [this](bool on) { toggleKind(false, on); });
    refresh();
}

PropertyPickerList::PropertyPickerList(const Records& records,
                                       std::function<void(const PropertyWebsiteRecord&)> onChosen,
                                       PickerCompanyNames companyNames, QWidget* parent)
    : PropertyPickerList(records, false, true, std::move(companyNames), parent) {
    // The row is one of the filtered rows; entryAt() leads from it to the record in the sorted
    // list.
    setRowAction([this, onChosen = std::move(onChosen)](int row) { onChosen(m_model->entryAt(row).record); });
}

PropertyPickerList::PropertyPickerList(const Records& records, const QStringList& selectedIds,
                                       std::function<void(const Records&)> onDone,
                                       PickerCompanyNames companyNames, QWidget* parent)
    : PropertyPickerList(records, true, false, std::move(companyNames), parent) {
    // Ids that are not offered, and repeated ones, are dropped; otherwise the button would count
    // ticks that no row can show. With only "a" offered, the ids a, a, x become just a, and the
    // button reads "Klar (1)".
    QStringList kept;
    for (const QString& id : selectedIds)
        if (m_recordsById.contains(id) && !kept.contains(id))
            kept.append(id);
    m_model->setSelectedIds(kept);
    setRowAction([this](int row) { m_model->toggle(row); });
    // Updates just the button. A whole refresh() would reset the model and lose the highlighted
    // row at each tick.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this] { m_done->setText(QStringLiteral("Klar (%1)").arg(m_model->selectedIds().size())); });
    // Hands back the records in the order they were ticked, including those the current filter
    // hides. With nothing ticked the list is empty, which differs from the none of a dismissed
    // sheet.
    connect(m_done, &QPushButton::clicked, this, [this, onDone = std::move(onDone)] {
        Records chosen;
        for (const QString& id : m_model->selectedIds())
            chosen.append(m_recordsById.value(id));
        onDone(chosen);
    });
    // setSelectedIds() sends no signal, and the shared constructor wrote the count before the ids
    // were set, so the button has to be written again.
    refresh();
}

// To be called once per list: a second call would add a second connection, and one click would
// then run the action twice.
void PropertyPickerList::setRowAction(std::function<void(int row)> action) {
    m_rowAction = std::move(action);
    connect(m_view, &QListView::clicked, this,
            [this](const QModelIndex& index) { m_rowAction(index.row()); });
}

// Return acts on the highlighted row just as a click does, and true keeps the view from handling
// the key as well. Without a highlighted row the key passes on untouched.
bool PropertyPickerList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::KeyPress && m_view->currentIndex().isValid()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_rowAction(m_view->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PropertyPickerList::toggleKind(bool properties, bool on) {
    if (properties)
        togglePropertyPickerKind(m_filter.showProperties, m_filter.showApartments, on);
    else
        togglePropertyPickerKind(m_filter.showApartments, m_filter.showProperties, on);
    refresh();
}

// The filter goes to the model before the rows are counted, as the count decides whether the list
// or the message is shown.
void PropertyPickerList::refresh() {
    m_propertiesChip->setChecked(m_filter.showProperties);
    m_apartmentsChip->setChecked(m_filter.showApartments);
    m_model->setFilter(m_filter);
    const bool any = m_model->rowCount() > 0;
    m_view->setVisible(any);
    m_empty->setVisible(!any);
    if (m_done)
        m_done->setText(QStringLiteral("Klar (%1)").arg(m_model->selectedIds().size()));
}

// The context is tested after each wait, as the page can close during either. The container is
// held by reference and must outlive the task. The sheet's builder takes copies of the records and
// names.
Task<std::optional<PropertyWebsiteRecord>> pickPropertyRecord(QPointer<const QWidget> context,
                                                              ProviderContainer& container) {
    auto loading = loadPickerRecords(context, container);
    const std::optional<Records> records = co_await std::move(loading);
    if (!records || !context)
        co_return std::nullopt;
    auto naming = companyNamesFor(*records, container);
    const PickerCompanyNames names = co_await std::move(naming);
    if (!context)
        co_return std::nullopt;
    auto picking = showAppModalBottomSheet<PropertyWebsiteRecord>(
        context, pickerSheet<PropertyWebsiteRecord>([records, names](
                                                        const OverlayRoute<PropertyWebsiteRecord>& route) {
            return new PropertyPickerList(
                *records, [route](const PropertyWebsiteRecord& record) { route.pop(record); }, names);
        }));
    co_return co_await std::move(picking);
}

// The id collections are taken by value, because the coroutine still reads them after its waits,
// when the caller's own may be gone.
Task<std::optional<Records>> pickAdditionalPropertyRecords(QPointer<const QWidget> context,
                                                           ProviderContainer& container,
                                                           QSet<QString> excludedIds,
                                                           QStringList selectedIds) {
    auto loading = loadPickerRecords(context, container);
    const std::optional<Records> records = co_await std::move(loading);
    if (!records || !context)
        co_return std::nullopt;
    // Named over the whole list: the main property's company counts, though it is not offered.
    auto naming = companyNamesFor(*records, container);
    const PickerCompanyNames names = co_await std::move(naming);
    if (!context)
        co_return std::nullopt;
    // An id that is both excluded and selected does not start ticked, since the list keeps only
    // the ticks of records offered to it.
    Records offered;
    for (const PropertyWebsiteRecord& record : *records)
        if (!excludedIds.contains(record.fingerprint))
            offered.append(record);
    auto picking = showAppModalBottomSheet<Records>(
        context, pickerSheet<Records>([offered, selectedIds, names](const OverlayRoute<Records>& route) {
            return new PropertyPickerList(
                offered, selectedIds, [route](const Records& chosen) { route.pop(chosen); }, names);
        }));
    co_return co_await std::move(picking);
}

} // namespace vemlok
