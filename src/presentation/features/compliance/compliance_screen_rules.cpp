/*
 * Decides what the compliance page shows and which changes a user may make, from values passed in:
 * no widget is touched, and the moment to judge by arrives as `now`. buildComplianceCardList sets
 * the company-wide records aside, narrows the property models filter by filter, and last decides
 * which company-wide cards stand above them. The summary counts and the timeline work on the
 * models they are given and know nothing of the filters. Nothing is kept between calls, so a
 * caller that wants sections to agree passes the same models and the same `now` to each.
 */
#include "presentation/features/compliance/compliance_screen_rules.h"

#include "presentation/utils/local_day.h"

#include <algorithm>
#include <chrono>

namespace vemlok {
namespace {

using Days = std::chrono::duration<qint64, std::ratio<86400>>;

// A missing field never matches. Only the field is lower-cased here, so the query must arrive in
// lower case.
bool containsQuery(const std::optional<QString>& field, const QString& lowerQuery) {
    return field && field->toLower().contains(lowerQuery);
}

// The rank of the green-loan sort: eligible first, unknown and none together last.
int greenLoanSortRank(const QList<ComplianceEntry>& entries) {
    // A higher rank gives a smaller sort key: rank 3 gives 0, rank 2 gives 1, rank 1 gives 2. Rank
    // 0 and no result both give 3, and min() keeps ranks above 3 from going negative.
    const auto best = greenLoanForEntries(entries);
    return best ? 3 - std::min(greenLoanRank(best->status), 3) : 3;
}

} // namespace

ComplianceRoleFlags complianceRoleFlags(const RbacContext& context) {
    // The flags overlap: myndighet gets both authority and readOnly, while privatkund gets
    // privateView without readOnly. readOnly is judged for the context's own company.
    return {.privateView = context.role == Role::privatkund,
            .authority = context.role == Role::myndighet,
            .readOnly = !mayChangeCompliance(context, context.companyId)};
}

bool mayChangeCompliance(const RbacContext& context, const QString& companyId) {
    // The named roles are settled before any permission is looked up, so a caretaker stays
    // read-only even when granted commit.create. An empty company id is passed on as no company at
    // all.
    switch (context.role) {
    case Role::privatkund:
        return true;
    case Role::fastighetsskotare:
    case Role::fastighetsskotareSimpel:
    case Role::myndighet:
        return false;
    default:
        return can(context, QStringLiteral("commit.create"),
                   {.companyId = companyId.isEmpty() ? std::nullopt : std::optional(companyId)});
    }
}

bool mayChangeComplianceRecord(const RbacContext& context, const QString& companyId,
                               const QString& fingerprint) {
    // Both halves must hold: a caretaker is refused even when the fingerprint is among the
    // permitted ones.
    return mayChangeCompliance(context, companyId) &&
           (actsForEveryProperty(context) || context.permittedPropertyIds.contains(fingerprint));
}

// The query is one phrase within one field: "ovk" finds "OVK-besiktning", but two words spread
// over title and notes find nothing.
bool entryMatchesControl(const ComplianceEntry& entry, const QString& lowerQuery) {
    return entry.title.toLower().contains(lowerQuery) || containsQuery(entry.regulation, lowerQuery) ||
           containsQuery(entry.notes, lowerQuery) || entry.dataSource.toLower().contains(lowerQuery) ||
           containsQuery(entry.sourceUrl, lowerQuery);
}

bool entryUpcoming(const ComplianceEntry& entry, Timestamp now) {
    if (!entry.nextDue)
        return false;
    // Out-of-range settings are pulled in: 0 days becomes 1 and 500 becomes 365. Both ends are
    // open, so with 30 days a check due exactly now or exactly 30 days ahead is not upcoming.
    const Days window(std::clamp(entry.warningDays, 1, 365));
    return *entry.nextDue > now && *entry.nextDue < now + window;
}

// Entries of severity ok or unknown are no deviations. A warning counts, so one entry can be both
// a deviation and upcoming.
bool isDeviation(const ComplianceEntry& entry, Timestamp now) {
    const ComplianceSeverity severity = entry.severity(now);
    return severity == ComplianceSeverity::warning || severity == ComplianceSeverity::overdue;
}

// The keys are trimmed company ids, so the id asked for must be trimmed too. A company without a
// record gives an empty list.
QList<ComplianceEntry> ComplianceCardList::companyWideEntriesOf(const QString& companyId) const {
    const auto found = companyWide.constFind(companyId);
    return found == companyWide.cend() ? QList<ComplianceEntry>() : found->entries;
}

ComplianceCardList buildComplianceCardList(const QList<PropertyComplianceModel>& models,
                                           const ComplianceFilters& filters, Timestamp now,
                                           const QString& companyId) {
    ComplianceCardList list;
    QList<PropertyComplianceModel> candidates;
    QStringList otherCompanies;
    for (const PropertyComplianceModel& model : models) {
        if (!isCompanyRegelcenterRecord(model.record)) {
            candidates.append(model);
            continue;
        }
        const QString owner = model.record.companyId.trimmed();
        // The first company-wide record of a company wins. A later one for the same company is
        // dropped altogether and does not end up among the properties.
        if (list.companyWide.contains(owner))
            continue;
        list.companyWide.insert(owner, model);
        if (owner != companyId)
            otherCompanies.append(owner);
    }

    const QString selected = filters.selectedFingerprint.value_or(QString());
    const bool companyWideChosen = selected.trimmed() == QLatin1String(companyRegelcenterFingerprint);
    const QString query = filters.controlQuery.toLower();
    const bool hasQuery = !query.isEmpty();
    // While a control is searched for, a deviation or due date counts only on an entry that
    // matches: with "ovk" and deviations on, a property whose sole overdue check is another one
    // drops out. When looking for missing controls there is no matching entry to judge, so all
    // entries count.
    const auto inControlScope = [&](const ComplianceEntry& entry) {
        return !hasQuery || filters.showMissingControl || entryMatchesControl(entry, query);
    };
    const auto anyEntry = [](const PropertyComplianceModel& model, const auto& test) {
        return std::any_of(model.entries.begin(), model.entries.end(), test);
    };
    const auto keep = [&](const auto& test) {
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](const PropertyComplianceModel& model) { return !test(model); }),
                         candidates.end());
    };

    if (!selected.isEmpty()) {
        if (companyWideChosen)
            candidates.clear();
        else
            keep([&](const PropertyComplianceModel& model) { return model.record.fingerprint == selected; });
    }
    if (!filters.propertyFilter.isEmpty()) {
        const QString filter = filters.propertyFilter.toLower();
        keep([&](const PropertyComplianceModel& model) {
            return model.record.name.toLower().contains(filter) ||
                   formatAddress(model.record.address, true).toLower().contains(filter);
        });
    }
    // With deviations and upcoming both on, a property must pass both tests, though two different
    // entries may do so.
    if (filters.onlyDeviations)
        keep([&](const PropertyComplianceModel& model) {
            return anyEntry(
                model, [&](const ComplianceEntry& e) { return inControlScope(e) && isDeviation(e, now); });
        });
    if (filters.onlyUpcoming)
        keep([&](const PropertyComplianceModel& model) {
            return anyEntry(
                model, [&](const ComplianceEntry& e) { return inControlScope(e) && entryUpcoming(e, now); });
        });
    // This must run before the control query cuts the entry lists below, since bucket and rank are
    // worked out from all entries of the property. The stable sort keeps the incoming order within
    // a rank.
    if (!filters.greenLoan.isEmpty()) {
        keep([&](const PropertyComplianceModel& model) {
            return filters.greenLoan.contains(greenLoanBucketOf(model.entries));
        });
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const PropertyComplianceModel& a, const PropertyComplianceModel& b) {
                             return greenLoanSortRank(a.entries) < greenLoanSortRank(b.entries);
                         });
    }
    if (hasQuery) {
        const auto matches = [&](const ComplianceEntry& e) { return entryMatchesControl(e, query); };
        if (filters.showMissingControl) {
            keep([&](const PropertyComplianceModel& model) { return !anyEntry(model, matches); });
        } else {
            // Here the two switches widen each other: with both on, a matching entry is shown when
            // it is a deviation or upcoming.
            const bool narrowing = filters.onlyDeviations || filters.onlyUpcoming;
            const auto visible = [&](const ComplianceEntry& e) {
                return matches(e) && (!narrowing || (filters.onlyDeviations && isDeviation(e, now)) ||
                                      (filters.onlyUpcoming && entryUpcoming(e, now)));
            };
            keep([&](const PropertyComplianceModel& model) { return anyEntry(model, matches); });
            // Only the entries shown are copied: removing from a shared list would copy them all.
            for (PropertyComplianceModel& model : candidates) {
                QList<ComplianceEntry> shown;
                for (const ComplianceEntry& e : std::as_const(model.entries))
                    if (visible(e))
                        shown.append(e);
                // The candidates are copies, so the caller's models keep their full entry lists.
                model.entries = std::move(shown);
            }
            keep([](const PropertyComplianceModel& model) { return !model.entries.isEmpty(); });
        }
    }

    // The text, deviation and green-loan filters never hide company-wide cards. With no property
    // chosen the list therefore holds at least the screen's company, and the empty card can appear
    // only when a single property is selected and filtered away.
    if (selected.isEmpty() || companyWideChosen)
        list.companyWideCards = QStringList{companyId} + otherCompanies;
    list.properties = std::move(candidates);
    list.showEmptyCard = list.companyWideCards.isEmpty() && list.properties.isEmpty();
    list.showDeviationTip = list.showEmptyCard && filters.onlyDeviations;
    return list;
}

