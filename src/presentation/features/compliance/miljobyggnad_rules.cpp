/*
 * Works out which criterion a compliance entry documents, whether its completion still counts
 * today, and what a list of entries adds up to. An entry passes through the same steps wherever
 * validity is asked: some sign of completion, then the repeat rule, then the due date against
 * today's local date. The criteria index supplies the repeat rule and company scope when it knows
 * the criterion, and the entry's own fields fill in for the repeat rule otherwise. mbidSummary
 * combines the points with the fulfilled obligatory ids. Nothing is stored between calls.
 */
#include "presentation/features/compliance/miljobyggnad_rules.h"

#include "core/time/timestamp_range.h"
#include "presentation/features/compliance/compliance_entry.h"

#include <QDate>
#include <QDateTime>

namespace vemlok {
namespace {

// Entry values are lowercased before they are compared with this, so it has to stay in lower case.
const QString miljobyggnad = QStringLiteral("miljobyggnad");

// One of the three signs is enough. An entry completed without lastPerformed has no date to count
// a cycle from, so when it repeats it needs its own nextDue.
bool hasCompletion(const ComplianceEntry& entry) {
    return entry.effectiveCommitId() || entry.taskWorkOrderCompletedAt || entry.lastPerformed;
}

struct RepeatRule {
    bool repeatable;
    int cycleDays;
};

// The index's interval wins over the entry's stored fields, both values taken together and never
// mixed. An unresolved id, an unknown criterion or one without an interval falls back to the
// entry.
RepeatRule repeatRuleOf(const ComplianceEntry& entry, const MbidCriteriaIndex& criteria) {
    if (const auto id = mbidCriterionIdFromEntry(entry, criteria); id && !id->isEmpty())
        if (const MbidCriterionFacts* criterion = criteria.byId(*id); criterion && criterion->interval)
            return {criterion->interval->repeatable, criterion->interval->cycleDays};
    return {entry.repeatable, entry.cycleDays};
}

// A stored due date wins over the computed one. Otherwise a check last performed on 1 March with a
// 30-day cycle is due on 31 March. Callers treat a repeating entry with no due date as not valid.
std::optional<Timestamp> dueDateOf(const ComplianceEntry& entry, const RepeatRule& rule) {
    if (entry.nextDue)
        return entry.nextDue;
    if (entry.lastPerformed && rule.cycleDays >= 1)
        return plusDays(*entry.lastPerformed, rule.cycleDays);
    return std::nullopt;
}

// Compares local calendar days, not instants: something due at 08:00 today still counts at 20:00
// and lapses only when the local date changes.
bool dueBeforeToday(Timestamp due, Timestamp now) {
    return due.toLocal().toDateTime().date() < now.toLocal().toDateTime().date();
}

} // namespace

bool isMiljobyggnadEntry(const ComplianceEntry& entry) {
    return entry.categoryId.value_or(QString()).toLower() == miljobyggnad ||
           entry.programId.value_or(QString()).toLower() == miljobyggnad;
}

std::optional<QString> mbidCriterionIdFromEntry(const ComplianceEntry& entry,
                                                const MbidCriteriaIndex& criteria) {
    if (const QString criterion = entry.criterionId.value_or(QString()).trimmed(); !criterion.isEmpty())
        return criterion;
    // The title is looked up only for Miljöbyggnad entries, so an entry of another programme that
    // shares a title is not tied to a criterion by it.
    if (isMiljobyggnadEntry(entry))
        if (const QString byName = criteria.idByNormalizedName(normalizeMbidName(entry.title));
            !byName.isEmpty())
            return byName;
    const QString unique = entry.uniqueKey.value_or(QString()).trimmed();
    if (unique.isEmpty())
        return std::nullopt;
    static const QLatin1String prefix("miljobyggnad:");
    // "miljobyggnad:12" gives "12". The bare prefix gives no id and does not go on to the search
    // below.
    if (unique.startsWith(prefix)) {
        const QString rest = unique.mid(prefix.size()).trimmed();
        return rest.isEmpty() ? std::nullopt : std::optional<QString>(rest);
    }
    // The marker stays part of the id and whatever precedes it is cut: "x/MBiD:7" gives "MBiD:7".
    if (const qsizetype at = unique.indexOf(QLatin1String("MBiD:")); at >= 0)
        return unique.mid(at).trimmed();
    return std::nullopt;
}

bool isCompanyWideMbidCriterionId(const std::optional<QString>& id, const MbidCriteriaIndex& criteria) {
    const QString trimmed = id.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return false;
    const MbidCriterionFacts* criterion = criteria.byId(trimmed);
    return criterion && criterion->interval && criterion->interval->companyScope;
}

bool isCompanyWideMbidEntry(const ComplianceEntry& entry, const MbidCriteriaIndex& criteria) {
    return isMiljobyggnadEntry(entry) &&
           isCompanyWideMbidCriterionId(mbidCriterionIdFromEntry(entry, criteria), criteria);
}

bool isMbidEntryCompletedAndValid(const ComplianceEntry& entry, Timestamp now,
                                  const MbidCriteriaIndex& criteria) {
    if (!isMiljobyggnadEntry(entry) &&
        mbidCriterionIdFromEntry(entry, criteria).value_or(QString()).isEmpty())
        return false;
    if (!hasCompletion(entry))
        return false;
    // A check that does not repeat stays valid once completed, whatever its dates say.
    const RepeatRule rule = repeatRuleOf(entry, criteria);
    if (!rule.repeatable)
        return true;
    const auto due = dueDateOf(entry, rule);
    return due && !dueBeforeToday(*due, now);
}

int miljoByggnadPoints(const QList<ComplianceEntry>& entries, const MbidCriteriaIndex& criteria) {
    const Timestamp now = Timestamp::now();
    QSet<QString> seen;
    int sum = 0;
    for (const ComplianceEntry& entry : entries) {
        const int points = entry.points.value_or(0);
        if (!isMiljobyggnadEntry(entry) || points < 1 || !hasCompletion(entry))
            continue;
        if (const RepeatRule rule = repeatRuleOf(entry, criteria); rule.repeatable) {
            const auto due = dueDateOf(entry, rule);
            if (!due || dueBeforeToday(*due, now))
                continue;
        }
        // The fallback key has the same form as a prefixed unique key, so an entry with unique key
        // "miljobyggnad:12" and one with only criterion id "12" count as one check.
        QString key = entry.uniqueKey.value_or(QString()).trimmed();
        if (key.isEmpty()) {
            const QString criterion = entry.criterionId.value_or(QString()).trimmed();
            key = QStringLiteral("miljobyggnad:") + (criterion.isEmpty() ? entry.title.toLower() : criterion);
        }
        // Only entries that passed every test above reach the set, so a lapsed duplicate cannot
        // block a valid one. Among valid duplicates the first in the list gives the points.
        if (!seen.contains(key)) {
            seen.insert(key);
            sum += points;
        }
    }
    return sum;
}

QSet<QString> mbidObligatoryCriterionIds(const MbidCriteriaIndex& criteria) {
    QSet<QString> ids;
    for (const MbidCriterionFacts& criterion : criteria.criteria())
        if (criterion.level.trimmed().toLower() == u"obligatorisk")
            ids.insert(criterion.id);
    return ids;
}

MbidCompletionSummary mbidSummary(const QList<ComplianceEntry>& entries, const MbidCriteriaIndex& criteria,
                                  const std::optional<QSet<QString>>& obligatoryUniverse) {
    const Timestamp now = Timestamp::now();
    const QSet<QString> obligatory = mbidObligatoryCriterionIds(criteria);
    const QSet<QString>& universe = obligatoryUniverse ? *obligatoryUniverse : obligatory;
    QSet<QString> done;
    for (const ComplianceEntry& entry : entries) {
        const QString id = mbidCriterionIdFromEntry(entry, criteria).value_or(QString()).trimmed();
        // The id has to be in both sets, and several valid entries for one criterion count once
        // because done is a set.
        if (!id.isEmpty() && obligatory.contains(id) && universe.contains(id) &&
            isMbidEntryCompletedAndValid(entry, now, criteria))
            done.insert(id);
    }
    return {miljoByggnadPoints(entries, criteria), int(done.size()), int(universe.size())};
}

} // namespace vemlok
