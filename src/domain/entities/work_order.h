/*
 * Describes a task by its company, property and title, with everything else optional, and pairs
 * each key with its member in fields().
 */
#pragma once

#include "domain/entities/entity.h"

namespace vemlok {

// A task on a property.
struct WorkOrder final : EntityValue<WorkOrder> {
    UniqueId id;
    UniqueId companyId;
    UniqueId propertyId;
    // None when the order names no unit of the property.
    std::optional<UniqueId> unitId;
    QString title;
    // Ends with the compliance tag when the order was made for a compliance entry.
    std::optional<QString> description;
    // Free text rather than an enum, so the type itself rejects no value.
    std::optional<QString> status;
    std::optional<Timestamp> dueDate;
    std::optional<Timestamp> createdAt;
    // Independent of assigneeName: the type allows either one without the other.
    std::optional<UniqueId> assigneeId;
    std::optional<QString> assigneeName;

    static constexpr std::string_view typeName = "WorkOrder";
    // Lists all eleven members; one added to the struct must be added here too.
    static constexpr auto fields() {
        return std::tuple{field("id", &WorkOrder::id),
                          field("companyId", &WorkOrder::companyId),
                          field("propertyId", &WorkOrder::propertyId),
                          field("unitId", &WorkOrder::unitId),
                          field("title", &WorkOrder::title),
                          field("description", &WorkOrder::description),
                          field("status", &WorkOrder::status),
                          field("dueDate", &WorkOrder::dueDate),
                          field("createdAt", &WorkOrder::createdAt),
                          field("assigneeId", &WorkOrder::assigneeId),
                          field("assigneeName", &WorkOrder::assigneeName)};
    }
    // An absent optional equals only another absent one, so no description differs from an empty
    // description.
    bool operator==(const WorkOrder&) const = default;
};

extern template class EntityValue<WorkOrder>;

} // namespace vemlok
