#pragma once

#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/features/compliance/green_loan_check.h"
#include "shared/rbac/rbac.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok {

// What the role may do on the compliance screen.
struct ComplianceRoleFlags final {
    // privatkund: only the private-account view.
    bool privateView = false;
    // myndighet: the authority wording, no green-loan chips.
    bool authority = false;
    // May look, filter, open journal entries and make reports, but change nothing.
    bool readOnly = false;
};
ComplianceRoleFlags complianceRoleFlags(const RbacContext& context);
// Whether the user may change the company's compliance entries: a private customer on the private
// view, and every other role that may write journal entries for the company, apart from the
// caretakers and the authority, who only look.
bool mayChangeCompliance(const RbacContext& context, const QString& companyId);
// On top of that, the record must be one the user reaches: a user limited to some properties changes
// only their records, never the company-wide one, which concerns every property.
bool mayChangeComplianceRecord(const RbacContext& context, const QString& companyId,
                               const QString& fingerprint);

// The filters of the screen as the user set them.
struct ComplianceFilters final {
    std::optional<QString> selectedFingerprint;
    QString propertyFilter;
    QString controlQuery;
    bool onlyDeviations = false;
    bool onlyUpcoming = false;
    bool showMissingControl = false;
    QList<GreenLoanFilterBucket> greenLoan;
};

// The title, regulation, notes, data source or source address holds the lower-cased query.
bool entryMatchesControl(const ComplianceEntry& entry, const QString& lowerQuery);
// Due after now and within the warning window (at least a day, at most a year).
bool entryUpcoming(const ComplianceEntry& entry, Timestamp now);
bool isDeviation(const ComplianceEntry& entry, Timestamp now);

// The cards the list shows, top to bottom.
struct ComplianceCardList final {
    // Each company's company-wide record with its entries, unfiltered, by company id.
    QHash<QString, PropertyComplianceModel> companyWide;
    // The companies whose company-wide card shows: the screen's company first, also while it has
    // no record, then every other company in view that has one.
    QStringList companyWideCards;
    // The property models after the filters, each with the entries it shows.
    QList<PropertyComplianceModel> properties;
    // Neither card kind is shown: the "nothing matches" card instead, with the tip while deviations
    // are on.
    bool showEmptyCard = false;
    bool showDeviationTip = false;

    QList<ComplianceEntry> companyWideEntriesOf(const QString& companyId) const;
};

// One pass of every filter over the models, all judged at `now`, for the screen's company.
ComplianceCardList buildComplianceCardList(const QList<PropertyComplianceModel>& models,
                                           const ComplianceFilters& filters, Timestamp now,
                                           const QString& companyId);

// The company the screen works for: the active one, else the company-wide record's, trimmed.
QString complianceCompanyId(const QString& activeCompanyId, const QList<PropertyComplianceModel>& models);

// The counters of the summary row, over the property records only.
struct ComplianceSummaryCounts final {
    int overdue = 0;
    int warning = 0;
    // Properties without an entry.
    int empty = 0;
    // Properties with fewer than 5 entries.
    int thin = 0;
    int properties = 0;
    bool operator==(const ComplianceSummaryCounts&) const = default;
};
ComplianceSummaryCounts complianceSummaryCounts(const QList<PropertyComplianceModel>& models, Timestamp now);

struct ComplianceTimelineEntry final {
    QString propertyName;
    std::optional<QString> city;
    ComplianceEntry entry;
};
// The next three checks that are due, in their warning window or within 120 days, earliest first.
QList<ComplianceTimelineEntry> complianceTimeline(const QList<PropertyComplianceModel>& models,
                                                  Timestamp now);
QString timelineSubtitle(const ComplianceTimelineEntry& row);

// The date format of the screen, "yyyy-MM-dd", of the moment's local day.
QString complianceDate(const Timestamp& time);
// Due until further notice: the permanent next date.
bool isPermanentDate(const Timestamp& time);

// A private customer's entries by next due date; undated ones as if due on 2100-01-01.
QList<ComplianceEntry> privateEntriesByDueDate(QList<ComplianceEntry> entries);

} // namespace vemlok
