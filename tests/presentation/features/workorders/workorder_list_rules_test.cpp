/*
 * Runs the list rules for work orders, sorting and filtering, against tables of small cases. Each
 * case describes orders as short rows; make turns them into WorkOrder values, the rule under test
 * works on the list, and idsOf reduces the result to ids, so one vector comparison checks both
 * which orders remain and their sequence. The filter cases share one list of five orders and one
 * property index, and vary the filter alone.
 */
#include "domain/entities/work_order.h"
#include "presentation/features/workorders/workorder_list_rules.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_models.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemlok {
namespace {

using ::testing::ElementsAre;

// The tables fill this by position: {"old", "open", {}, 1} means id, status, no due day, creation
// day 1. Moving or inserting a field therefore changes the meaning of existing rows without a
// compile error where the types still fit.
struct Row {
    const char* id;
    const char* status = "open";
    std::optional<int> dueDay = std::nullopt;
    std::optional<int> createdDay = std::nullopt;
    const char* assignee = nullptr;
    const char* title = "Byt filter";
    const char* propertyId = "p1";
};

// Due days fall in May 2024 and creation days in January 2024, both with 31 days, so a case can
// use day numbers from 1 to 31. An unset day leaves the date empty, which the sort cases use for
// orders without a due date.
WorkOrder make(const Row& row) {
    WorkOrder order{.id = UniqueId(QString::fromUtf8(row.id)),
                    .companyId = UniqueId(QStringLiteral("c1")),
                    .propertyId = UniqueId(QString::fromUtf8(row.propertyId)),
                    .title = QString::fromUtf8(row.title),
                    .status = QString::fromUtf8(row.status)};
    if (row.dueDay)
        order.dueDate = Timestamp::local(2024, 5, *row.dueDay);
    if (row.createdDay)
        order.createdAt = Timestamp::local(2024, 1, *row.createdDay);
    // The same text becomes both id and name, so one column serves the filter, which matches ids,
    // and the assignee sort, which reads names. Without it the order stays unassigned.
    if (row.assignee) {
        order.assigneeId = UniqueId(QString::fromUtf8(row.assignee));
        order.assigneeName = QString::fromUtf8(row.assignee);
    }
    return order;
}

std::vector<std::string> idsOf(const QList<WorkOrder>& orders) {
    std::vector<std::string> ids;
    for (const WorkOrder& order : orders)
        ids.push_back(order.id.value().toStdString());
    return ids;
}

// In the assignee case the unassigned order sorts under the word otilldelad, so it lands between
// Bo and per instead of at an end. Names compare by code unit, not by Swedish rules: ä is U+00E4
// and å is U+00E5, which puts ära before åsa.
TEST(WorkorderSorting, Table) {
    const struct {
        const char* name;
        WorkorderSort sort;
        std::vector<Row> rows;
        std::vector<std::string> expected;
    } cases[] = {
        {"completed last, newest first",
         WorkorderSort::createdDesc,
         {{"done-new", "Klar", {}, 9}, {"old", "open", {}, 1}, {"new", "open", {}, 5}},
         {"new", "old", "done-new"}},
        {"due dates first, open before completed, no due date last among the open",
         WorkorderSort::dueAsc,
         {{"none", "open", {}, 9}, {"late", "open", 20, 1}, {"early", "open", 3, 1}, {"done", "done", 1, 1}},
         {"early", "late", "none", "done"}},
        {"equal due dates by newest creation",
         WorkorderSort::dueAsc,
         {{"older", "open", 3, 1}, {"newer", "open", 3, 2}},
         {"newer", "older"}},
        {"assignee by code units, otilldelad among the names, ä before å",
         WorkorderSort::assignee,
         {{"å", "open", {}, 1, "åsa"},
          {"none", "open", {}, 1},
          {"ä", "open", {}, 1, "ära"},
          {"p", "open", {}, 1, "per"},
          {"B", "open", {}, 1, "Bo"}},
         {"B", "none", "p", "ä", "å"}},
        {"same assignee by newest creation",
         WorkorderSort::assignee,
         {{"a1", "open", {}, 1, "anna"}, {"a2", "open", {}, 7, "anna"}},
         {"a2", "a1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<WorkOrder> orders;
        for (const Row& row : c.rows)
            orders.append(make(row));
        // Sorts in place. The last argument is left empty, so the names that make put on the
        // orders decide the assignee cases.
        sortWorkorders(orders, c.sort, {});
        EXPECT_EQ(idsOf(orders), c.expected);
    }
}

// False in both directions means the two orders are equivalent. A comparison that said true both
// ways would break the strict weak ordering that standard sort algorithms require.
TEST(WorkorderSorting, TwoOrdersWithoutCreationCompareEqual) {
    const WorkOrder a = make({"a"});
    const WorkOrder b = make({"b"});
    EXPECT_FALSE(workorderComesBefore(a, b, WorkorderSort::createdDesc, {}));
    EXPECT_FALSE(workorderComesBefore(b, a, WorkorderSort::createdDesc, {}));
}

TEST(WorkorderFiltering, SearchAssigneesAndCompleted) {
    PropertyIndex properties;
    // There is a record for p2 but none for p1, so p2 can be found by its name and p1 by its id
    // alone.
    properties.insert(QStringLiteral("p2"), PropertyWebsiteRecord{.fingerprint = QStringLiteral("p2"),
                                                                  .name = QStringLiteral("Solgården")});
    // The search text "  ovk " reaches both free and done, since their titles hold OVK and Ovk.
    // The status " done" with its leading blank does not count as completed, so blank-done stays
    // visible while done, with KLAR, is hidden unless showCompleted is set.
    const QList<WorkOrder> orders{make({"free", "open", {}, {}, nullptr, "OVK besiktning", "p1"}),
                                  make({"mine", "in_progress", {}, {}, "u1", "Byt filter", "p2"}),
                                  make({"theirs", "open", {}, {}, "u2", "Radon", "p2"}),
                                  make({"done", "KLAR", {}, {}, nullptr, "Ovk", "p1"}),
                                  make({"blank-done", " done", {}, {}, nullptr, "Städ", "p1"})};
    const struct {
        const char* name;
        WorkorderFilter filter;
        std::vector<std::string> expected;
    } cases[] = {
        {"user sees own and unassigned; completed hidden; a status with a blank is not completed",
         {.userId = QStringLiteral("u1")},
         {"free", "mine", "blank-done"}},
        {"no user id: unassigned only", {}, {"free", "blank-done"}},
        {"title search trimmed and in any case",
         {.titleQuery = QStringLiteral("  ovk "), .userId = QStringLiteral("u1"), .showCompleted = true},
         {"free", "done"}},
        {"property search finds the name and the id",
         {.propertyQuery = QStringLiteral("SOLG"), .isAdmin = true},
         {"mine", "theirs"}},
        {"property search by id when no record is known",
         {.propertyQuery = QStringLiteral("p1"), .isAdmin = true},
         {"free", "blank-done"}},
        {"admin with all users",
         {.isAdmin = true, .assigneeFilter = std::nullopt},
         {"free", "mine", "theirs", "blank-done"}},
        {"admin with a user chosen hides unassigned",
         {.isAdmin = true, .assigneeFilter = QStringLiteral("u2")},
         {"theirs"}},
        {"admin filter with an unknown id", {.isAdmin = true, .assigneeFilter = QStringLiteral("x")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected ids stand in the sequence of the input list, so this also fails if
        // filtering reorders the orders.
        EXPECT_EQ(idsOf(filterWorkorders(orders, c.filter, properties)), c.expected);
    }
}

} // namespace
} // namespace vemlok
