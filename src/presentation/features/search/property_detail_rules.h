#pragma once

#include <QList>
#include <QString>

namespace vemlok {

struct Commit;
struct PropertyWebsiteRecord;
struct RbacContext;

// What ties records to one building: "street|city" (lower-cased, trimmed) when either is
// known, else the lower-cased, trimmed name.
QString propertyAddressKey(const PropertyWebsiteRecord& record);

// The records at the shown record's address, each list by name. A property lists its apartments;
// an apartment lists the properties it belongs to and the other apartments there.
struct LinkedRecords final {
    QList<PropertyWebsiteRecord> parentProperties;
    QList<PropertyWebsiteRecord> otherApartments;
    QList<PropertyWebsiteRecord> apartmentsInBuilding;
};
LinkedRecords linkedRecords(const PropertyWebsiteRecord& shown, const QList<PropertyWebsiteRecord>& records);

// Whether the user may edit the record: never for the caretaker and authority roles, else when
// the record belongs to one of the user's companies.
bool mayManageProperty(const RbacContext& context, const PropertyWebsiteRecord& record);

// The entries whose title, action, text, date ("yyyy-MM-dd") and tags hold every word of the
// filter, in any case; all of them for a blank filter.
QList<Commit> filterZevivov(const QList<Commit>& entries, const QString& filter);

} // namespace vemlok