QString complianceCompanyId(const QString& activeCompanyId, const QList<PropertyComplianceModel>& models) {
    if (!activeCompanyId.isEmpty())
        return activeCompanyId.trimmed();
    // Without an active company, the first company-wide record in list order decides. With
    // neither, the result is empty.
    for (const PropertyComplianceModel& model : models)
        if (isCompanyRegelcenterRecord(model.record))
            return model.record.companyId.trimmed();
    return QString();
}

ComplianceSummaryCounts complianceSummaryCounts(const QList<PropertyComplianceModel>& models, Timestamp now) {
    ComplianceSummaryCounts counts;
    for (const PropertyComplianceModel& model : models) {
        // Company-wide checks are due like any other, as the summary report counts them.
        for (const ComplianceEntry& entry : model.entries) {
            const ComplianceSeverity severity = entry.severity(now);
            // Each comparison adds 0 or 1.
            counts.overdue += severity == ComplianceSeverity::overdue;
            counts.warning += severity == ComplianceSeverity::warning;
        }
        if (isCompanyRegelcenterRecord(model.record))
            continue;
        ++counts.properties;
        // A property without entries is counted as thin as well: properties with 0, 3 and 7
        // entries give properties 3, empty 1 and thin 2.
        if (model.entries.isEmpty())
            ++counts.empty;
        if (model.entries.size() < 5)
            ++counts.thin;
    }
    return counts;
}

