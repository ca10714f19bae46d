/*
 * Decides which work orders are listed, in what order, and how urgent the compliance entry behind
 * an order is. filterWorkorders copies the matching orders in their given order, and
 * sortWorkorders rearranges such a list in place through keys worked out beforehand. The urgency
 * comes from the entry tagged in the order's description, with the order's own due date as
 * fallback. The functions keep no state between calls: users, properties and the current time come
 * in as arguments.
 */
#include "presentation/features/workorders/workorder_list_rules.h"

#include "domain/entities/work_order.h"
#include "presentation/features/workorders/workorder_compliance_entry.h"
#include "shared/services/property/property_models.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace vemlok {
namespace {

bool hasAssignee(const WorkOrder& order) {
    return order.assigneeId && !order.assigneeId->value().isEmpty();
}

bool isAssignedTo(const WorkOrder& order, const QString& userId) {
    return order.assigneeId && order.assigneeId->value() == userId;
}

// A missing, non-string or empty date gives none, so workorderComplianceState can fall back to the
// order's due date.
std::optional<Timestamp> entryNextDue(const nlohmann::ordered_json& entry) {
    const auto value = entry.find("nextDue");
    if (value == entry.end() || !value->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value->get<std::string>());
    return text.isEmpty() ? std::nullopt : Timestamp::parse(text);
}

// Drops the time of day, so that two times on the same date compare as equal.
Timestamp localMidnight(const Timestamp& time) {
    const QDate date = time.toDateTime().date();
    return Timestamp::local(date.year(), date.month(), date.day());
}

// What the comparison reads of an order, worked out once per order rather than once per comparison.
struct SortKey final {
    bool isCompleted = false;
    std::optional<Timestamp> due;
    QString assignee;
    Timestamp created;
};

// The assignee name is looked up for the assignee sort alone; keyComesBefore doesn't read it in
// the others.
SortKey sortKeyOf(const WorkOrder& order, WorkorderSort sort, const UserLookup& users) {
    return {.isCompleted = isCompletionStatus(order.status),
            .due = order.dueDate,
            .assignee = sort == WorkorderSort::assignee ? assigneeSortKey(order, users) : QString(),
            .created = createdAtForSort(order)};
}

bool keyComesBefore(const SortKey& a, const SortKey& b, WorkorderSort sort) {
    if (a.isCompleted != b.isCompleted)
        return b.isCompleted;
    // An order with a due date goes before one without. Equal dates, or none on both sides, fall
    // through to the creation time.
    if (sort == WorkorderSort::dueAsc && (a.due || b.due)) {
        if (!a.due || !b.due)
            return a.due.has_value();
        if (*a.due != *b.due)
            return *a.due < *b.due;
    }
    if (sort == WorkorderSort::assignee) {
        // Plain code-unit order, as the list has always been sorted (ä before å).
        const int order = QString::compare(a.assignee, b.assignee);
        if (order != 0)
            return order < 0;
    }
    // Equal creation times give false both ways, as a strict ordering must, and the stable sort
    // then leaves such orders as they came in.
    return a.created > b.created;
}

} // namespace

QString workorderSortLabel(WorkorderSort sort) {
    switch (sort) {
    case WorkorderSort::createdDesc:
        return QStringLiteral("Senast skapad");
    case WorkorderSort::dueAsc:
        return QStringLiteral("Ska vara klar");
    case WorkorderSort::assignee:
        return QStringLiteral("Användare A–Ö");
    }
    return {};
}

