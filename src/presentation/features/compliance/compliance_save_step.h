#pragma once

#include "presentation/features/compliance/compliance_entry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace vemlok {

class MbidCriteriaIndex;
class PropertyInventoryStore;
class ProviderContainer;
class SerialQueue;
template <typename T>
class Task;

// The one way the compliance screen saves entries: every save rewrites the record's entries in
// the model's form with its deletion markers, saves the whole record and refreshes the records
// the screens show. Saves of one record take turns, each starting from the copy the one before
// saved, so that two quick actions on one record keep both changes.
class ComplianceSaveStep final : public std::enable_shared_from_this<ComplianceSaveStep> {
public:
    using VisibleRecords = std::function<Task<QList<PropertyWebsiteRecord>>()>;
    using EntriesChange = std::function<void(QList<ComplianceEntry>&)>;

    ComplianceSaveStep(std::shared_ptr<PropertyInventoryStore> store, VisibleRecords visibleRecords,
                       std::function<void()> invalidateRecords);
    // Over the store and the visible records of the container, invalidating them after each save.
    static std::shared_ptr<ComplianceSaveStep> forContainer(ProviderContainer& container);
    ~ComplianceSaveStep();

    // Calls `change` with the record's entries, writes deletion markers for `deletedEntries` and
    // saves the record; completes with the copy that was saved.
    Task<PropertyWebsiteRecord> persistEntries(PropertyWebsiteRecord record, EntriesChange change,
                                               QList<ComplianceEntry> deletedEntries = {});
    // The company's company-wide compliance record: among its visible records, else among its
    // stored ones; made and saved only when the company has none.
    Task<PropertyWebsiteRecord> getOrCreateCompanyRegelcenterRecord(QString companyId);
    // Puts the entry into the company-wide record of the record's company, over the entry with the
    // same id or, failing that, the same check.
    Task<PropertyWebsiteRecord> persistEntryToCompanyRegelcenter(ComplianceEntry entry,
                                                                 PropertyWebsiteRecord record);
    // Moves the company-wide Miljöbyggnad entries of the company's property records to its
    // company-wide record, which is saved first. True when something moved.
    Task<bool> normalizeCompanyWideMbidEntries(QString companyId, QList<PropertyComplianceModel> models,
                                               std::shared_ptr<const MbidCriteriaIndex> criteria);

private:
    SerialQueue& queueOf(const PropertyWebsiteRecord& record);
    PropertyWebsiteRecord latestOf(const PropertyWebsiteRecord& record) const;
    Task<PropertyWebsiteRecord> persistInTurn(PropertyWebsiteRecord record, EntriesChange change,
                                              QList<ComplianceEntry> deletedEntries);
    Task<PropertyWebsiteRecord> writeEntries(PropertyWebsiteRecord record, QList<ComplianceEntry> entries);
    Task<PropertyWebsiteRecord> save(PropertyWebsiteRecord record);

    std::shared_ptr<PropertyInventoryStore> m_store;
    VisibleRecords m_visibleRecords;
    std::function<void()> m_invalidateRecords;
    QHash<QString, std::shared_ptr<SerialQueue>> m_queues;
    QHash<QString, PropertyWebsiteRecord> m_latest;
};

} // namespace vemlok
