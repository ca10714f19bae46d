#pragma once

#include "shared/services/property/property_transfer_code.h"

#include <QString>

#include <optional>

namespace vemlok {

struct PropertyAddress;
struct PropertyWebsiteRecord;

// The address on one line: the street, and with includeLocality also the postal code with the
// city, the region and the country; blank parts left out, the rest joined by ", ".
QString formatPropertyAddress(const std::optional<PropertyAddress>& address, bool includeLocality = false);

// Whether the record is an apartment: its names or fingerprint, or else its payload's "type" (or,
// without one, "propertyType"), mention one of the apartment words.
bool isApartmentRecord(const PropertyWebsiteRecord& record);

} // namespace vemlok
