#pragma once

#include "domain/entities/entity.h"

namespace vemlok {

// A journal entry on a property: an action, inspection, comment or event.
struct Commit final : EntityValue<Commit> {
    UniqueId id;
    UniqueId companyId;
    UniqueId createdBy;
    UniqueId propertyId;
    // Further properties the entry concerns (plain texts). An absent list differs from an empty one.
    std::optional<QStringList> relatedPropertyIds;
    std::optional<UniqueId> unitId;
    ZevivoVource source;
    std::optional<CommitDateContext> dateContext;
    Timestamp date;
    // The action key of the entry's category, such as "handelse".
    std::optional<QString> actionType;
    // The entry's title.
    std::optional<QString> component;
    std::optional<double> cost;
    std::optional<QString> vendor;
    std::optional<Timestamp> warrantyUntil;
    std::optional<QStringList> tags;
    // The body text, possibly with its attachment section.
    std::optional<QString> transcript;

    static constexpr std::string_view typeName = "Commit";
    static constexpr auto fields() {
        return std::tuple{field("id", &Commit::id),
                          field("companyId", &Commit::companyId),
                          field("createdBy", &Commit::createdBy),
                          field("propertyId", &Commit::propertyId),
                          field("relatedPropertyIds", &Commit::relatedPropertyIds),
                          field("unitId", &Commit::unitId),
                          field("source", &Commit::source),
                          field("dateContext", &Commit::dateContext),
                          field("date", &Commit::date),
                          field("actionType", &Commit::actionType),
                          field("component", &Commit::component),
                          field("cost", &Commit::cost),
                          field("vendor", &Commit::vendor),
                          field("warrantyUntil", &Commit::warrantyUntil),
                          field("tags", &Commit::tags),
                          field("transcript", &Commit::transcript)};
    }
    bool operator==(const Commit&) const = default;
};

extern template class EntityValue<Commit>;

} // namespace vemlok
