/*
 * Describes an installed item as a plain value that refers to its company, property and unit by
 * id.
 */
#pragma once

#include "domain/entities/entity.h"

namespace vemlok {

// An installed item of equipment.
struct Equipment final : EntityValue<Equipment> {
    UniqueId id;
    UniqueId companyId;
    UniqueId propertyId;
    // Absent when the item is tied to the property alone; the JSON then holds null.
    std::optional<UniqueId> unitId;
    QString label;
    std::optional<QString> category;
    std::optional<QString> serialNumber;
    std::optional<Timestamp> installedAt;

    static constexpr std::string_view typeName = "Equipment";
    // The order here is the key order in the JSON, from id to installedAt.
    static constexpr auto fields() {
        return std::tuple{field("id", &Equipment::id),
                          field("companyId", &Equipment::companyId),
                          field("propertyId", &Equipment::propertyId),
                          field("unitId", &Equipment::unitId),
                          field("label", &Equipment::label),
                          field("category", &Equipment::category),
                          field("serialNumber", &Equipment::serialNumber),
                          field("installedAt", &Equipment::installedAt)};
    }
    // An absent category or serial number differs from an empty one.
    bool operator==(const Equipment&) const = default;
};

extern template class EntityValue<Equipment>;

} // namespace vemlok
