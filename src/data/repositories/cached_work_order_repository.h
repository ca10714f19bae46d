#pragma once

#include "domain/repositories/work_order_repository.h"

#include <memory>

namespace vemlok {

class LocalWorkOrderRepository;
class RemoteWorkOrderRepository;

// The work orders with the backend first. The local table holds the last full list the backend
// gave, plus the changes made since, and answers when the backend cannot. Changes go to the
// backend first and reach the local table once it has accepted them.
class CachedWorkOrderRepository final : public WorkOrderRepository {
public:
    CachedWorkOrderRepository(std::shared_ptr<RemoteWorkOrderRepository> remote,
                              std::shared_ptr<LocalWorkOrderRepository> local);

    // The backend's list, which then replaces the local table. When the backend or the
    // replacement fails, the stored orders of the signed-in user's companies, or
    // NetworkUnavailableException "Anslut till internet för att hämta arbetsorder." when there are none.
    Task<QList<WorkOrder>> listAll() override;
    // The stored orders of the signed-in user's companies, without asking the backend.
    Task<QList<WorkOrder>> listCached();
    // The backend's version, also written into the local table.
    Task<WorkOrder> create(WorkOrder order) override;
    // The local row gets the status as given; the backend's word for it comes with the next list.
    Task<void> updateStatus(UniqueId id, QString status) override;
    Task<void> updateDueDate(UniqueId id, std::optional<Timestamp> dueDate) override;
    Task<void> updateAssignee(UniqueId id, std::optional<UniqueId> assigneeId,
                              std::optional<QString> assigneeName) override;
    Task<void> remove(UniqueId id) override;

private:
    // The backend's list once it replaced the local table; none when either failed.
    Task<std::optional<QList<WorkOrder>>> replacedFromBackend();

    std::shared_ptr<RemoteWorkOrderRepository> m_remote;
    std::shared_ptr<LocalWorkOrderRepository> m_local;
};

} // namespace vemlok
