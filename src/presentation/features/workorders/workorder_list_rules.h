#pragma once

#include "presentation/features/workorders/workorder_vocabulary.h"

#include <QList>

#include <nlohmann/json_fwd.hpp>

namespace vemlok {

enum class WorkorderSort { createdDesc, dueAsc, assignee };

// The sort menu's text of each order.
QString workorderSortLabel(WorkorderSort sort);

// What the work order screen lists, from the choices of its filter area.
struct WorkorderFilter final {
    QString titleQuery;
    QString propertyQuery;
    bool isAdmin = false;
    std::optional<QString> userId;
    // The administrator's user filter; none or empty for all users.
    std::optional<QString> assigneeFilter;
    bool showCompleted = false;
};

// The orders to show: searched by title and property label, limited to the user's own and the
// unassigned ones (an administrator's user filter instead), completed ones only when asked for.
QList<WorkOrder> filterWorkorders(const QList<WorkOrder>& orders, const WorkorderFilter& filter,
                                  const PropertyIndex& properties);

// Open orders first, then by the sort order, then the newest creation first.
bool workorderComesBefore(const WorkOrder& a, const WorkOrder& b, WorkorderSort sort,
                          const UserLookup& users);
void sortWorkorders(QList<WorkOrder>& orders, WorkorderSort sort, const UserLookup& users);

enum class WorkorderComplianceState { overdue, warning, ok };

// A compliance entry's warning period in days: 1 to 365, 90 when missing or unusable.
int complianceWarningDays(const nlohmann::ordered_json& entry);

// How near the order's compliance entry is to falling due, at the local time `now`; none for an
// order without compliance tag. The entry's next due date counts, else the order's own.
std::optional<WorkorderComplianceState>
workorderComplianceState(const WorkOrder& order, const PropertyWebsiteRecord* record, const Timestamp& now);

} // namespace vemlok
