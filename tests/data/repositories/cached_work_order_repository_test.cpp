/*
 * Checks how CachedWorkOrderRepository keeps a local table in step with a fake backend for the
 * companies of a stored session. A successful listing replaces the whole table, so orders missing
 * from the answer disappear locally. When the listing fails, stored orders answer instead, limited
 * to the session's companies, and an exception is thrown if none remain. Writes go to the backend
 * first and reach the table only once it has accepted them.
 */
#include "backend_session.h"
#include "await.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "data/repositories/cached_work_order_repository.h"
#include "data/repositories/local_work_order_repository.h"
#include "data/repositories/remote_work_order_repository.h"
#include "domain/entities/work_order.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/workorders_routes.h"
#include "local_database_test.h"
#include "shared/services/network/network_exceptions.h"
#include "stored_session.h"
#include "value_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using ::testing::IsEmpty;
using Json = nlohmann::ordered_json;

UniqueId id(const char* value) {
    return UniqueId(QString::fromUtf8(value));
}

WorkOrder order(const char* orderId, const char* companyId = "c1") {
    return WorkOrder{.id = id(orderId),
                     .companyId = id(companyId),
                     .propertyId = id("p1"),
                     .title = QStringLiteral("Byt filter"),
                     .status = QStringLiteral("open"),
                     .createdAt = Timestamp::local(2024, 5, 1)};
}

// The backend's form of an order, with no status or creation time; mapping must cope without them.
// The company is required, as the test with an order lacking it shows.
Json wire(const char* orderId, const char* companyId = "c1") {
    return Json{{"id", orderId}, {"companyId", companyId}, {"propertyId", "p1"}, {"title", "Byt filter"}};
}

// Sorted, so comparisons in these tests say nothing about the order of a listing.
QStringList ids(const QList<WorkOrder>& orders) {
    QStringList list;
    for (const WorkOrder& o : orders)
        list.append(o.id.value());
    list.sort();
    return list;
}

class CachedWorkOrderRepositoryTest : public test::LocalDatabaseTest {
protected:
    // The session holds c1 and, in its list, c2. Listings cover both, and c9 stands for a company
    // the user doesn't belong to.
    void SetUp() override { session.store(QStringLiteral("c1"), {QStringLiteral("c2")}); }

    // Builds a cache over any address while sharing the session and the local repository, so going
    // offline keeps the login and the stored orders.
    std::unique_ptr<CachedWorkOrderRepository> over(const QString& baseUrl) {
        return std::make_unique<CachedWorkOrderRepository>(
            std::make_shared<RemoteWorkOrderRepository>(ApiClient::create({.baseUrl = baseUrl, .headers = test::bearerHeaders(backend)}),
                                                        session.authProvider(baseUrl)),
            local);
    }
    void goOffline() { cached = over(QStringLiteral("http://127.0.0.1:1")); }
    // Replaces the table's content, so each call sets the complete starting state and nothing is
    // left from an earlier step.
    void storeLocally(const QList<WorkOrder>& orders) { awaitResult(local->replaceAll(orders)); }
    QStringList storedIds() { return ids(awaitResult(local->listAll())); }
    QList<WorkOrder> listAll() { return awaitResult(cached->listAll()); }

    // The cached member is initialised through over(), which uses the session, the backend and the
    // local repository. These three must be declared before it.
    test::StoredSession session;
    test::FakeBackend backend;
    std::shared_ptr<LocalWorkOrderRepository> local =
        std::make_shared<LocalWorkOrderRepository>(sharedDatabase());
    std::unique_ptr<CachedWorkOrderRepository> cached = over(backend.baseUrl());
};

TEST_F(CachedWorkOrderRepositoryTest, TheBackendsListReplacesTheLocalTable) {
    // This order exists only locally. It has to vanish after the listing, which a plain upsert of
    // a and b wouldn't achieve.
    storeLocally({order("gone")});
    backend.state<test::WorkOrdersState>().put(wire("a", "c1"));
    backend.state<test::WorkOrdersState>().put(wire("b", "c2"));

    EXPECT_EQ(ids(listAll()), (QStringList{"a", "b"}));
    EXPECT_EQ(storedIds(), (QStringList{"a", "b"}));

    // An empty answer counts as a real one: it empties the table and doesn't bring back the stored
    // orders.
    backend.state<test::WorkOrdersState>().clear();
    EXPECT_THAT(listAll(), IsEmpty());
    EXPECT_THAT(storedIds(), IsEmpty());
}

