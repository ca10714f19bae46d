#pragma once

#include "core/time/timestamp.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vemlok {

template <typename T>
class Task;
struct PropertyComplianceModel;

enum class ComplianceSummaryStatus { overdue, warning, ok, unknown };

QString complianceSummaryStatusLabel(ComplianceSummaryStatus status);

struct CompliancePropertySummary final {
    QString name;
    int total = 0;
    int overdue = 0;
    int warning = 0;
    std::optional<Timestamp> nextDue;
};

struct ComplianceSummaryItem final {
    QString title;
    QString propertyName;
    std::optional<QString> regulation;
    std::optional<Timestamp> nextDue;
    bool permanent = false;
    ComplianceSummaryStatus status = ComplianceSummaryStatus::overdue;
};

// The figures of the compliance summary, taken at one moment.
struct ComplianceSummaryData final {
    Timestamp generatedAt;
    int overdueCount = 0;
    int warningCount = 0;
    int totalEntries = 0;
    int propertyCount = 0;
    QList<CompliancePropertySummary> properties;
    // The company-wide checks, one row after the properties so that the rows add up to the totals.
    std::optional<CompliancePropertySummary> companyWide;
    QList<ComplianceSummaryItem> upcoming;
};

// The figures of every model at the moment: the overdue entries earliest first (undated ones last), a
// summary per property record by name, and one of all company-wide records.
ComplianceSummaryData buildComplianceSummaryData(const QList<PropertyComplianceModel>& models, Timestamp now);

// The summary as a PDF. Throws when the fonts cannot be read.
QByteArray complianceSummaryPdfBytes(const ComplianceSummaryData& data);
Task<QByteArray> buildComplianceSummaryPdf(ComplianceSummaryData data);

// "Zezavovazar-sammanfattning-<date>.pdf".
QString complianceSummaryFileName(Timestamp now);

} // namespace vemlok
