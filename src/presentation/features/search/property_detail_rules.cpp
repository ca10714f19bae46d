/*
 * Decides what the details of a property show and allow: which records belong together, who may
 * manage one, and which log entries match a search. Records are linked by comparing a key built
 * from the address, not by a stored reference. The functions keep no state and return new lists,
 * leaving their input untouched.
 */
#include "presentation/features/search/property_detail_rules.h"

#include "domain/entities/commit.h"
#include "presentation/utils/local_day.h"
#include "presentation/utils/property_share_utils.h"
#include "shared/rbac/rbac.h"
#include "shared/services/property/property_models.h"

#include <QRegularExpression>

#include <algorithm>

namespace vemlok {
namespace {

// Case-sensitive, so "Zeta" comes before "alfa"; the stable sort leaves records with equal names
// in their incoming order.
QList<PropertyWebsiteRecord> byName(QList<PropertyWebsiteRecord> records) {
    std::ranges::stable_sort(records, [](const PropertyWebsiteRecord& a, const PropertyWebsiteRecord& b) {
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return records;
}

QString searchTextOf(const Commit& entry) {
    QStringList parts{entry.component.value_or(QString()), entry.actionType.value_or(QString()),
                      entry.transcript.value_or(QString()), localDayText(entry.date)};
    parts += entry.tags.value_or(QStringList());
    return parts.join(QLatin1Char(' ')).toLower();
}

} // namespace

// Street "Storgatan 1 " and city "Lund" give "storgatan 1|lund". One of the two is enough; the
// name serves as key only when both are blank.
QString propertyAddressKey(const PropertyWebsiteRecord& record) {
    const PropertyAddress address = record.address.value_or(PropertyAddress{});
    const QString street = address.street.value_or(QString()).toLower().trimmed();
    const QString city = address.city.value_or(QString()).toLower().trimmed();
    if (!street.isEmpty() || !city.isEmpty())
        return street + QLatin1Char('|') + city;
    return record.name.toLower().trimmed();
}

LinkedRecords linkedRecords(const PropertyWebsiteRecord& shown, const QList<PropertyWebsiteRecord>& records) {
    const QString key = propertyAddressKey(shown);
    QList<PropertyWebsiteRecord> apartments;
    QList<PropertyWebsiteRecord> properties;
    for (const PropertyWebsiteRecord& record : records) {
        if (record.fingerprint == shown.fingerprint || propertyAddressKey(record) != key)
            continue;
        (isApartmentRecord(record) ? apartments : properties).append(record);
    }
    // A building lists only its apartments; other non-apartment records at the same address are
    // left out.
    if (!isApartmentRecord(shown))
        return {.apartmentsInBuilding = byName(std::move(apartments))};
    return {.parentProperties = byName(std::move(properties)),
            .otherApartments = byName(std::move(apartments))};
}

// The three roles are refused before any company is compared, so membership cannot override them.
bool mayManageProperty(const RbacContext& context, const PropertyWebsiteRecord& record) {
    if (context.role == Role::myndighet || context.role == Role::fastighetsskotare ||
        context.role == Role::fastighetsskotareSimpel)
        return false;
    return (!context.companyId.isEmpty() && record.companyId == context.companyId) ||
           context.companyIds.contains(record.companyId);
}

QList<Commit> filterZevivov(const QList<Commit>& entries, const QString& filter) {
    const QStringList tokens =
        filter.trimmed().toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // A blank filter keeps every entry.
    if (tokens.isEmpty())
        return entries;
    QList<Commit> matching;
    for (const Commit& entry : entries) {
        const QString text = searchTextOf(entry);
        // Each word must occur somewhere in the entry, in any order and also inside longer words:
        // "tak" matches "taket".
        if (std::ranges::all_of(tokens, [&](const QString& token) { return text.contains(token); }))
            matching.append(entry);
    }
    return matching;
}

} // namespace vemlok
