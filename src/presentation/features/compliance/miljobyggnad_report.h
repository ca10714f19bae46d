#pragma once

#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/features/compliance/evidence_package.h"
#include "presentation/features/compliance/miljobyggnad_report_pdf.h"

#include <QHash>
#include <QSet>

namespace vemlok {

class MbidCriteriaIndex;
struct Commit;

inline constexpr ReportPdfPages miljobyggnadPdfPages{40, 96};
inline constexpr int miljobyggnadImageBudget = 150;

// The text before its attachment section, trimmed; cut after 600 characters with "…". None when empty.
std::optional<QString> transcriptSummary(const std::optional<QString>& text);

// One attachment per line of the transcript's attachment section: the pictures and PDF pages under the
// budget, or a note why there are none.
Task<QList<MiljobyggnadAttachment>> collectReportAttachments(std::optional<QString> transcript,
                                                             ReportAttachmentBackend source,
                                                             std::shared_ptr<ReportImageBudget> budget,
                                                             std::function<void(QString)> onProgress);

// The entry that speaks for each criterion: the first one met (property entries before company-wide
// ones) unless a later one is completed and valid while it is not; and the criteria company-wide
// entries name.
struct MbidReportChoice final {
    QHash<QString, ComplianceEntry> byCriterion;
    QSet<QString> companyCriterionIds;
};
MbidReportChoice chooseMbidReportEntries(const QList<ComplianceEntry>& propertyEntries,
                                         const QList<ComplianceEntry>& companyEntries, Timestamp now,
                                         const MbidCriteriaIndex& criteria);

// The report's figures and items; attachments of the journal entries behind the items are loaded under
// the budget, in item order.
Task<MiljobyggnadReportData>
collectMiljobyggnadReportData(PropertyComplianceModel model, QList<ComplianceEntry> companyEntries,
                              QHash<QString, Commit> commits, ReportAttachmentBackend source,
                              std::shared_ptr<ReportImageBudget> budget, Timestamp now,
                              std::function<void(QString)> onProgress);

// "Miljobyggnad-<name>-<date>.pdf"; characters a file name cannot hold become "_".
QString miljobyggnadReportFileName(const QString& propertyName, Timestamp now);

} // namespace vemlok
