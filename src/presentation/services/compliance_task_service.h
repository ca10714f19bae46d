#pragma once

#include "core/error.h"
#include "core/providers/provider.h"
#include "core/time/timestamp.h"
#include "shared/rbac/rbac.h"
#include "shared/rbac/workorder_rights.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace vemlok {

class MbidCriteriaIndex;
class PropertyInventoryStore;
class WorkOrderRepository;
struct PropertyWebsiteRecord;
struct WorkOrder;
template <typename T>
class Task;

// The order's status is stored, but the backend did not take a record holding its entries.
class LinkedEntriesNotSaved final : public Error {
public:
    using Error::Error;
};

// Keeps work orders in step with the compliance entries of the property records: every entry that
// is due within its warning window gets one work order, tagged "[_compliance:<entry id>]" at the
// end of its description, and the outcome of an order is written back into its entries.
// Passes of the run take turns, whoever starts them. Virtual so that tests can stand in for a pass.
class ComplianceTaskService {
public:
    ComplianceTaskService(std::shared_ptr<PropertyInventoryStore> store,
                          std::shared_ptr<WorkOrderRepository> workOrders, RbacContextPtr access,
                          std::shared_ptr<const MbidCriteriaIndex> criteria = nullptr);
    virtual ~ComplianceTaskService();

    // Repairs the entries of the records that the user may make work orders for, links and makes
    // their work orders and saves every record that changed, replacing it in `records` (which
    // must outlive the pass). True when a record was saved or an order got a default assignee. The
    // first failure to list or make an order or to save a record ends the pass with that error.
    virtual Task<bool> ensureUpcomingTasks(QList<PropertyWebsiteRecord>& records);

    // Sets the order's status, then writes it into its entries; "done" (in any case) completes
    // them: completion time, last performed and the next due date one cycle on. When the status is
    // stored but the backend refuses an entry's record, fails with LinkedEntriesNotSaved.
    Task<void> updateStatus(WorkOrder order, QString status,
                            std::optional<Timestamp> performedAt = std::nullopt);
    // The second half of updateStatus alone, for a status that is stored already.
    Task<void> writeStatusIntoEntries(WorkOrder order, QString status,
                                      std::optional<Timestamp> performedAt = std::nullopt);
    // Unlinks the order's entries, marking the due date they had, then deletes the order. When the
    // backend refuses an entry's record the order is not deleted and the call fails.
    Task<void> deleteWorkOrder(WorkOrder order);
    // Moves the order's due date.
    Task<void> updateDueDate(WorkOrder order, Timestamp due);
    // Gives the order to the user, or to nobody without one.
    Task<void> updateAssignee(WorkOrder order, std::optional<QString> assigneeId,
                              std::optional<QString> assigneeName);
    // Each change above is refused, before anything is sent, unless the user may make it.
    WorkorderRights rightsOn(const WorkOrder& order) const;

protected:
    // For stand-ins that replace the pass.
    ComplianceTaskService();

private:
    Task<bool> runPass(QList<PropertyWebsiteRecord>& records);

    std::shared_ptr<PropertyInventoryStore> m_store;
    std::shared_ptr<WorkOrderRepository> m_workOrders;
    RbacContextPtr m_access;
    std::shared_ptr<const MbidCriteriaIndex> m_criteria;
};

// The entry id named by a work order's compliance tag; none without a tag.
std::optional<QString> complianceEntryIdOf(const std::optional<QString>& description);
// "done", "completed", "complete" or "klar", trimmed and in any case.
bool isCompletedTaskStatus(const std::optional<QString>& status);
// The id the pass stores for an entry at `index` of a record that has none: the fingerprint,
// "_ce_" and a hash of its content and position.
QString stableComplianceEntryId(const nlohmann::ordered_json& entry, const QString& fingerprint, int index);

// The one service of the run.
extern const Provider<std::shared_ptr<ComplianceTaskService>> complianceTaskServiceProvider;

} // namespace vemlok
