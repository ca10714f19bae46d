#pragma once

#include <QList>
#include <QString>

namespace vemlok {

struct PropertyWebsiteRecord;

namespace property_manager {

// The records by name, compared in lower case; equal names keep their order.
QList<PropertyWebsiteRecord> sortedByName(QList<PropertyWebsiteRecord> records);

// The records whose name, address line and fingerprint, in lower case, contain the query trimmed
// and in lower case; every record for an empty query. In their order.
QList<PropertyWebsiteRecord> filterManagedRecords(const QList<PropertyWebsiteRecord>& records,
                                                  const QString& query);

} // namespace property_manager
} // namespace vemlok