TEST_F(CachedWorkOrderRepositoryTest, ListingWithoutASessionEmptiesTheTable) {
    storeLocally({order("a")});
    // With no session there are no companies to ask for. The listing succeeds with nothing, sends
    // no request and still clears what the previous user left in the table.
    session.clear();
    EXPECT_THAT(listAll(), IsEmpty());
    EXPECT_THAT(storedIds(), IsEmpty());
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(CachedWorkOrderRepositoryTest, WithoutTheBackendTheStoredOrdersOfTheUsersCompaniesAnswer) {
    // The table may hold orders of another account, so the fallback filters by the session's
    // companies: a and b are returned, the c9 order is not.
    storeLocally({order("a", "c1"), order("b", "c2"), order("another account's", "c9")});
    goOffline();
    EXPECT_EQ(ids(listAll()), (QStringList{"a", "b"}));

    // Rows that are all filtered out count the same as an empty table. Returning an empty list
    // here would claim that the user has no orders.
    storeLocally({order("another account's", "c9")});
    EXPECT_THAT([&] { listAll(); }, ::testing::ThrowsMessage<NetworkUnavailableException>(
                                        ::testing::StrEq("Anslut till internet för att hämta arbetsorder.")));
    storeLocally({});
    EXPECT_THROW(listAll(), NetworkUnavailableException);
}

TEST_F(CachedWorkOrderRepositoryTest, AListThatFailsToMapLeavesTheTableAsItWas) {
    storeLocally({order("stored")});
    // An order without a company can't be mapped. It is sent after a valid one, so a cache that
    // stored orders while mapping them would already have written "fine".
    Json homeless = wire("new");
    homeless.erase("companyId");
    backend.state<test::WorkOrdersState>().put(wire("fine"));
    backend.route("GET", "/api/workorders", [homeless](const test::ReceivedRequest&) {
        return test::Reply::json(Json::array({wire("fine"), homeless}));
    });
    // The failed mapping is handled like any failed read: the stored order answers, and the table
    // isn't replaced by half a list.
    EXPECT_EQ(ids(listAll()), QStringList{"stored"});
    EXPECT_EQ(storedIds(), QStringList{"stored"});
}

TEST_F(CachedWorkOrderRepositoryTest, ListCachedNeverAsksTheBackend) {
    storeLocally({order("a", "c1"), order("elsewhere", "c9")});
    // Present on the backend only, so it would show up in the result if the cached listing asked
    // for it. The company filter applies here too and removes the c9 order.
    backend.state<test::WorkOrdersState>().put(wire("on the backend"));
    EXPECT_EQ(ids(awaitResult(cached->listCached())), QStringList{"a"});
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(CachedWorkOrderRepositoryTest, ACreatedOrderIsStoredUnderTheBackendsId) {
    // The id given by the caller is provisional. The backend assigns its own, and the table must
    // hold a single row under that id, since later updates address the order by it.
    const WorkOrder created = awaitResult(cached->create(order("1718000000000000_1")));
    EXPECT_NE(created.id, id("1718000000000000_1"));
    EXPECT_EQ(storedIds(), QStringList{created.id.value()});
}

TEST_F(CachedWorkOrderRepositoryTest, ChangesReachTheTableOnlyAfterTheBackend) {
    storeLocally({order("w1")});
    // The order must exist on both sides: the backend needs it to accept the change, the table
    // needs it to show the result.
    backend.state<test::WorkOrdersState>().put(wire("w1"));

    awaitResult(cached->updateStatus(id("w1"), QStringLiteral("done")));
    // The two sides use different words for the same status: "done" goes out as "completed", while
    // the local row keeps "done".
    EXPECT_EQ(
        test::textOf(backend.state<test::WorkOrdersState>().find(QStringLiteral("w1")).value(), "status"),
        QStringLiteral("completed"));
    EXPECT_EQ(awaitResult(local->listAll()).at(0).status, QStringLiteral("done"));

    goOffline();
    // Each call fails at the backend, before its local step. The reread below would reveal a write
    // made too early as status "open", an assignee u2 or a missing row.
    EXPECT_THROW(awaitResult(cached->updateStatus(id("w1"), QStringLiteral("open"))), ApiError);
    EXPECT_THROW(awaitResult(cached->updateAssignee(id("w1"), id("u2"), QStringLiteral("Nils"))), ApiError);
    EXPECT_THROW(awaitResult(cached->remove(id("w1"))), ApiError);
    const WorkOrder stored = awaitResult(local->listAll()).at(0);
    EXPECT_EQ(stored.status, QStringLiteral("done"));
    EXPECT_EQ(stored.assigneeId, std::nullopt);
}

} // namespace
} // namespace vemlok
