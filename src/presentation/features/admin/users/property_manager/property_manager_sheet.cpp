/*
 * Shows a searchable list of property records and removes them one at a time after a question. The
 * records held by the sheet are the source; each rendering filters them into a second list whose
 * order matches the rows, so a clicked row number leads back to its record. A removal marks the
 * record's fingerprint, deletes it in the store, then takes it out of the held records and renders
 * again. The sheet does not fetch the records anew, so its list changes only through its own
 * removals.
 */
#include "presentation/features/admin/users/property_manager/property_manager_sheet.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/admin_dialogs.h"
#include "presentation/features/admin/users/inventory_import/inventory_rights.h"
#include "presentation/features/admin/users/inventory_import/property_address_line.h"
#include "presentation/features/admin/users/property_manager/property_manager_rules.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/property/property_inventory_store.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace vemlok::property_manager {
namespace {

const QColor errorColour(0xb3, 0x26, 0x1e);

// One or two lines: a record without an address shows its fingerprint alone, with no blank line
// above it.
QString subtitleOf(const PropertyWebsiteRecord& record) {
    QStringList lines;
    if (const QString address = inventory_import::formatPropertyAddress(record); !address.isEmpty())
        lines.append(address);
    lines.append(QStringLiteral("Fingerprint: ") + record.fingerprint);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

PropertyManagerSheet::PropertyManagerSheet(QList<PropertyWebsiteRecord> records, RbacContext user,
                                           std::shared_ptr<PropertyInventoryStore> store,
                                           std::function<void()> changed, QPointer<QWidget> console,
                                           QWidget* parent)
    : QWidget(parent)
    , m_records(std::move(records))
    , m_user(std::move(user))
    , m_store(std::move(store))
    , m_changed(std::move(changed))
    , m_console(std::move(console))
    , m_title(makeTextLabel(QString(), TextStyle::titleLarge, QFont::Bold))
    , m_search(new TextField(QStringLiteral("Sök namn, adress eller ID")))
    , m_list(new ActionRowList)
    , m_none(makeTextLabel(QStringLiteral("Inga fastigheter matchar sökningen."), TextStyle::bodyMedium)) {
    setObjectName(QStringLiteral("propertyManagerSheet"));
    m_title->setObjectName(QStringLiteral("propertyManagerTitle"));
    m_search->setObjectName(QStringLiteral("propertyManagerSearch"));
    m_search->lineEdit()->addAction(
        materialIcon(QStringLiteral("search"), palette().color(QPalette::PlaceholderText)),
        QLineEdit::LeadingPosition);
    m_list->setObjectName(QStringLiteral("propertyManagerList"));
    m_none->setObjectName(QStringLiteral("propertyManagerNoMatch"));
    m_none->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    // Clear of the sheet's rounded top corners.
    layout->setContentsMargins(16, 12 + 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(m_title);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_none, 1);

    // A search changes the rows but not the number of records held, so the title needs no update
    // here.
    connect(m_search, &TextField::textChanged, this, &PropertyManagerSheet::renderList);
    connect(m_list, &ActionRowList::actionTriggered, this, [this](int row, const QString&) {
        // The row number is an index into m_found as last rendered, and one outside it is ignored.
        // The record is passed by value because typing in the search replaces m_found while the
        // question is open.
        if (row >= 0 && row < m_found.size())
            confirmAndRemove(m_found.at(row)).detach();
    });
    render();
}

void PropertyManagerSheet::render() {
    // Counts all records held, not the matches: with 12 held and 3 found the title still says 12.
    m_title->setText(QStringLiteral("Hantera fastigheter (%1)").arg(m_records.size()));
    renderList();
}

void PropertyManagerSheet::renderList() {
    // Replaced together with the rows below; setting one without the other would let a click
    // remove the wrong record.
    m_found = filterManagedRecords(m_records, m_search->text());
    QList<ActionRow> rows;
    rows.reserve(m_found.size());
    for (const PropertyWebsiteRecord& record : m_found) {
        ActionRow row{
            .icon = QStringLiteral("apartment"), .title = record.name, .subtitle = subtitleOf(record)};
        // A record the user may not remove stays in the list, but its row has no action.
        if (inventory_import::mayRemoveRecord(m_user, record)) {
            // Read from m_removing at each rendering, so the hourglass and the disabled button
            // survive a new search during the removal.
            const bool removing = m_removing.contains(record.fingerprint);
            row.actions = {{.name = QStringLiteral("delete"),
                            .icon = removing ? QStringLiteral("hourglass_empty") : QStringLiteral("delete"),
                            .toolTip = QStringLiteral("Ta bort"),
                            .enabled = !removing,
                            .colour = errorColour}};
        }
        rows.append(std::move(row));
    }
    m_list->setRows(std::move(rows));
    m_list->setVisible(!m_found.isEmpty());
    m_none->setVisible(m_found.isEmpty());
}

BoundTask<void> PropertyManagerSheet::confirmAndRemove(PropertyWebsiteRecord record) {
    // A removal already under way for this fingerprint is not asked about again.
    if (m_removing.contains(record.fingerprint))
        co_return;
    auto asking = confirm(this, {.objectName = QStringLiteral("removePropertyDialog"),
                                 .title = QStringLiteral("Ta bort fastighet?"),
                                 .message = QStringLiteral("Fastigheten \"") + record.name +
                                            QStringLiteral("\" tas bort permanent."),
                                 .confirmText = QStringLiteral("Ta bort"),
                                 .destructive = true});
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    auto removing = removeRecord(std::move(record));
    co_await std::move(removing);
}

// The removal runs to its end when the sheet closes meanwhile; its failure is then told by the window.
BoundTask<void> PropertyManagerSheet::removeRecord(PropertyWebsiteRecord record) {
    // Copies in locals, so that the messages below do not read the sheet's members after the wait.
    const QPointer<QWidget> console = m_console;
    const QString failureLead = QStringLiteral("Kunde inte ta bort fastighet: ");
    // Marked before rendering, so that the row turns to the hourglass before the deletion starts.
    m_removing.insert(record.fingerprint);
    renderList();
    try {
        // The change notice is chained to the deletion inside the outliving work, so it does not
        // depend on this coroutine being resumed. The failure text captures its lead by value for
        // the same reason.
        auto deleting = outlivingWork<void>(
            this, followedBy<void>(m_store->deleteRecord(record.companyId, record.fingerprint), m_changed),
            [failureLead](const std::exception_ptr& failure) { return failureLead + failureText(failure); });
        co_await std::move(deleting);
        // The snapshot is brought in line by hand, by fingerprint, the same key the store was
        // given along with the company.
        m_records.removeIf(
            [&](const PropertyWebsiteRecord& held) { return held.fingerprint == record.fingerprint; });
        m_removing.remove(record.fingerprint);
        // The full rendering, since the count in the title has gone down by one record.
        render();
        if (console)
            showSnackBar(console, QStringLiteral("Tog bort ") + record.name + QLatin1Char('.'));
    } catch (const std::exception& error) {
        // The record is still held, so the mark has to go before the rows are rebuilt; otherwise
        // its button would stay disabled and the removal could not be tried again.
        m_removing.remove(record.fingerprint);
        renderList();
        if (console)
            showSnackBar(console, failureLead + failureText(error));
    }
}

} // namespace vemlok::property_manager
