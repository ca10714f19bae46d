#pragma once

#include <QString>

namespace vemlok {

struct PropertyWebsiteRecord;

// The record's street, postal code and city, each trimmed and when not empty, joined by ", "; the
// empty text without an address. The inventory section and the property manager show this line.
QString formatPropertyAddress(const PropertyWebsiteRecord& record);

} // namespace vemlok
