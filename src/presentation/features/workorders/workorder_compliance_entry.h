#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace vemlok {

struct PropertyWebsiteRecord;

// The first compliance entry of the record (a map of its payload's "complianceEntries") whose
// "id", as text and trimmed, is `entryId`; null without a record, payload, list or match.
const nlohmann::ordered_json* findComplianceEntry(const PropertyWebsiteRecord* record,
                                                  const QString& entryId);

// The text of an entry's value, trimmed; empty when the key is missing.
QString complianceEntryText(const nlohmann::ordered_json& entry, const char* key);

} // namespace vemlok
