/*
 * Builds the one-line address of a property record, leaving out whatever is missing.
 */
#include "presentation/features/admin/users/property_manager/record_address_line.h"

#include "shared/services/property/property_models.h"

#include <QStringList>

namespace vemlok {

QString formatPropertyAddress(const PropertyWebsiteRecord& record) {
    if (!record.address)
        return {};
    QStringList parts;
    // Street " Storgatan 1 ", a blank postal code and city "Malmö" give "Storgatan 1, Malmö".
    for (const std::optional<QString>& part :
         {record.address->street, record.address->postalCode, record.address->city})
        if (part && !part->trimmed().isEmpty())
            parts.append(part->trimmed());
    return parts.join(QStringLiteral(", "));
}

} // namespace vemlok
