#pragma once

#include "domain/repositories/work_order_repository.h"

#include <memory>

namespace vemlok {

class AppDatabase;

// The work orders in the local table work_orders: the whole store when there is no backend, and
// the copy behind CachedWorkOrderRepository otherwise.
class LocalWorkOrderRepository final : public WorkOrderRepository {
public:
    explicit LocalWorkOrderRepository(std::shared_ptr<AppDatabase> database);

    // Every row, in the table's order.
    Task<QList<WorkOrder>> listAll() override;
    // A plain insert; the table sets the creation time. Gives the order as it was given.
    Task<WorkOrder> create(WorkOrder order) override;
    // The status is stored as given.
    Task<void> updateStatus(UniqueId id, QString status) override;
    Task<void> updateDueDate(UniqueId id, std::optional<Timestamp> dueDate) override;
    Task<void> updateAssignee(UniqueId id, std::optional<UniqueId> assigneeId,
                              std::optional<QString> assigneeName) override;
    Task<void> remove(UniqueId id) override;

    // Stores every order in one transaction, overwriting every column of rows with the same id.
    Task<void> upsertAll(QList<WorkOrder> orders);
    // Makes the table hold exactly these orders, in one transaction: on a failure it keeps its rows.
    Task<void> replaceAll(QList<WorkOrder> orders);
    // Moves every row of the property to another company.
    Task<void> reassignPropertyCompany(UniqueId propertyId, UniqueId newCompanyId);

private:
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace vemlok
