/*
 * Fills the minimal insert set for zevivov and converts stored rows into the search result rows,
 * splitting comma-joined texts into lists on the way.
 */
#include "data/datasources/local/tables.h"

#include <utility>

namespace vemlok {

// Leaves createdBy and createdAt absent although neither may be NULL in the row type; whether an
// insert may omit them is decided by the schema check in writeRows.
ZevivovCompanion ZevivovCompanion::insert(QString id, QString companyId, QString propertyId, QString source,
                                          Timestamp date) {
    ZevivovCompanion set;
    set.id = std::move(id);
    set.companyId = std::move(companyId);
    set.propertyId = std::move(propertyId);
    set.source = std::move(source);
    set.date = date;
    return set;
}

namespace db {

// "p1,,p2" gives p1 and p2, and a lone "," gives an empty list rather than no list.
std::optional<QStringList> parseStringList(const std::optional<QString>& value) {
    if (!value)
        return std::nullopt;
    return value->split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Takes the row by value so its texts can be moved out. createdAt, updatedAt and deletedAt have no
// place in CommitRow and are dropped here.
CommitRow mapData(Commit row) {
    return CommitRow{
        .id = std::move(row.id),
        .companyId = std::move(row.companyId),
        .createdBy = std::move(row.createdBy),
        .propertyId = std::move(row.propertyId),
        .relatedPropertyIds = parseStringList(row.relatedPropertyIds),
        .unitId = std::move(row.unitId),
        .source = std::move(row.source),
        .date = row.date,
        .actionType = std::move(row.actionType),
        .component = std::move(row.component),
        .dateContext = std::move(row.dateContext),
        .cost = row.cost,
        .vendor = std::move(row.vendor),
        .warrantyUntil = row.warrantyUntil,
        .tags = parseStringList(row.tags),
        .transcript = std::move(row.transcript),
    };
}

// Carries every column over unchanged, the three timestamps included; metadata is not parsed.
DocumentRow mapDocumentData(Document row) {
    return DocumentRow{
        .id = std::move(row.id),
        .companyId = std::move(row.companyId),
        .propertyId = std::move(row.propertyId),
        .unitId = std::move(row.unitId),
        .type = std::move(row.type),
        .filePath = std::move(row.filePath),
        .ocrText = std::move(row.ocrText),
        .metadata = std::move(row.metadata),
        .createdAt = row.createdAt,
        .updatedAt = row.updatedAt,
        .deletedAt = row.deletedAt,
    };
}

} // namespace db

} // namespace vemlok
