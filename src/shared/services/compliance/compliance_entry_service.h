#pragma once

#include "core/providers/provider.h"
#include "core/time/timestamp.h"

#include <QString>

#include <memory>
#include <optional>

namespace vemlok {

class PropertyInventoryStore;
struct PropertyWebsiteRecord;
template <typename T>
class Task;

// A check to add to a record's compliance entries, or to write over the one it matches.
struct FreeformNote final {
    QString title;
    QString dataSource; // "manual" or "voice"; also part of the new id
    bool repeatable = true;
    int warningDays = 90;
    std::optional<QString> categoryId;
    std::optional<int> cycleDays; // 0 or below counts as not given
    std::optional<Timestamp> lastPerformed;
    std::optional<Timestamp> nextDue;
    std::optional<QString> notes;
    std::optional<QString> regulation;
    std::optional<QString> uniqueKey;
    std::optional<QString> linkedCommitId;
    std::optional<Timestamp> linkedCommitAt;
    bool allowNullLastPerformed = false;
    std::optional<QString> criterionId;
    std::optional<int> points;
    std::optional<QString> programId;
    std::optional<QString> taskAssigneeId;
    std::optional<QString> taskAssigneeName;
    bool updateExistingByIdentity = false;
};

// The one way for code outside the compliance screen to add or update a check of a property.
class ComplianceEntryService final {
public:
    explicit ComplianceEntryService(std::shared_ptr<PropertyInventoryStore> store);

    // Merges the check into the entries of the latest stored copy of `record` (a property or the
    // company-wide record; `record` itself when the store has none) (over the entry with the same unique
    // key or, when asked, the same identity), clears the check's deletion marker and saves the record.
    // Completes with the record as stored. A matched entry whose key fields hold JSON that is not text
    // raises TypeError, and a save the backend did not take raises Error; either way nothing is saved.
    Task<PropertyWebsiteRecord> addFreeformNote(PropertyWebsiteRecord record, FreeformNote note);

private:
    std::shared_ptr<PropertyInventoryStore> m_store;
};

// The interval a check gets without an explicit one: 1095 days for ventilation checks, 365 for
// fire protection and everything else.
int resolveCycleDays(std::optional<int> cycleDays, const QString& title,
                     const std::optional<QString>& regulation);

// Built over the store of the run; a new store gives a new service.
extern const Provider<std::shared_ptr<ComplianceEntryService>> complianceEntryServiceProvider;

} // namespace vemlok
