/*
 * Tests the local store of work orders: single inserts, bulk upserts, full replacement, updates of
 * single columns, removal and moving a property to another company. Most checks write through the
 * repository and compare the whole list read back, so a change to a neighbouring row or column
 * shows up too. The builders give a sparse order and a filled one, and the difference between them
 * reveals whether old values were kept or cleared.
 */
#include "await.h"
#include "data/repositories/local_work_order_repository.h"
#include "domain/entities/work_order.h"
#include "local_database_test.h"
#include "value_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::awaitResult;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

UniqueId id(const char* value) {
    return UniqueId(QString::fromUtf8(value));
}

WorkOrder order(const char* orderId, const char* propertyId = "p1", const char* companyId = "c1") {
    return WorkOrder{.id = id(orderId),
                     .companyId = id(companyId),
                     .propertyId = id(propertyId),
                     .title = QStringLiteral("Byt filter")};
}

// Sets the optional fields to times on whole seconds, since stored dates lose their fraction and
// would otherwise not compare equal when read back.
WorkOrder complete(const char* orderId) {
    return order(orderId).copyWith(
        with(&WorkOrder::unitId, std::optional(id("lgh 1101"))),
        with(&WorkOrder::description, std::optional<QString>(QStringLiteral("OVK"))),
        with(&WorkOrder::status, std::optional<QString>(QStringLiteral("in_progress"))),
        with(&WorkOrder::dueDate, std::optional(Timestamp::local(2024, 9, 1, 12))),
        with(&WorkOrder::createdAt, std::optional(Timestamp::local(2024, 5, 1))),
        with(&WorkOrder::assigneeId, std::optional(id("u2"))),
        with(&WorkOrder::assigneeName, std::optional<QString>(QStringLiteral("Karin"))));
}

class LocalWorkOrderRepositoryTest : public test::LocalDatabaseTest {
protected:
    QList<WorkOrder> stored() { return awaitResult(repository.listAll()); }

    LocalWorkOrderRepository repository{sharedDatabase()};
};

TEST_F(LocalWorkOrderRepositoryTest, CreateStoresOpenAndTheTimeOfTheInsert) {
    const WorkOrder given =
        order("w1").copyWith(with(&WorkOrder::createdAt, std::optional(Timestamp::local(2001, 1, 1))));
    // Taken before the insert and in whole seconds, as the stored time is; a finer value could lie
    // after the truncated one.
    const qint64 before = Timestamp::now().secondsSinceEpoch();

    // The caller gets its own entity back, still with the 2001 date and no status, although the
    // row holds other values for both.
    EXPECT_EQ(awaitResult(repository.create(given)), given);

    const QList<WorkOrder> orders = stored();
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders[0].status, QStringLiteral("open"));
    ASSERT_TRUE(orders[0].createdAt);
    EXPECT_GE(orders[0].createdAt->secondsSinceEpoch(), before);
}

TEST_F(LocalWorkOrderRepositoryTest, CreateOfAStoredIdFailsAndKeepsTheFirstRow) {
    awaitResult(repository.create(order("w1")));
    EXPECT_ANY_THROW(awaitResult(repository.create(complete("w1"))));
    // The refused order names an assignee, so an empty name here proves that the first row was
    // left alone.
    EXPECT_EQ(stored()[0].assigneeName, std::nullopt);
}

TEST_F(LocalWorkOrderRepositoryTest, UpsertOverwritesEveryColumnAndReadsDatesInWholeSeconds) {
    awaitResult(repository.upsertAll({complete("w1").copyWith(
        with(&WorkOrder::dueDate, std::optional(Timestamp::local(2024, 9, 1, 12, 34, 56, 789))))}));
    EXPECT_EQ(stored()[0].dueDate, Timestamp::local(2024, 9, 1, 12, 34, 56));

    // Has none of the optional values of the stored row except a creation time. The upsert must
    // clear the others, not keep them, and a missing status reads back as open. Unlike create, it
    // stores the creation time it is given.
    const WorkOrder bare =
        order("w1").copyWith(with(&WorkOrder::createdAt, std::optional(Timestamp::local(2024, 6, 1))));
    awaitResult(repository.upsertAll({bare}));
    EXPECT_THAT(stored(), ElementsAre(bare.copyWith(
                              with(&WorkOrder::status, std::optional<QString>(QStringLiteral("open"))))));

    // An empty list changes nothing here, whereas replaceAll with an empty list clears the table.
    awaitResult(repository.upsertAll({}));
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(LocalWorkOrderRepositoryTest, ReplaceAllIsAllOrNothing) {
    awaitResult(repository.replaceAll({complete("w1"), complete("w2")}));
    EXPECT_THAT(stored(), ElementsAre(complete("w1"), complete("w2")));

    // The repeated id makes the call fail. The earlier rows must still be there and no w3 may
    // remain, so the removal and the inserts stand or fall together.
    EXPECT_ANY_THROW(awaitResult(repository.replaceAll({order("w3"), order("w3")})));
    EXPECT_THAT(stored(), ElementsAre(complete("w1"), complete("w2")));

    awaitResult(repository.replaceAll({}));
    EXPECT_THAT(stored(), IsEmpty());
}

TEST_F(LocalWorkOrderRepositoryTest, UpdatesWriteTheirColumnsAndMayClearThem) {
    awaitResult(repository.upsertAll({complete("w1"), complete("w2")}));

    awaitResult(repository.updateStatus(id("w1"), QStringLiteral("done")));
    awaitResult(repository.updateDueDate(id("w1"), std::nullopt));
    awaitResult(repository.updateAssignee(id("w1"), std::nullopt, std::nullopt));
    // An update for an id that is not stored passes without an error and adds no row.
    awaitResult(repository.updateStatus(id("missing"), QStringLiteral("done")));

    // The second order is untouched, which shows that each update is limited to its id.
    EXPECT_THAT(stored(),
                ElementsAre(complete("w1").copyWith(
                                with(&WorkOrder::status, std::optional<QString>(QStringLiteral("done"))),
                                without(&WorkOrder::dueDate), without(&WorkOrder::assigneeId),
                                without(&WorkOrder::assigneeName)),
                            complete("w2")));

    awaitResult(repository.updateAssignee(id("w2"), id("u9"), QStringLiteral("Nils")));
    awaitResult(repository.remove(id("w1")));
    EXPECT_THAT(stored(),
                ElementsAre(complete("w2").copyWith(
                    with(&WorkOrder::assigneeId, std::optional(id("u9"))),
                    with(&WorkOrder::assigneeName, std::optional<QString>(QStringLiteral("Nils"))))));
}

TEST_F(LocalWorkOrderRepositoryTest, ReassignMovesEveryRowOfTheProperty) {
    // The two orders on p1 start with different companies, and both must move whatever company
    // they had. The third shares c1 with the first but lies on p2, so it stays.
    awaitResult(
        repository.upsertAll({order("a", "p1", "c1"), order("b", "p1", "c3"), order("c", "p2", "c1")}));
    awaitResult(repository.reassignPropertyCompany(id("p1"), id("c2")));
    EXPECT_EQ(texts("SELECT company_id FROM work_orders ORDER BY id"),
              QStringList({QStringLiteral("c2"), QStringLiteral("c2"), QStringLiteral("c1")}));
}

} // namespace
} // namespace vemlok