QList<ComplianceTimelineEntry> complianceTimeline(const QList<PropertyComplianceModel>& models,
                                                  Timestamp now) {
    // Only the earliest three are kept on the way: a list of every check due soon would copy tens of
    // thousands of entries for three rows. An entry due at the same time as one kept goes after it.
    constexpr qsizetype shown = 3;
    QList<ComplianceTimelineEntry> rows;
    const Timestamp horizon = now + Days(120);
    const auto dueBefore = [](Timestamp due, const ComplianceTimelineEntry& row) {
        return due < *row.entry.nextDue;
    };
    for (const PropertyComplianceModel& model : models)
        for (const ComplianceEntry& entry : model.entries) {
            // Deviations pass whatever their date, so long overdue checks stay in. Undated entries
            // never pass, which the comparison above relies on when it dereferences nextDue.
            if (!entry.nextDue || !(isDeviation(entry, now) || *entry.nextDue < horizon))
                continue;
            // With days 5, 9 and 20 kept, a check due on day 9 goes in after the 9 and pushes out
            // the 20. One due on day 20 lands at the end of a full list and is skipped before
            // anything is copied.
            const auto place = std::upper_bound(rows.begin(), rows.end(), *entry.nextDue, dueBefore);
            if (place == rows.end() && rows.size() == shown)
                continue;
            std::optional<QString> city;
            if (model.record.address)
                city = model.record.address->city;
            rows.insert(place, {model.record.name, city, entry});
            if (rows.size() > shown)
                rows.removeLast();
        }
    return rows;
}

QString timelineSubtitle(const ComplianceTimelineEntry& row) {
    const ComplianceEntry& entry = row.entry;
    QString text = entry.notes && !entry.notes->isEmpty() ? *entry.notes
                                                          : QStringLiteral("Ingen beskrivning från källan");
    if (row.city && !row.city->isEmpty())
        text += QStringLiteral(" • ") + *row.city;
    text += QLatin1Char('\n');
    text += entry.regulation && !entry.regulation->isEmpty() ? *entry.regulation
                                                             : QStringLiteral("Ingen lagreferens angiven");
    text += QStringLiteral(" – nästa senast ");
    if (entry.nextDue)
        text += complianceDate(*entry.nextDue);
    return text;
}

QString complianceDate(const Timestamp& time) {
    return localDayText(time);
}

bool isPermanentDate(const Timestamp& time) {
    // Either calendar may reach the year: midnight UTC on the first day of 9999 is still 9998 on a
    // clock west of Greenwich, and the UTC test catches it.
    return mayFallInYear9999(time) &&
           (localDay(time).year() >= 9999 || time.toUtc().toDateTime().date().year() >= 9999);
}

QList<ComplianceEntry> privateEntriesByDueDate(QList<ComplianceEntry> entries) {
    const Timestamp undated = Timestamp::local(2100, 1, 1);
    std::stable_sort(entries.begin(), entries.end(), [&](const ComplianceEntry& a, const ComplianceEntry& b) {
        return a.nextDue.value_or(undated) < b.nextDue.value_or(undated);
    });
    return entries;
}

} // namespace vemlok
