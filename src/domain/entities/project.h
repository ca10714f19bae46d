/*
 * Describes a project as a plain value that refers to its company and property by id.
 */
#pragma once

#include "domain/entities/entity.h"

namespace vemlok {

// A project on a property, with budget and period.
struct Project final : EntityValue<Project> {
    UniqueId id;
    UniqueId companyId;
    UniqueId propertyId;
    QString name;
    // An absent budget becomes null in the JSON and so stays distinct from a budget of 0.
    std::optional<double> budget;
    // Start and end are optional independently, so a project may have just one of them.
    std::optional<Timestamp> startsAt;
    std::optional<Timestamp> endsAt;

    static constexpr std::string_view typeName = "Project";
    static constexpr auto fields() {
        return std::tuple{field("id", &Project::id),
                          field("companyId", &Project::companyId),
                          field("propertyId", &Project::propertyId),
                          field("name", &Project::name),
                          field("budget", &Project::budget),
                          field("startsAt", &Project::startsAt),
                          field("endsAt", &Project::endsAt)};
    }
    bool operator==(const Project&) const = default;
};

extern template class EntityValue<Project>;

} // namespace vemlok
