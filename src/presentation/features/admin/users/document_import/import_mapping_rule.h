#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace vemlok::document_import {

// A remembered pairing of a property name or street, as documents write it, with a property.
struct ImportMappingRule final {
    QString id;
    QString companyId;
    // The name or street as the document wrote it; compared without regard to case.
    QString sourcePattern;
    // "name" or "address".
    QString sourceType = QStringLiteral("name");
    // The fingerprint of the target property.
    QString propertyId;
    QString propertyName;
    bool autoImport = false;

    bool isAddressRule() const { return sourceType == QLatin1String("address"); }

    // Absent or null keys take the defaults; a value of another type raises TypeError.
    static ImportMappingRule fromJson(const nlohmann::ordered_json& json);
};

} // namespace vemlok::document_import
