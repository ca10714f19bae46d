#pragma once

#include "core/error.h"
#include "presentation/features/compliance/compliance_entry.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace vemlok {

class ComplianceEntryEdit;
class MbidCriteriaIndex;
class PropertyInventoryStore;
class ProviderContainer;
struct SavedPropertyRecord;
template <typename T>
class Task;

// Refused before anything is written: the user may not change compliance entries.
class ComplianceChangeNotAllowed final : public Error {
public:
    ComplianceChangeNotAllowed();
};

// Nothing was saved: the backend did not take the change, and this computer does not keep it either.
class ComplianceSaveNotReceived final : public Error {
public:
    ComplianceSaveNotReceived();
};

// Throws when the backend did not take the save: ComplianceChangeNotAllowed when it refused for want
// of a right, ComplianceSaveNotReceived otherwise.
void requireTakenByBackend(const SavedPropertyRecord& saved);

// The one way the compliance screen saves entries: every save rewrites the record's entries in
// the model's form with its deletion markers, saves the whole record and refreshes the records
// the screens show. Each save applies its change to the latest copy of the record (the backend's,
// read just before the write), in the store's turn for the record's company, so that saves from
// here, from any other writer of the store and from other computers keep one another's changes.
class ComplianceSaveStep final : public std::enable_shared_from_this<ComplianceSaveStep> {
public:
    using VisibleRecords = std::function<Task<QList<PropertyWebsiteRecord>>()>;
    using EntriesChange = std::function<void(QList<ComplianceEntry>&)>;
    using MayChange = std::function<bool(const QString& companyId, const QString& fingerprint)>;

    // Without `mayChange` every change is allowed.
    ComplianceSaveStep(std::shared_ptr<PropertyInventoryStore> store, VisibleRecords visibleRecords,
                       std::function<void()> invalidateRecords, MayChange mayChange = nullptr);
    // Over the store and the visible records of the container, invalidating them after each save;
    // changes follow the signed-in user's rights.
    static std::shared_ptr<ComplianceSaveStep> forContainer(ProviderContainer& container);
    ~ComplianceSaveStep();

    // Calls `change` with the entries of the latest stored copy of the record (the record itself
    // when the store has none), writes deletion markers for `deletedEntries` and saves the record;
    // completes with the copy that was saved. Throws ComplianceChangeNotAllowed before writing,
    // ComplianceSaveNotReceived when the backend did not take the save, and whatever `change`
    // throws, with nothing saved.
    Task<PropertyWebsiteRecord> persistEntries(PropertyWebsiteRecord record, EntriesChange change,
                                               QList<ComplianceEntry> deletedEntries = {});
    // The company's company-wide compliance record: among its visible records, else among its
    // stored ones; made and saved only when the company has none.
    Task<PropertyWebsiteRecord> getOrCreateCompanyRegelcenterRecord(QString companyId);
    // Puts the edited entry into the company-wide record of the record's company: only the user's
    // changes onto the entry with the same id (throwing ComplianceEditConflict as the edit does),
    // else the whole entry over the same check or at the end.
    Task<PropertyWebsiteRecord> persistEntryToCompanyRegelcenter(ComplianceEntryEdit edit,
                                                                 PropertyWebsiteRecord record);
    // Moves the company-wide Miljöbyggnad entries of the company's property records to its
    // company-wide record, which is saved first; a property then gives up only the entries the
    // company-wide record holds. True when something moved.
    Task<bool> normalizeCompanyWideMbidEntries(QString companyId, QList<PropertyComplianceModel> models,
                                               std::shared_ptr<const MbidCriteriaIndex> criteria);

    // Throws ComplianceChangeNotAllowed when the user may not change the entries of the company's
    // record with the fingerprint.
    void requireChangeAllowed(const QString& companyId, const QString& fingerprint) const;

private:
    // Saves `change` of the latest stored copy of the record, or of the record itself when the
    // store has none.
    Task<PropertyWebsiteRecord>
    saveChanged(PropertyWebsiteRecord record,
                std::function<PropertyWebsiteRecord(PropertyWebsiteRecord)> change);

    std::shared_ptr<PropertyInventoryStore> m_store;
    VisibleRecords m_visibleRecords;
    std::function<void()> m_invalidateRecords;
    MayChange m_mayChange;
};

} // namespace vemlok
