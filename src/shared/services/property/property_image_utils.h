#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace vemlok {

struct PropertyWebsiteRecord;

// The record with a picture address found in its payload when it has none of its own (absent or
// empty); the copy then counts as changed now. Otherwise the record itself.
PropertyWebsiteRecord withDerivedImage(const PropertyWebsiteRecord& record);

// The first picture address in the payload's usual picture keys, then in the payload as a whole.
// Only http and https addresses are taken; relative ones are resolved against baseUrl.
std::optional<QString> derivePropertyImage(const nlohmann::ordered_json* payload, const QString& baseUrl);

// The first picture address found in the candidates, searched in order (null entries are skipped).
std::optional<QString> extractPropertyImage(const std::vector<const nlohmann::ordered_json*>& candidates,
                                            const QString& baseUrl);

} // namespace vemlok
