/*
 * Runs RemoteWorkOrderRepository over HTTP against a fake backend and checks both ends of each
 * exchange: the requests the backend recorded, and the orders or errors the caller gets. The
 * stored session decides which companies a listing asks for, while seeded state, replaced routes
 * and faults decide what comes back. The derived fixture adds a clock for writes whose answer is
 * lost or late. The request log grows for the length of a test, so a loop that checks requests
 * either clears it between cases or looks only at the last entry.
 */
#include "answer_dropping_proxy.h"
#include "await.h"
#include "backend_session.h"
#include "core/json/json_errors.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "data/repositories/remote_work_order_repository.h"
#include "domain/entities/work_order.h"
#include "domain/entities/work_order_id.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/workorders_routes.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/write_path.h"
#include "stored_session.h"
#include "test_clock.h"
#include "value_printers.h"
#include "wait_until.h"

#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Json = nlohmann::ordered_json;
using Query = QList<std::pair<QString, QString>>;

UniqueId id(const char* value) {
    return UniqueId(QString::fromUtf8(value));
}

// The smallest order the listing accepts in these tests: without `propertyId` it throws TypeError,
// whereas a missing title is read as an empty one.
Json wire(const QString& orderId, const char* companyId = "c1") {
    return Json{{"id", orderId.toStdString()},
                {"companyId", companyId},
                {"propertyId", "p1"},
                {"title", "Byt filter"}};
}

// One listing request as it is expected in the log. A Query is a list of pairs, so comparing it
// also fixes the order of the keys: company, limit, offset.
Query page(const char* companyId, int offset) {
    return {{"companyId", companyId}, {"limit", "200"}, {"offset", QString::number(offset)}};
}

QStringList ids(const QList<WorkOrder>& orders) {
    QStringList list;
    for (const WorkOrder& order : orders)
        list.append(order.id.value());
    return list;
}

class RemoteWorkOrderRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override { session.store(QStringLiteral("c1")); }

    // Ids are the prefix and a running number, so 3 orders are w0, w1 and w2. A second call with
    // the same prefix gives the same ids again.
    void seed(const char* companyId, int count, const char* prefix = "w") {
        for (int i = 0; i < count; ++i)
            backend.state<test::WorkOrdersState>().put(
                wire(QString::fromUtf8(prefix) + QString::number(i), companyId));
    }
    // Takes the queries of all requests in the log, whatever their method, oldest first.
    QList<Query> sentQueries() {
        QList<Query> queries;
        for (const auto& request : backend.requests())
            queries.append(request.query);
        return queries;
    }
    QList<WorkOrder> listAll() { return awaitResult(repository.listAll()); }
    // Reads the end of the log, so the write under test must have been awaited first.
    Json lastBody() { return backend.requests().value(backend.requestCount() - 1).json(); }

    test::StoredSession session;
    test::FakeBackend backend;
    // Declared after the session and the backend because its initializer uses both. Its sign-in
    // service reads the session's own preference store, so a test can store or clear a session
    // later and the next listing follows it.
    RemoteWorkOrderRepository repository{
        ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)}),
        session.authProvider(backend.baseUrl())};
};

