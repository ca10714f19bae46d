#pragma once

#include "domain/entities/entity.h"

namespace vemlok {

// A meter on a property.
struct EnergyMeter final : EntityValue<EnergyMeter> {
    UniqueId id;
    UniqueId companyId;
    UniqueId propertyId;
    // The name shown to users, such as "Elmätare".
    std::optional<QString> label;
    // What the meter measures, such as "electricity".
    std::optional<QString> type;

    static constexpr std::string_view typeName = "EnergyMeter";
    static constexpr auto fields() {
        return std::tuple{field("id", &EnergyMeter::id), field("companyId", &EnergyMeter::companyId),
                          field("propertyId", &EnergyMeter::propertyId), field("label", &EnergyMeter::label),
                          field("type", &EnergyMeter::type)};
    }
    bool operator==(const EnergyMeter&) const = default;
};

extern template class EntityValue<EnergyMeter>;

} // namespace vemlok
