/*
 * Reads a saved pairing rule from its JSON object.
 */
#include "presentation/features/admin/users/document_import/import_mapping_rule.h"

#include "core/json/json_reader.h"

#include <nlohmann/json.hpp>

namespace vemlok::document_import {

ImportMappingRule ImportMappingRule::fromJson(const Json& json) {
    asObject(json);
    const auto text = [&json](std::string_view key) { return optionalString(json, key).value_or(QString()); };
    ImportMappingRule rule;
    rule.id = text("id");
    rule.companyId = text("companyId");
    rule.sourcePattern = text("sourcePattern");
    // Falls back to the member's own initialiser, so the default "name" is stated in one place.
    // Other texts are kept as they are, and isAddressRule treats all but "address" as a name rule.
    rule.sourceType = optionalString(json, "sourceType").value_or(rule.sourceType);
    rule.propertyId = text("propertyId");
    rule.propertyName = text("propertyName");
    rule.autoImport = optionalBool(json, "autoImport").value_or(false);
    return rule;
}

} // namespace vemlok::document_import
