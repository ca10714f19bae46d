/*
 * Derives the rights on work orders from two permission checks and holds the refusal texts. The
 * overload for a single order turns it into a target and calls the general one.
 */
#include "shared/rbac/workorder_rights.h"

#include "domain/entities/work_order.h"

namespace vemlok {

QString refusedWorkorderChangeText() {
    return QStringLiteral("Behörighet saknas för att ändra arbetsuppgift.");
}

QString refusedWorkorderDeletionText() {
    return QStringLiteral("Behörighet saknas för att ta bort arbetsuppgift.");
}

WorkorderRights workorderRights(const RbacContext& context, const AccessTarget& target) {
    const bool mayCreate = can(context, QStringLiteral("workorder.create"), target);
    return {.mayCreate = mayCreate,
            .mayChange = mayCreate || can(context, QStringLiteral("workorder.update"), target),
            .mayDelete = mayCreate};
}

WorkorderRights workorderRights(const RbacContext& context, const WorkOrder& order) {
    // An empty ID becomes an absent condition; passed as it is, can would compare the empty text
    // with the user's own IDs.
    const auto named = [](const UniqueId& id) {
        return id.value().isEmpty() ? std::nullopt : std::optional(id.value());
    };
    return workorderRights(context,
                           {.companyId = named(order.companyId), .propertyId = named(order.propertyId)});
}

} // namespace vemlok
