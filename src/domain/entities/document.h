#pragma once

#include "domain/entities/entity.h"

#include <QJsonObject>

namespace vemlok {

// A stored document file with the text recognised in it.
struct Document final : EntityValue<Document> {
    UniqueId id;
    UniqueId companyId;
    std::optional<UniqueId> propertyId;
    std::optional<UniqueId> unitId;
    DocumentType type;
    QString filePath;
    std::optional<QString> ocrText;
    // Free metadata; compared by content, whatever the order of its keys.
    std::optional<QJsonObject> metadata;

    static constexpr std::string_view typeName = "Document";
    static constexpr auto fields() {
        return std::tuple{field("id", &Document::id),
                          field("companyId", &Document::companyId),
                          field("propertyId", &Document::propertyId),
                          field("unitId", &Document::unitId),
                          field("type", &Document::type),
                          field("filePath", &Document::filePath),
                          field("ocrText", &Document::ocrText),
                          field("metadata", &Document::metadata)};
    }
    bool operator==(const Document&) const = default;
};

extern template class EntityValue<Document>;

} // namespace vemlok
