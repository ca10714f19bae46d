#pragma once

#include "shared/rbac/rbac.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vemlok {

class AuthUserRecord;
struct WorkOrder;

// Which work orders one user may see.
struct WorkorderVisibility final {
    QSet<QString> companyIds;
    QSet<QString> permittedPropertyIds;
    // No property limit: no permitted property, or the placeholder property among them.
    bool allProperties = true;
    Role role = Role::forvaltare;
    std::optional<QString> userId;
};

// The visibility of a user with this access context, session user and company scope.
WorkorderVisibility workorderVisibility(const RbacContext& context, std::optional<QString> userId,
                                        const QStringList& companyScope);

// The visible orders, in the order given: the companies in scope, the permitted properties, and,
// for every role but admin, only orders assigned to the user or to nobody; caretakers see only
// their own.
QList<WorkOrder> scopeWorkorders(const QList<WorkOrder>& orders, const WorkorderVisibility& visibility);

// The users an order of the company (and property, when given) may go to: those who would see it as
// its assignee and whose role may complete it there. Being assigned grants nothing the permission
// table does not: a role without the right to change orders could never complete its own.
QList<AuthUserRecord> workorderAssignees(const QList<AuthUserRecord>& users, const QString& companyId,
                                         const QString& propertyId = {});

// One text that stands for a list: equal for lists of the same orders in any order, changed by a
// new status, due date, assignee or title.
QString workorderSignature(const QList<WorkOrder>& orders);

} // namespace vemlok
