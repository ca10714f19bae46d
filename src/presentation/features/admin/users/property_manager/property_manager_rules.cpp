/*
 * Orders and searches the records for the property manager sheet, returning new lists and leaving
 * the caller's as it was.
 */
#include "presentation/features/admin/users/property_manager/property_manager_rules.h"

#include "presentation/features/admin/users/inventory_import/property_address_line.h"
#include "presentation/features/search/manual_property_records.h"
#include "shared/services/property/property_models.h"

#include <algorithm>

namespace vemlok::property_manager {

QList<PropertyWebsiteRecord> sortedByName(QList<PropertyWebsiteRecord> records) {
    // Compared by character code, not by Swedish collation: "alm", "Ek" and "Äng" come in that
    // order, with Ä after Z.
    std::ranges::stable_sort(records, [](const PropertyWebsiteRecord& a, const PropertyWebsiteRecord& b) {
        return a.name.toLower() < b.name.toLower();
    });
    return records;
}

QList<PropertyWebsiteRecord> filterManagedRecords(const QList<PropertyWebsiteRecord>& records,
                                                  const QString& query) {
    return filterRecordsByText(records, query, [](const PropertyWebsiteRecord& record) {
        // The spaces keep the end of one field from running into the start of the next.
        return record.name + QLatin1Char(' ') + inventory_import::formatPropertyAddress(record) +
               QLatin1Char(' ') + record.fingerprint;
    });
}

} // namespace vemlok::property_manager
