/*
 * Describes a meter reading as a plain value tied to its meter by id.
 */
#pragma once

#include "domain/entities/entity.h"

namespace vemlok {

// One reading of a meter.
struct EnergyReading final : EntityValue<EnergyReading> {
    UniqueId id;
    UniqueId meterId;
    Timestamp timestamp;
    // Initialised because a plain double would otherwise hold an indeterminate value.
    double value = 0;
    std::optional<QString> unit;

    static constexpr std::string_view typeName = "EnergyReading";
    // A new member must be listed here too, or toJson() leaves it out.
    static constexpr auto fields() {
        return std::tuple{field("id", &EnergyReading::id), field("meterId", &EnergyReading::meterId),
                          field("timestamp", &EnergyReading::timestamp),
                          field("value", &EnergyReading::value), field("unit", &EnergyReading::unit)};
    }
    bool operator==(const EnergyReading&) const = default;
};

extern template class EntityValue<EnergyReading>;

} // namespace vemlok
