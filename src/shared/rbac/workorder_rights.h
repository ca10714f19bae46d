#pragma once

#include "shared/rbac/rbac.h"

namespace vemlok {

struct WorkOrder;

// What the permission table lets a user do with work orders. The table has no action of its own for
// changing or deleting an order: whoever may create orders may change and delete them, and
// "workorder.update" lets a user change them (status, completion, deadline, assignee) but not delete.
struct WorkorderRights final {
    bool mayCreate = false;
    bool mayChange = false;
    bool mayDelete = false;

    bool operator==(const WorkorderRights&) const = default;
};

// What a refused change or deletion says.
QString refusedWorkorderChangeText();
QString refusedWorkorderDeletionText();

WorkorderRights workorderRights(const RbacContext& context, const AccessTarget& target = {});
// The rights on one order: its company and property (when it names them) must be the user's.
WorkorderRights workorderRights(const RbacContext& context, const WorkOrder& order);

} // namespace vemlok