QList<WorkOrder> filterWorkorders(const QList<WorkOrder>& orders, const WorkorderFilter& filter,
                                  const PropertyIndex& properties) {
    const QString title = filter.titleQuery.trimmed().toLower();
    const QString property = filter.propertyQuery.trimmed().toLower();
    // An empty query is contained in any text, so either search can be blank. With both blank the
    // property labels aren't built at all.
    const bool searching = !title.isEmpty() || !property.isEmpty();
    const QString userId = filter.userId.value_or(QString());
    const QString chosenUser = filter.assigneeFilter.value_or(QString());
    QList<WorkOrder> shown;
    for (const WorkOrder& order : orders) {
        if (searching && (!order.title.toLower().contains(title) ||
                          !workorderPropertyLabel(order, properties).toLower().contains(property)))
            continue;
        // Unassigned orders pass for an ordinary user. Without a user id, those assigned to
        // somebody are hidden.
        if (!filter.isAdmin && hasAssignee(order) && (userId.isEmpty() || !isAssignedTo(order, userId)))
            continue;
        // A chosen user hides unassigned orders too, as isAssignedTo is false for them.
        if (filter.isAdmin && !chosenUser.isEmpty() && !isAssignedTo(order, chosenUser))
            continue;
        if (!filter.showCompleted && isCompletionStatus(order.status))
            continue;
        shown.append(order);
    }
    return shown;
}

bool workorderComesBefore(const WorkOrder& a, const WorkOrder& b, WorkorderSort sort,
                          const UserLookup& users) {
    return keyComesBefore(sortKeyOf(a, sort, users), sortKeyOf(b, sort, users), sort);
}

void sortWorkorders(QList<WorkOrder>& orders, WorkorderSort sort, const UserLookup& users) {
    // Keys are sorted together with the old positions, so the orders themselves are moved just
    // once, at the end.
    std::vector<std::pair<SortKey, qsizetype>> keyed;
    keyed.reserve(size_t(orders.size()));
    for (qsizetype i = 0; i < orders.size(); ++i)
        keyed.emplace_back(sortKeyOf(orders[i], sort, users), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [sort](const auto& a, const auto& b) { return keyComesBefore(a.first, b.first, sort); });
    QList<WorkOrder> sorted;
    sorted.reserve(orders.size());
    for (const auto& [key, index] : keyed)
        sorted.append(std::move(orders[index]));
    orders = std::move(sorted);
}

// A fractional number is cut: 14.9 gives 14, while 0.5 gives 0 and so 90. The text "30" gives 30,
// but "30.5" doesn't parse as a whole number and gives 90. 400 is capped to 365.
int complianceWarningDays(const nlohmann::ordered_json& entry) {
    std::optional<qint64> days;
    if (const auto value = entry.find("warningDays"); value != entry.end()) {
        if (value->is_number()) {
            const double number = value->get<double>();
            if (std::isfinite(number))
                days = qint64(number);
        } else if (value->is_string()) {
            bool ok = false;
            const qint64 parsed = QString::fromStdString(value->get<std::string>()).trimmed().toLongLong(&ok);
            if (ok)
                days = parsed;
        }
    }
    if (!days || *days <= 0)
        return 90;
    return int(std::min<qint64>(*days, 365));
}

std::optional<WorkorderComplianceState>
workorderComplianceState(const WorkOrder& order, const PropertyWebsiteRecord* record, const Timestamp& now) {
    const std::optional<QString> entryId = extractComplianceEntryId(order.description);
    if (!entryId)
        return std::nullopt;
    std::optional<Timestamp> due;
    int warningDays = 90;
    if (const nlohmann::ordered_json* entry = findComplianceEntry(record, *entryId)) {
        due = entryNextDue(*entry);
        warningDays = complianceWarningDays(*entry);
    }
    // Covers both an entry that isn't found and one without a usable date; in the second case the
    // entry's own warning period still counts.
    if (!due)
        due = order.dueDate;
    if (!due)
        return WorkorderComplianceState::ok;
    const Timestamp today = localMidnight(now);
    const Timestamp dueDay = localMidnight(*due);
    // Due today isn't overdue yet. With 30 warning days and 1 June as today the limit is 1 July:
    // 30 June gives warning, 1 July gives ok.
    if (dueDay < today)
        return WorkorderComplianceState::overdue;
    // The period in days of 24 hours: across a change to summer time it ends an hour into the day.
    if (dueDay < today + std::chrono::hours(24) * warningDays)
        return WorkorderComplianceState::warning;
    return WorkorderComplianceState::ok;
}

} // namespace vemlok