TEST_F(RemoteWorkOrderRepositoryTest, NoCompanyInTheSessionMeansNoRequest) {
    // These orders would be listed if a request went out, so an empty result means that the
    // session alone stopped it.
    seed("c1", 3);
    session.clear();
    EXPECT_THAT(listAll(), IsEmpty());
    // Blank ids count as none: after trimming, neither the company nor the two permitted ones
    // leave anything to ask for.
    session.store(QStringLiteral("  "), {QStringLiteral(""), QStringLiteral(" ")});
    EXPECT_THAT(listAll(), IsEmpty());
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(RemoteWorkOrderRepositoryTest, EachCompanyOfTheSessionIsAskedOnceInOrder) {
    // The session's own company comes first, then the permitted ones, trimmed and without blanks
    // or repeats: " c2" gives c2, "c1 " gives c1, the second "c2" is known already and the empty
    // one is dropped.
    session.store(QStringLiteral(" c2"), {QStringLiteral("c1 "), QStringLiteral("c2"), QStringLiteral("")});
    EXPECT_EQ(awaitResult(repository.companyScope()), (QStringList{"c2", "c1"}));
    listAll();
    // Two entries in all, so working out the scope above sent no request of its own.
    EXPECT_EQ(sentQueries(), (QList<Query>{page("c2", 0), page("c1", 0)}));
    EXPECT_EQ(backend.requests()[0].path, QStringLiteral("/api/workorders"));
}

TEST_F(RemoteWorkOrderRepositoryTest, PagesOf200UntilAShortOne) {
    // A page with fewer than 200 elements ends the listing. With 199 orders the first page is
    // short already; with exactly 200 it is full, so an empty second page must be fetched to know
    // the end; 450 come as 200, 200 and 50.
    const struct {
        int orders;
        QList<int> offsets;
    } cases[] = {{0, {0}}, {199, {0}}, {200, {0, 200}}, {450, {0, 200, 400}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orders);
        backend.state<test::WorkOrdersState>().clear();
        // The whole log is compared below, so the queries of the case before must be gone.
        backend.clearRequests();
        seed("c1", c.orders);
        EXPECT_EQ(listAll().size(), c.orders);
        QList<Query> expected;
        for (int offset : c.offsets)
            expected.append(page("c1", offset));
        EXPECT_EQ(sentQueries(), expected);
    }
}

TEST_F(RemoteWorkOrderRepositoryTest, APageThatAddsNothingNewIsTheLast) {
    // A full page alone is no reason to go on; it must also bring an order not seen before, or a
    // backend that ignores the offset would be asked forever. With 300 distinct orders, offset 200
    // gives 200 to 299 and then 100 to 199 again: 100 are new, so offset 400 is asked, which
    // brings nothing new and ends it.
    const struct {
        const char* name;
        int distinct; // the backend answers every offset with these orders, then fillers seen before
        QList<int> offsets;
        qsizetype listed;
    } cases[] = {
        {"the offset is ignored: the same full page again", 200, {0, 200}, 200},
        {"the second page repeats the first half", 300, {0, 200, 400}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        backend.route(
            "GET", "/api/workorders", [distinct = c.distinct](const test::ReceivedRequest& request) {
                // A missing or unreadable offset counts as 0, the first page.
                const int offset = request.queryValue(QStringLiteral("offset")).value_or(QString()).toInt();
                Json elements = Json::array();
                // From the offset while there are orders left, then the first ones over again.
                for (int i = 0; i < 200; ++i)
                    elements.push_back(wire(QString::number(offset + i < distinct ? offset + i : i)));
                return test::Reply::json(elements);
            });
        EXPECT_EQ(listAll().size(), c.listed);
        QList<Query> expected;
        for (int offset : c.offsets)
            expected.append(page("c1", offset));
        EXPECT_EQ(sentQueries(), expected);
    }
}

TEST_F(RemoteWorkOrderRepositoryTest, AnOrderListedTwiceComesOnceWhereItCameFirst) {
    session.store(QStringLiteral("c1"), {QStringLiteral("c2")});
    backend.state<test::WorkOrdersState>().put(wire(QStringLiteral("a"), "c1"));
    backend.state<test::WorkOrdersState>().put(wire(QStringLiteral("shared"), "c1"));
    backend.route("GET", "/api/workorders", [](const test::ReceivedRequest& request) {
        // The first company repeats "a" within its own page, and "shared" comes back under the
        // second company, so both kinds of repeat are covered.
        if (request.queryValue(QStringLiteral("companyId")) == QStringLiteral("c1"))
            return test::Reply::json(
                {wire(QStringLiteral("a")), wire(QStringLiteral("shared")), wire(QStringLiteral("a"))});
        return test::Reply::json(
            Json::array({wire(QStringLiteral("b"), "c2"), wire(QStringLiteral("shared"), "c2")}));
    });
    const QList<WorkOrder> orders = listAll();
    EXPECT_EQ(ids(orders), (QStringList{"a", "shared", "b"}));
    // The first copy wins as a whole, not just its place: the order keeps the company it was first
    // listed under.
    EXPECT_EQ(orders[1].companyId, id("c1"));
}

TEST_F(RemoteWorkOrderRepositoryTest, OddPagesEndTheirCompanyOrFailTheListing) {
    session.store(QStringLiteral("c1"), {QStringLiteral("c2")});
    backend.route("GET", "/api/workorders", [](const test::ReceivedRequest& request) {
        if (request.queryValue(QStringLiteral("companyId")) == QStringLiteral("c2"))
            return test::Reply::json(Json::array({wire(QStringLiteral("c2 order"), "c2")}));
        // An answer that is not a list ends this company quietly, and the listing goes on with the
        // next one.
        if (request.queryValue(QStringLiteral("offset")) == QStringLiteral("200"))
            return test::Reply::json({{"error", "not a list"}});
        // 200 elements, one of them not an object: it counts for the page but is skipped.
        Json elements = Json::array({"not an order"});
        for (int i = 1; i < 200; ++i)
            elements.push_back(wire(QString::number(i)));
        return test::Reply::json(elements);
    });
    const QList<WorkOrder> orders = listAll();
    // 199 orders of c1 and one of c2. The skipped element still made the first page 200 long; had
    // only the orders been counted, offset 200 would not have been asked.
    EXPECT_EQ(orders.size(), 200);
    EXPECT_EQ(orders.last().id, id("c2 order"));
    EXPECT_EQ(sentQueries(), (QList<Query>{page("c1", 0), page("c1", 200), page("c2", 0)}));

    // A missing title is tolerated, unlike the missing property further down.
    Json untitled = wire(QStringLiteral("untitled"));
    untitled.erase("title");
    backend.route("GET", "/api/workorders", [untitled](const test::ReceivedRequest&) {
        return test::Reply::json(Json::array({untitled}));
    });
    EXPECT_EQ(listAll().at(0).title, QString());

    Json homeless = wire(QStringLiteral("homeless"));
    homeless.erase("propertyId");
    backend.route("GET", "/api/workorders", [homeless](const test::ReceivedRequest&) {
        return test::Reply::json(Json::array({homeless}));
    });
    // An object that lacks a required key fails the whole listing; only elements that are not
    // objects are skipped.
    EXPECT_THROW(listAll(), TypeError);

    // The route above still answers with the order that gives a TypeError, so the ApiError here
    // comes from the status.
    backend.addFault("GET", "/api/workorders", test::Fault::withStatus(500));
    EXPECT_THROW(listAll(), ApiError);
}

TEST_F(RemoteWorkOrderRepositoryTest, StatusWordsGoOutInTheBackendsVocabulary) {
    backend.state<test::WorkOrdersState>().put(wire(QStringLiteral("w/1")));
    // Words are trimmed and compared without case, and Swedish and English synonyms meet in one
    // backend word. A word without a synonym, such as " Waiting ", goes out trimmed in lower case.
    // A blank one is sent as null, not left out.
    const struct {
        const char* given;
        Json sent;
    } cases[] = {
        {"  KLAR ", "completed"},
        {"done", "completed"},
        {"Complete", "completed"},
        {"Pågår", "in_progress"},
        {"pagar", "in_progress"},
        {"ONGOING", "in_progress"},
        {"inprogress", "in_progress"},
        {"Hold", "on_hold"},
        {"onhold", "on_hold"},
        {"open", "open"},
        {" Waiting ", "waiting"},
        {"", nullptr},
        {"   ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        awaitResult(repository.updateStatus(id("w/1"), QString::fromUtf8(c.given)));
        EXPECT_EQ(lastBody(), (Json{{"status", c.sent}}));
    }
    EXPECT_EQ(backend.requests()[0].method, QStringLiteral("PATCH"));
    // The slash in the id is escaped as %2F. Left bare, it would split the id into two path
    // segments and the request would miss the order.
    EXPECT_EQ(backend.requests()[0].rawPath, QStringLiteral("/api/workorders/w%2F1"));
}

TEST_F(RemoteWorkOrderRepositoryTest, StatusWordsComeInWithDoneForCompleted) {
    // The way back is not the exact reverse: "completed" is read as "done", while the other words
    // are only trimmed and put in lower case. Null stays no status.
    const struct {
        Json answered;
        std::optional<QString> read;
    } cases[] = {
        {"COMPLETED", QStringLiteral("done")},
        {"In_Progress", QStringLiteral("in_progress")},
        {" on_hold ", QStringLiteral("on_hold")},
        {"open", QStringLiteral("open")},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answered.dump());
        Json order = wire(QStringLiteral("w1"));
        order["status"] = c.answered;
        // The id is the same in each case, so the new order takes the place of the last one and is
        // the first in the listing.
        backend.state<test::WorkOrdersState>().put(order);
        EXPECT_EQ(listAll().at(0).status, c.read);
    }
}

TEST_F(RemoteWorkOrderRepositoryTest, CreationSendsAUuidOnlyAndGivesTheBackendsVersion) {
    // This id is not a UUID, so it is left out of the request and the backend chooses one.
    const WorkOrder order{.id = id("1718000000000000_3"),
                          .companyId = id("c1"),
                          .propertyId = id("p1"),
                          .title = QStringLiteral("OVK"),
                          .status = QStringLiteral("Klar"),
                          .dueDate = Timestamp::utc(2024, 9, 1, 12),
                          .assigneeName = QStringLiteral("Karin")};
    const WorkOrder created = awaitResult(repository.create(order));
    // Compared as text rather than as JSON, which also fixes the order of the keys and the date
    // format: UTC, with milliseconds and a Z.
    EXPECT_EQ(backend.requests()[0].body.toStdString(),
              R"({"companyId":"c1","propertyId":"p1","title":"OVK","status":"completed",)"
              R"("dueDate":"2024-09-01T12:00:00.000Z","assigneeName":"Karin"})");
    // The caller gets the backend's answer, not the order it passed in: another id, the status
    // read back as "done" and a creation time it never set.
    EXPECT_NE(created.id, order.id);
    EXPECT_EQ(created.status, QStringLiteral("done"));
    EXPECT_TRUE(created.createdAt.has_value());

    // A UUID is sent and kept. Without a status the key is missing altogether, where a status
    // change to blank sends null.
    const char* uuid = "0b4e7c1a-9f3d-4c2b-8a1e-5d6f7a8b9c0d";
    EXPECT_EQ(awaitResult(repository.create(
                              order.copyWith(with(&WorkOrder::id, id(uuid)), without(&WorkOrder::status))))
                  .id,
              id(uuid));
    EXPECT_EQ(lastBody()["id"], uuid);
    EXPECT_FALSE(lastBody().contains("status"));

    // The request succeeds, but a list is not an order, so the caller gets an error instead of an
    // empty order.
    backend.route("POST", "/api/workorders",
                  [](const test::ReceivedRequest&) { return test::Reply::json(Json::array()); });
    EXPECT_THROW(awaitResult(repository.create(order)), TypeError);
}

TEST_F(RemoteWorkOrderRepositoryTest, ChangesSendTheirKeysNullIncluded) {
    backend.state<test::WorkOrdersState>().put(wire(QStringLiteral("w1")));

    // A local time goes out without the Z that a UTC one carries.
    awaitResult(repository.updateDueDate(id("w1"), Timestamp::local(2024, 9, 1, 8)));
    EXPECT_EQ(lastBody(), (Json{{"dueDate", "2024-09-01T08:00:00.000"}}));
    // Clearing a value needs the key with null: a body without the key would not say that the date
    // is to go.
    awaitResult(repository.updateDueDate(id("w1"), std::nullopt));
    EXPECT_EQ(lastBody(), (Json{{"dueDate", nullptr}}));
    awaitResult(repository.updateAssignee(id("w1"), id("u2"), QStringLiteral("Nils")));
    EXPECT_EQ(lastBody(), (Json{{"assigneeId", "u2"}, {"assigneeName", "Nils"}}));
    awaitResult(repository.updateAssignee(id("w1"), std::nullopt, std::nullopt));
    EXPECT_EQ(lastBody(), (Json{{"assigneeId", nullptr}, {"assigneeName", nullptr}}));

    awaitResult(repository.remove(id("w1")));
    EXPECT_EQ(backend.requests().last().method, QStringLiteral("DELETE"));
    EXPECT_THAT(backend.state<test::WorkOrdersState>().all(), IsEmpty());
    // A plain second removal is an error, since the order is gone. Compare the removal whose
    // answer was lost, further down.
    EXPECT_THROW(awaitResult(repository.remove(id("w1"))), ApiError);
}

// How the answer to a creation goes astray, and what the caller must learn.
struct LostCreation {
    // Becomes part of the test's name, where GoogleTest allows only letters, digits and
    // underscores.
    const char* name;
    // Sets the fault up; gives the base URL the repository talks to.
    std::function<QString(test::FakeBackend&, test::AnswerDroppingProxy&)> arrange;
    // How many orders the backend must hold afterwards.
    qsizetype stored;
    std::optional<int> refusedWith; // none: told done, with the order
};

std::vector<LostCreation> lostCreations() {
    // Wraps a fault for the cases that talk to the backend directly and leave the proxy unused.
    // The fault is captured by value because the returned function outlives this one.
    const auto faulty = [](test::Fault fault) {
        return [fault](test::FakeBackend& backend, test::AnswerDroppingProxy&) {
            backend.addFault("POST", "/api/workorders", fault);
            return backend.baseUrl();
        };
    };
    // In the first three the backend has stored the order and only the answer fails, so the caller
    // must be told that it is done. In the last two the backend refuses, so nothing is stored and
    // the caller gets the status.
    return {
        {"AnswerCutBeforeItsFirstByte",
         [](test::FakeBackend&, test::AnswerDroppingProxy& proxy) {
             proxy.dropAnswers("POST", "/api/workorders");
             return proxy.baseUrl();
         },
         1, std::nullopt},
        {"AnswerLostAfterTheBackendStoredIt", faulty(test::Fault::answerLost()), 1, std::nullopt},
        {"AnswerAfterTheReceiveLimit", faulty(test::Fault::answeredLate(std::chrono::seconds(2))), 1,
         std::nullopt},
        {"Unavailable", faulty(test::Fault::withStatus(503)), 0, 503},
        {"Forbidden", faulty(test::Fault::withStatus(403)), 0, 403},
    };
}

// The TEST_F tests below use this class just for the clock. They have no parameter, so they must
// not call GetParam.
class LostCreationTest : public RemoteWorkOrderRepositoryTest,
                         public ::testing::WithParamInterface<LostCreation> {
protected:
    test::TestClock clock;
};

// One press, one order: the order whose answer went astray is found by its own id, never sent again;
// a refusal is told as one and leaves no order. With the client's production time limits.
TEST_P(LostCreationTest, MakesOneOrderAndTellsTheTruth) {
    test::AnswerDroppingProxy proxy(backend.port());
    const QString baseUrl = GetParam().arrange(backend, proxy);
    const CommitApiTimeouts limits;
    // The fixture's repository will not do here: the base URL may be the proxy's, and the time
    // limits are set explicitly.
    RemoteWorkOrderRepository creating{ApiClient::create({.baseUrl = baseUrl,
                                                          .headers = test::bearerHeaders(backend),
                                                          .connectTimeout = limits.connectTimeout,
                                                          .receiveTimeout = limits.receiveTimeout}),
                                       session.authProvider(baseUrl)};
    // The order brings an id the backend takes over. That is what lets it be found again after a
    // lost answer.
    WorkOrder order{.id = newWorkOrderId(),
                    .companyId = id("c1"),
                    .propertyId = id("p1"),
                    .title = QStringLiteral("Byt lampa")};
    std::optional<WorkOrder> created;
    std::optional<int> refusedWith;
    // Only a refusal is caught. An unknown outcome would be no right answer in any of these cases
    // and must not pass for one.
    try {
        created = test::awaitAdvancing(clock, creating.create(order));
    } catch (const ApiError& error) {
        refusedWith = error.statusCode();
    }
    EXPECT_EQ(backend.state<test::WorkOrdersState>().all().size(), GetParam().stored);
    // Only POSTs are counted, because looking the order up by its id adds requests of its own.
    int posts = 0;
    for (const auto& request : backend.requests())
        posts += request.method == u"POST";
    EXPECT_EQ(posts, 1) << "never sent twice";
    EXPECT_EQ(refusedWith, GetParam().refusedWith);
    // Exactly one of the two is set: an order, or the status of a refusal.
    EXPECT_EQ(created.has_value(), !GetParam().refusedWith);
    if (created) {
        EXPECT_EQ(created->id, order.id);
        EXPECT_EQ(created->title, order.title);
    }
}

INSTANTIATE_TEST_SUITE_P(EachWayAnAnswerGoesAstray, LostCreationTest, ::testing::ValuesIn(lostCreations()),
                         [](const ::testing::TestParamInfo<LostCreation>& info) { return info.param.name; });

// An order whose id the backend chooses cannot be told from another like it: its lost answer is not
// known, and it is never sent again.
TEST_F(LostCreationTest, AnOrderWithoutItsOwnIdIsUnknownAfterALostAnswer) {
    backend.addFault("POST", "/api/workorders", test::Fault::answerLost());
    // Not a UUID, so it is not sent, and there is nothing to look the order up by.
    const WorkOrder order{.id = id("p1_1718000000000000"),
                          .companyId = id("c1"),
                          .propertyId = id("p1"),
                          .title = QStringLiteral("OVK")};
    // Neither done nor refused: the backend did store the order, as the count below shows, but the
    // caller has no means to know.
    EXPECT_THROW(test::awaitAdvancing(clock, repository.create(order)), WriteOutcomeUnknown);
    EXPECT_EQ(backend.state<test::WorkOrdersState>().all().size(), 1u);
    // Counts requests of every method, so there was no second POST and no lookup either.
    EXPECT_EQ(backend.requestCount(), 1);
}

// A change or a removal sent again does what the first would have done.
TEST_F(LostCreationTest, AChangeOrRemovalWhoseAnswerWasLostIsDone) {
    backend.state<test::WorkOrdersState>().put(wire(QStringLiteral("w1")));
    // Faults are set on the route's pattern, with :id in it, not on the path of one order.
    backend.addFault("PATCH", "/api/workorders/:id", test::Fault::answerLost());
    test::awaitAdvancing(clock, repository.updateStatus(id("w1"), QStringLiteral("done")));
    EXPECT_EQ(backend.state<test::WorkOrdersState>().find("w1")->value("status", ""), "completed");

    backend.addFault("DELETE", "/api/workorders/:id", test::Fault::answerLost());
    // The first DELETE has already removed the order, so a repeat finds nothing. That must count
    // as done here, though a plain removal of a missing order throws.
    EXPECT_NO_THROW(test::awaitAdvancing(clock, repository.remove(id("w1"))));
    EXPECT_THAT(backend.state<test::WorkOrdersState>().all(), IsEmpty());
}

TEST_F(RemoteWorkOrderRepositoryTest, AnIdTheBackendHoldsAlreadyIsThatOrder) {
    const UniqueId stored = newWorkOrderId();
    // The backend holds this id before the creation is sent, as it would after an earlier attempt.
    // The caller must get that order back, not an error or a second one.
    backend.state<test::WorkOrdersState>().put(wire(stored.value()));
    const WorkOrder again = awaitResult(repository.create(WorkOrder{
        .id = stored, .companyId = id("c1"), .propertyId = id("p1"), .title = QStringLiteral("Byt filter")}));
    EXPECT_EQ(again.id, stored);
    EXPECT_EQ(backend.state<test::WorkOrdersState>().all().size(), 1u);
}

} // namespace
} // namespace vemlok
