#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vemlok {

struct WorkOrder;
class Timestamp;
class UniqueId;
template <typename T>
class Task;

// The work orders the user may see, on the backend, in the local database or both.
class WorkOrderRepository {
public:
    virtual ~WorkOrderRepository() = default;

    virtual Task<QList<WorkOrder>> listAll() = 0;
    // The order as stored.
    virtual Task<WorkOrder> create(WorkOrder order) = 0;
    virtual Task<void> updateStatus(UniqueId id, QString status) = 0;
    // No date clears the due date.
    virtual Task<void> updateDueDate(UniqueId id, std::optional<Timestamp> dueDate) = 0;
    // No id and no name clear the assignee.
    virtual Task<void> updateAssignee(UniqueId id, std::optional<UniqueId> assigneeId,
                                      std::optional<QString> assigneeName) = 0;
    virtual Task<void> remove(UniqueId id) = 0;
};

} // namespace vemlok
