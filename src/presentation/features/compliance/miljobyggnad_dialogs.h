#pragma once

#include "presentation/features/compliance/compliance_entry.h"
#include "shared/services/compliance/mbid_criteria_index.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace vemlok {

struct ComplianceActionEnv;
template <typename T>
class Task;

// One obligatory criterion as the obligatory dialog shows it.
struct ObligatoryMbidRow {
    MbidCriterionFacts criterion;
    bool done = false;
    bool present = false;
    bool companyWide = false;
};
// The obligatory criteria in table order; only company-scope ones when `companyWideOnly`.
QList<ObligatoryMbidRow> obligatoryMbidRows(const QList<ComplianceEntry>& companyWideEntries,
                                            bool companyWideOnly, const QList<ComplianceEntry>& entries,
                                            Timestamp now, const MbidCriteriaIndex& criteria);
// The entry made for a missing criterion: "entry_<ms>_<position>".
ComplianceEntry missingObligatoryEntry(const MbidCriterionFacts& criterion, qint64 epochMilliseconds,
                                       int position);
// The fingerprints the picker's "select all" covers after it is ticked or unticked: only the
// properties the search shows change.
QStringList toggleVisibleSelection(QStringList selected, const QStringList& visible, bool select);
// The properties whose name or street holds the search text.
QList<PropertyComplianceModel> visibleMiljobyggnadProperties(const QList<PropertyComplianceModel>& properties,
                                                             const QString& query);

// Opens "Fastigheter mot Miljöbyggnad"; the chosen fingerprints, or none when cancelled.
Task<std::optional<QStringList>> pickMiljobyggnadPropertiesDialog(QWidget* context,
                                                                  QList<PropertyComplianceModel> properties,
                                                                  QStringList initialSelection);
// Opens "Obligatoriska kontroller" for the rows; the add buttons close it and call `onAddMissing`.
Task<void> showObligatoryMbidDialog(QWidget* context, QString title, QList<ObligatoryMbidRow> rows,
                                    std::function<void(QList<MbidCriterionFacts>)> onAddMissing);
// Creates an entry per criterion: property-scope ones on the record, company-scope ones on the
// company-wide record (made when missing).
Task<void> addMissingObligatoryEntries(ComplianceActionEnv env, PropertyWebsiteRecord record,
                                       QList<MbidCriterionFacts> criteria);

} // namespace vemlok
