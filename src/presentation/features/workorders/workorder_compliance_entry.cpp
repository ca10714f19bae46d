/*
 * Finds one entry in the compliance list of a property's payload and reads entry values as trimmed
 * text, with the id comparison using that same text form.
 */
#include "presentation/features/workorders/workorder_compliance_entry.h"

#include "core/json/json_text.h"
#include "shared/services/property/property_models.h"

#include <nlohmann/json.hpp>

namespace vemlok {

// The result points into the record's own payload, so it holds only while that payload lives
// unchanged.
const nlohmann::ordered_json* findComplianceEntry(const PropertyWebsiteRecord* record,
                                                  const QString& entryId) {
    if (!record || !record->rawPayload || !record->rawPayload->is_object())
        return nullptr;
    const auto entries = record->rawPayload->find("complianceEntries");
    if (entries == record->rawPayload->end() || !entries->is_array())
        return nullptr;
    for (const nlohmann::ordered_json& entry : *entries)
        if (entry.is_object() && complianceEntryText(entry, "id") == entryId)
            return &entry;
    return nullptr;
}

QString complianceEntryText(const nlohmann::ordered_json& entry, const char* key) {
    // On a value that is no object, find() also gives end(), so the text is empty.
    const auto value = entry.find(key);
    return value == entry.end() ? QString() : jsonTextForm(*value).trimmed();
}

} // namespace vemlok
