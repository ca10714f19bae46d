#include "data/datasources/local/tables.h"

namespace vemlok {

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

std::optional<QStringList> parseStringList(const std::optional<QString>& value) {
    if (!value)
        return std::nullopt;
    return value->split(QLatin1Char(','), Qt::SkipEmptyParts);
}

CommitRow mapData(const Commit& row) {
    return CommitRow{
        .id = row.id,
        .companyId = row.companyId,
        .createdBy = row.createdBy,
        .propertyId = row.propertyId,
        .relatedPropertyIds = parseStringList(row.relatedPropertyIds),
        .unitId = row.unitId,
        .source = row.source,
        .date = row.date,
        .actionType = row.actionType,
        .component = row.component,
        .dateContext = row.dateContext,
        .cost = row.cost,
        .vendor = row.vendor,
        .warrantyUntil = row.warrantyUntil,
        .tags = parseStringList(row.tags),
        .transcript = row.transcript,
    };
}

DocumentRow mapDocumentData(const Document& row) {
    return DocumentRow{
        .id = row.id,
        .companyId = row.companyId,
        .propertyId = row.propertyId,
        .unitId = row.unitId,
        .type = row.type,
        .filePath = row.filePath,
        .ocrText = row.ocrText,
        .metadata = row.metadata,
        .createdAt = row.createdAt,
        .updatedAt = row.updatedAt,
        .deletedAt = row.deletedAt,
    };
}

} // namespace db

} // namespace vemlok
