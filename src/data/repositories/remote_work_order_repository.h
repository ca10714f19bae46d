#pragma once

#include "domain/repositories/work_order_repository.h"
#include "shared/services/network/write_path.h"

#include <QSet>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace vemlok {

class ApiClient;
class AuthProvider;

// The work orders on the backend, under /api/workorders, for every company the stored session may
// act for. The backend says "completed" where the rest of the system says "done".
class RemoteWorkOrderRepository final : public WorkOrderRepository {
public:
    RemoteWorkOrderRepository(std::shared_ptr<ApiClient> client, std::shared_ptr<AuthProvider> auth);

    // Company after company, in pages of 200; an order listed for two companies comes once, where it
    // came first. Without a session, or with no company in it, nothing is sent and the list is empty.
    Task<QList<WorkOrder>> listAll() override;
    // The backend's version of the order. Only an id that is a UUID is sent; the backend chooses any other.
    // An order whose answer is lost or late is looked for by its id among its company's orders: found,
    // it is the answer; where it cannot be looked for, the outcome is unknown (WriteOutcomeUnknown).
    Task<WorkOrder> create(WorkOrder order) override;
    Task<void> updateStatus(UniqueId id, QString status) override;
    Task<void> updateDueDate(UniqueId id, std::optional<Timestamp> dueDate) override;
    Task<void> updateAssignee(UniqueId id, std::optional<UniqueId> assigneeId,
                              std::optional<QString> assigneeName) override;
    Task<void> remove(UniqueId id) override;

    // The companies of the stored session, read afresh: its own company, then the permitted ones,
    // trimmed, without blanks or repeats.
    Task<QStringList> companyScope();

private:
    // Adds the company's orders not yet seen, page by page.
    Task<void> listCompany(QString companyId, QSet<QString>& seen, QList<WorkOrder>& orders);
    // PATCH with every key of the body, null values included.
    Task<void> patch(UniqueId id, nlohmann::ordered_json body);

    std::shared_ptr<ApiClient> m_client;
    WritePath m_writes;
    std::shared_ptr<AuthProvider> m_auth;
};

} // namespace vemlok
