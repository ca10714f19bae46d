#pragma once

#include "shared/services/property/property_models.h"

#include <QStringList>

namespace vemlok::inventory_import {

// The address line of a property in the console's lists: street, postal code and city, each trimmed
// and only when it holds text, joined by ", "; empty without an address.
inline QString formatPropertyAddress(const PropertyWebsiteRecord& record) {
    if (!record.address)
        return {};
    QStringList parts;
    for (const auto& part : {record.address->street, record.address->postalCode, record.address->city}) {
        const QString text = part.value_or(QString()).trimmed();
        if (!text.isEmpty())
            parts += text;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace vemlok::inventory_import
