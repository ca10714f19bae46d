#pragma once

#include "core/time/timestamp.h"
#include "shared/services/compliance/mbid_criteria_index.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vemlok {

struct ComplianceEntry;

// Points and fulfilled obligatory criteria of a list of Miljöbyggnad entries.
struct MbidCompletionSummary final {
    int points = 0;
    int obligatoryDone = 0;
    int obligatoryTotal = 0;
    bool operator==(const MbidCompletionSummary&) const = default;
};

// The rules that tie compliance entries to the Miljöbyggnad iDrift criteria. Each takes the
// criteria index; without one, the index of the run.

// Its category or programme is "miljobyggnad" (any case).
bool isMiljobyggnadEntry(const ComplianceEntry& entry);
// The criterion an entry documents: its criterion id, else (for a Miljöbyggnad entry) its title,
// else its unique key. The task pass reads stored entries in its own order.
std::optional<QString> mbidCriterionIdFromEntry(const ComplianceEntry& entry,
                                                const MbidCriteriaIndex& criteria);
bool isCompanyWideMbidCriterionId(const std::optional<QString>& id, const MbidCriteriaIndex& criteria);
bool isCompanyWideMbidEntry(const ComplianceEntry& entry, const MbidCriteriaIndex& criteria);
// Completed, and for a repeating criterion not yet due before today.
bool isMbidEntryCompletedAndValid(const ComplianceEntry& entry, Timestamp now,
                                  const MbidCriteriaIndex& criteria);
// The points of the completed and valid Miljöbyggnad entries, each check counted once.
int miljoByggnadPoints(const QList<ComplianceEntry>& entries, const MbidCriteriaIndex& criteria);
// The ids of the obligatory criteria, in table order.
QSet<QString> mbidObligatoryCriterionIds(const MbidCriteriaIndex& criteria);
MbidCompletionSummary mbidSummary(const QList<ComplianceEntry>& entries, const MbidCriteriaIndex& criteria,
                                  const std::optional<QSet<QString>>& obligatoryUniverse = std::nullopt);

} // namespace vemlok
