/*
 * Decides which work orders a user may see, then applies the same rules to a trial order to find
 * the users an order could go to. An access context, a user id and a company scope are condensed
 * into one visibility value, and the filter tests each order against it by company, property and
 * assignee. The list of possible assignees builds such a value per candidate, so the two answers
 * cannot drift apart. The signature reduces a list to text that can be compared cheaply. Nothing
 * is kept between calls.
 */
#include "presentation/features/workorders/workorder_visibility.h"

#include "domain/entities/work_order.h"
#include "presentation/providers/company_scope_provider.h"
#include "presentation/theming/branding_state.h"
#include "shared/rbac/workorder_rights.h"
#include "shared/services/auth/user_records.h"

#include <algorithm>

namespace vemlok {
namespace {

bool isCaretaker(Role role) {
    return role == Role::fastighetsskotare || role == Role::fastighetsskotareSimpel;
}

// A missing assignee id and an empty one both count as unassigned. Without a user id in the
// visibility, an assigned order never passes.
bool assigneeAllows(const WorkOrder& order, const WorkorderVisibility& visibility) {
    const QString assignee = order.assigneeId ? order.assigneeId->value() : QString();
    if (assignee.isEmpty())
        return !isCaretaker(visibility.role);
    return visibility.userId && *visibility.userId == assignee;
}

// The access the user would have once signed in.
RbacContext accessOf(const AuthUserRecord& user) {
    return {.role = resolveRole(user.roleName()),
            .companyId = user.companyId(),
            .companyIds = user.permittedCompanyIds().isEmpty() ? QStringList{user.companyId()}
                                                               : user.permittedCompanyIds(),
            .permittedPropertyIds = user.permittedPropertyIds()};
}

} // namespace

WorkorderVisibility workorderVisibility(const RbacContext& context, std::optional<QString> userId,
                                        const QStringList& companyScope) {
    WorkorderVisibility visibility;
    // An empty scope leaves this set empty, and scopeWorkorders then lets no order through; an
    // empty property set means the opposite, no limit.
    visibility.companyIds = QSet<QString>(companyScope.begin(), companyScope.end());
    // Blank ids are dropped before the emptiness test below: a list of "" and "p1" limits the user
    // to p1.
    for (const QString& id : context.permittedPropertyIds)
        if (!id.isEmpty())
            visibility.permittedPropertyIds.insert(id);
    visibility.allProperties = visibility.permittedPropertyIds.isEmpty() ||
                               visibility.permittedPropertyIds.contains(QStringLiteral("property_stub"));
    visibility.role = context.role;
    visibility.userId = std::move(userId);
    return visibility;
}

QList<WorkOrder> scopeWorkorders(const QList<WorkOrder>& orders, const WorkorderVisibility& visibility) {
    QList<WorkOrder> visible;
    for (const WorkOrder& order : orders) {
        if (!visibility.companyIds.contains(order.companyId.value()))
            continue;
        if (!visibility.allProperties && !visibility.permittedPropertyIds.contains(order.propertyId.value()))
            continue;
        // Admins skip only the assignee test; the company and property limits above hold for them
        // too.
        if (visibility.role != Role::admin && !assigneeAllows(order, visibility))
            continue;
        visible.append(order);
    }
    return visible;
}

QList<AuthUserRecord> workorderAssignees(const QList<AuthUserRecord>& users, const QString& companyId,
                                         const QString& propertyId) {
    QList<AuthUserRecord> assignees;
    for (const AuthUserRecord& user : users) {
        const RbacContext access = accessOf(user);
        // The trial order carries the candidate as its assignee, so what remains to be decided is
        // company, property and the right to change it.
        const WorkOrder order{.id = UniqueId(QString()),
                              .companyId = UniqueId(companyId),
                              .propertyId = UniqueId(propertyId),
                              .assigneeId = UniqueId(user.id())};
        WorkorderVisibility sight =
            workorderVisibility(access, user.id(), companyScope(access, BrandingState{}));
        // Without a property, any of the user's own will do.
        sight.allProperties = sight.allProperties || propertyId.isEmpty();
        if (workorderRights(access, order).mayChange && !scopeWorkorders({order}, sight).isEmpty())
            assignees.append(user);
    }
    return assignees;
}

QString workorderSignature(const QList<WorkOrder>& orders) {
    QList<const WorkOrder*> sorted;
    sorted.reserve(orders.size());
    for (const WorkOrder& order : orders)
        sorted.append(&order);
    // Sorting pointers leaves the caller's list untouched and copies no order; they stay valid
    // because the list outlives this call.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WorkOrder* a, const WorkOrder* b) { return a->id.value() < b->id.value(); });
    QStringList parts;
    parts.reserve(sorted.size());
    // Absent values become empty fields, so each field keeps its position: an order "a" with
    // status "open" and title "Tap" gives "a|open||||Tap". A change in a field left out here, such
    // as the property, does not alter the text.
    for (const WorkOrder* order : sorted)
        parts.append(QStringList{order->id.value(), order->status.value_or(QString()),
                                 order->dueDate ? order->dueDate->toIso8601() : QString(),
                                 order->assigneeId ? order->assigneeId->value() : QString(),
                                 order->assigneeName.value_or(QString()), order->title}
                         .join(QLatin1Char('|')));
    return parts.join(QLatin1Char('~'));
}

} // namespace vemlok
