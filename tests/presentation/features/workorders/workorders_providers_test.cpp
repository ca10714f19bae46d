/*
 * Tests who sees a work order, who may be given one, and how the provider behind the list loads
 * it. The provider tests run a real container against a fake backend and a local database: stored
 * rows answer first, a refresh then fetches the backend's list, and a compliance pass may follow
 * and cause another round. The work goes on after the first answer, so tests spin the event loop
 * through the fixture's waiting helpers and then judge by the requests received and the passes
 * run. A container must be built with containerFor before signing in or waiting, since those
 * helpers work through it.
 */
#include "backend_session.h"
#include "../../../data/repositories/local_database_test.h"
#include "../../../data/repositories/stored_session.h"
#include "await.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "data/datasources/local/app_database_provider.h"
#include "data/repositories/local_work_order_repository.h"
#include "domain/entities/work_order.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "no_branding_store.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/workorders/workorder_visibility.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/services/compliance_task_service.h"
#include "shared/config/server_config.h"
#include "shared/rbac/workorder_rights.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/network/network_exceptions.h"
#include "shared/services/property/property_models.h"
#include "test_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::awaitResult;
using Json = nlohmann::ordered_json;

// Leaving out the assignee makes an unassigned order. With one, only the id is set and not the
// name.
WorkOrder order(const char* id, const char* companyId = "c1", const char* propertyId = "p1",
                std::optional<QString> assignee = std::nullopt) {
    return WorkOrder{.id = UniqueId(QString::fromUtf8(id)),
                     .companyId = UniqueId(QString::fromUtf8(companyId)),
                     .propertyId = UniqueId(QString::fromUtf8(propertyId)),
                     .title = QStringLiteral("Byt filter"),
                     .status = QStringLiteral("open"),
                     .assigneeId = assignee ? std::optional(UniqueId(*assignee)) : std::nullopt};
}

// The backend's counterpart of order(id): company, property, title and status have the same
// values. A stored order("a") and a served wire("a") therefore count as the same list, which the
// tests on unchanged refreshes rely on.
Json wire(const char* id, const char* title = "Byt filter") {
    return Json{{"id", id}, {"companyId", "c1"}, {"propertyId", "p1"}, {"title", title}, {"status", "open"}};
}

QStringList ids(const QList<WorkOrder>& orders) {
    QStringList list;
    for (const WorkOrder& o : orders)
        list.append(o.id.value());
    return list;
}

// The company scope is c1 in each case, so the order of c9 never shows. The assignee U1 differs
// from u1 in case alone and is treated as another user.
TEST(WorkorderVisibilityRules, WhoSeesWhichOrder) {
    const QList<WorkOrder> orders{order("free"),
                                  order("mine", "c1", "p1", QStringLiteral("u1")),
                                  order("theirs", "c1", "p1", QStringLiteral("u2")),
                                  order("upper", "c1", "p1", QStringLiteral("U1")),
                                  order("other company", "c9"),
                                  order("other property", "c1", "p2")};
    struct Case {
        const char* name;
        Role role;
        QStringList permitted;
        // Empty means nobody is signed in; then no order with an assignee can count as the
        // viewer's own.
        std::optional<QString> userId;
        QStringList visible;
    };
    // A permitted list limits the view when it holds real ids. One property_stub lifts the limit
    // for the whole list: {p2, property_stub} shows the orders on p1 too, while {p2} alone leaves
    // one. Ids compare exactly, so " p1" matches nothing and hides everything.
    const Case cases[] = {
        {"admin sees all of its companies",
         Role::admin,
         {},
         std::nullopt,
         {"free", "mine", "theirs", "upper", "other property"}},
        {"manager sees free and own",
         Role::forvaltare,
         {},
         QStringLiteral("u1"),
         {"free", "mine", "other property"}},
        {"caretaker sees only own", Role::fastighetsskotare, {}, QStringLiteral("u1"), {"mine"}},
        {"simple caretaker sees only own", Role::fastighetsskotareSimpel, {}, QStringLiteral("u1"), {"mine"}},
        {"no session sees no assigned order", Role::forvaltare, {}, std::nullopt, {"free", "other property"}},
        {"empty permitted ids are no limit",
         Role::admin,
         {"", ""},
         std::nullopt,
         {"free", "mine", "theirs", "upper", "other property"}},
        {"placeholder property is no limit",
         Role::admin,
         {"p2", "property_stub"},
         std::nullopt,
         {"free", "mine", "theirs", "upper", "other property"}},
        {"permitted ids limit", Role::admin, {"p2"}, std::nullopt, {"other property"}},
        {"permitted ids are not trimmed", Role::admin, {" p1"}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const RbacContext context{
            .role = c.role, .companyId = QStringLiteral("c1"), .permittedPropertyIds = c.permitted};
        EXPECT_EQ(
            ids(scopeWorkorders(orders, workorderVisibility(context, c.userId, {QStringLiteral("c1")}))),
            c.visible)
            << c.name;
    }
}

// The email is built from the id and the display name stays empty. Both lists default to empty: no
// further companies and no limit on properties.
AuthUserRecord user(const char* id, Role role, const char* companyId, QStringList permittedCompanies = {},
                    QStringList permittedProperties = {}) {
    return AuthUserRecord(QString::fromUtf8(id), QString::fromUtf8(id) + QStringLiteral("@example.se"),
                          QString(), roleName(role), QString::fromUtf8(companyId), permittedCompanies,
                          permittedProperties);
}

QStringList userIds(const QList<AuthUserRecord>& users) {
    QStringList list;
    for (const AuthUserRecord& u : users)
        list.append(u.id());
    return list;
}

// An assignee must be able to complete the order: the permission table lets only some roles change
// an order, and being its assignee adds no right.
TEST(WorkorderAssigneeRules, OnlyRolesThatMayCompleteAnOrderAreOffered) {
    const struct {
        Role role;
        bool offered;
    } cases[] = {
        {Role::admin, true},
        {Role::forvaltare, true},
        {Role::fastighetsskotare, true},
        {Role::fastighetsskotareSimpel, true},
        {Role::entreprenor, true},
        {Role::drifttekniker, false},
        {Role::projektledare, false},
        {Role::esg, false},
        {Role::ekonomi, false},
        {Role::kundservice, false},
        {Role::privatkund, false},
        {Role::revisor, false},
        {Role::myndighet, false},
        {Role::dsoIt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role).toStdString());
        const AuthUserRecord candidate = user("x", c.role, "c1");
        // A single candidate goes in, so the size is 1 if the role is offered and 0 if not.
        EXPECT_EQ(workorderAssignees({candidate}, QStringLiteral("c1"), QStringLiteral("p1")).size(),
                  c.offered ? 1 : 0);
        // What the assignee is offered for, he may complete and sees.
        if (c.offered) {
            // Assigned to x, the id of the candidate, because roles that see only their own orders
            // would otherwise not find it.
            const WorkOrder given = order("w", "c1", "p1", QStringLiteral("x"));
            // Filled by position: role, company, permitted companies, permitted properties. The
            // empty last list sets no property limit.
            const RbacContext access{c.role, QStringLiteral("c1"), {QStringLiteral("c1")}, {}};
            EXPECT_TRUE(workorderRights(access, given).mayChange);
            EXPECT_EQ(ids(scopeWorkorders(
                          {given}, workorderVisibility(access, QStringLiteral("x"), {QStringLiteral("c1")}))),
                      QStringList{"w"});
        }
    }
}

// An order on another company's property goes to someone who would see it there.
TEST(WorkorderAssigneeRules, OnlyThoseWhoWouldSeeTheOrderOnItsCompanyAndProperty) {
    // Each user shows a different way in or out: mikael belongs to strandvik, astrid reaches it
    // through her permitted companies, erik has no permitted list and counts through his own
    // company, karin is held to one property, and stub has just the placeholder property.
    const QList<AuthUserRecord> users{
        user("karin", Role::fastighetsskotare, "bjorkhaga", {"bjorkhaga"}, {"kvarnen"}),
        user("mikael", Role::fastighetsskotare, "strandvik", {"strandvik"}),
        user("astrid", Role::admin, "bjorkhaga", {"bjorkhaga", "strandvik"}),
        user("erik", Role::forvaltare, "bjorkhaga"),
        user("stub", Role::fastighetsskotare, "strandvik", {}, {"property_stub"}),
    };
    // Being offered takes more than seeing the order, so this rule is stricter about the
    // placeholder property than the visibility rule, where it means no limit.
    EXPECT_EQ(userIds(workorderAssignees(users, QStringLiteral("strandvik"), QStringLiteral("majorna"))),
              (QStringList{"mikael", "astrid"}))
        << "a caretaker limited to the placeholder property sees the order but may not change it";
    EXPECT_EQ(userIds(workorderAssignees(users, QStringLiteral("bjorkhaga"), QStringLiteral("kvarnen"))),
              (QStringList{"karin", "astrid", "erik"}));
    EXPECT_EQ(userIds(workorderAssignees(users, QStringLiteral("bjorkhaga"), QStringLiteral("luthagen"))),
              (QStringList{"astrid", "erik"}))
        << "a caretaker limited to other properties would never see it";
    EXPECT_EQ(userIds(workorderAssignees(users, QStringLiteral("bjorkhaga"))),
              (QStringList{"karin", "astrid", "erik"}))
        << "without a property, any of the user's own will do";
}

// The signature does not depend on the sequence of the orders, so a list that comes back in
// another order is not a changed list.
TEST(WorkorderVisibilityRules, SignatureOfTheShownFieldsOnly) {
    const WorkOrder a = order("a");
    const WorkOrder b = order("b");
    const QString base = workorderSignature({a, b});
    EXPECT_EQ(workorderSignature({b, a}), base);
    EXPECT_EQ(workorderSignature({}), QString());

    // From here on one field of a is changed at a time, on a copy, so that each check shows the
    // effect of that field against the same base.
    EXPECT_NE(workorderSignature({a.copyWith(with(&WorkOrder::title, QStringLiteral("Ny"))), b}), base);
    EXPECT_NE(workorderSignature({a.copyWith(with(&WorkOrder::status, QStringLiteral("done"))), b}), base);
    EXPECT_NE(workorderSignature({a.copyWith(with(&WorkOrder::dueDate, Timestamp::local(2025, 1, 1))), b}),
              base);
    EXPECT_NE(
        workorderSignature({a.copyWith(with(&WorkOrder::assigneeId, UniqueId(QStringLiteral("u")))), b}),
        base);
    EXPECT_NE(workorderSignature({a.copyWith(with(&WorkOrder::assigneeName, QStringLiteral("Anna"))), b}),
              base);
    // Description and creation date are left out of the signature, so two lists that differ there
    // alone have the same one.
    EXPECT_EQ(workorderSignature({a.copyWith(with(&WorkOrder::description, QStringLiteral("x"))), b}), base);
    EXPECT_EQ(workorderSignature({a.copyWith(with(&WorkOrder::createdAt, Timestamp::local(2025, 1, 1))), b}),
              base);
}

// A compliance pass that answers what the test scripts and counts its runs.
class ScriptedCompliancePass final : public ComplianceTaskService {
public:
    // The run is counted before the comparison, so with changesFirst at 1 the first run reports a
    // change and later ones do not; at 0 no run does.
    Task<bool> ensureUpcomingTasks(QList<PropertyWebsiteRecord>&) override {
        ++runs;
        const bool changed = runs <= changesFirst;
        co_return changed;
    }
    int runs = 0;
    // How many of the first runs report a change. Tests set it before they build the container,
    // ahead of the first pass.
    int changesFirst = 0;
};

// Holds what a provider test needs for its whole length: the stored session, the fake backend, the
// scripted pass and the container joining them. Tests usually store rows and fill the backend
// first, then build the container, because reading the provider starts the work.
class WorkordersProviderTest : public test::LocalDatabaseTest {
protected:
    // The token comes from the fake backend and is stored before a container exists, because
    // containerFor hands these same preferences over. signIn later changes provider state alone
    // and leaves this stored session untouched.
    void SetUp() override { session.store(QStringLiteral("c1"), {}, test::issueBackendToken(backend, {.userId = "u1", .roleName = "admin", .companyId = "c1"})); }

    // The base URL is a parameter so that a test can point the container away from the fake
    // backend. The returned reference stays valid until the next call or the end of the fixture,
    // which owns the container.
    ProviderContainer& containerFor(const QString& baseUrl) {
        m_container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            commitApiBaseUrlProvider.overrideWithValue(baseUrl),
            appDatabaseProvider.overrideWithValue(sharedDatabase()),
            preferenceStoreProvider.overrideWithValue(session.preferences()),
            brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
            complianceTaskServiceProvider.overrideWithValue(
                std::static_pointer_cast<ComplianceTaskService>(pass)),
        });
        // Has to follow the assignment above, as signIn works through m_container. A test that
        // needs another role or company signs in again after this call.
        signIn(QStringLiteral("admin"), QStringLiteral("c1"));
        return *m_container;
    }
    // Sets the session and the access rights derived from it together, so role and company agree
    // in both. An empty company gives an empty company list instead of a list holding an empty id,
    // and that is what makes the scope empty.
    void signIn(const QString& role, const QString& companyId) {
        const auto signedIn = std::make_shared<const AuthSession>(
            QStringLiteral("token"), QStringLiteral("u1"), QStringLiteral("karin@example.se"),
            QStringLiteral("Karin"), role, companyId,
            companyId.isEmpty() ? QStringList() : QStringList{companyId}, QStringList());
        m_container->read(authSessionProvider.notifier())->setState(signedIn);
        m_container->read(rbacProvider.notifier())->setState(rbacFromSession(*signedIn));
    }
    // Replaces the stored list and waits for the write to end, so rows are in place before a
    // provider reads them.
    void storeLocally(const QList<WorkOrder>& orders) {
        awaitResult(LocalWorkOrderRepository(sharedDatabase()).replaceAll(orders));
    }
    // Each comparison adds 0 or 1. The count covers the whole life of the backend and is not reset
    // between steps, so the expected numbers in a test add up.
    qsizetype workOrderRequests() const {
        qsizetype count = 0;
        for (const auto& request : backend.requests())
            count += request.path == QLatin1String("/api/workorders");
        return count;
    }
    // Spins the event loop until the provider shows the ids, or gives up after a few seconds.
    QStringList waitForIds(const QStringList& expected) {
        // Keeps a listener on the provider while the loop runs; it ends when the function returns.
        const auto subscription = m_container->listen(workordersProvider, [](const auto&) {});
        QStringList shown;
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            // The refresh moves forward through events on this thread, so sleeping here would
            // stall the very work being waited for.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const auto value = m_container->read(workordersProvider);
            // A value that is still loading, or an error, counts as an empty list, so ids carried
            // over during a reload do not end the wait too early.
            shown = value.hasValue() && !value.isLoading() ? ids(value.value()) : QStringList();
            // Sorted before the comparison, so callers must pass the expected ids in sorted order
            // or the wait runs to its deadline.
            shown.sort();
            if (shown == expected)
                break;
        }
        return shown;
    }
    // Spins the event loop until the condition holds, or gives up after a few seconds.
    bool waitUntil(const std::function<bool()>& condition) {
        const auto subscription = m_container->listen(workordersProvider, [](const auto&) {});
        const QDeadlineTimer deadline(5000);
        // The condition is tested first, so one that already holds returns without handling any
        // events.
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Tested once more, so that a result reached in the last round before the deadline still
        // counts.
        return condition();
    }
    // Always uses up the full time. It is meant for checks that nothing more happens, which no
    // condition can signal, and for letting a refresh end before the next step.
    void settle(std::chrono::milliseconds time) {
        const auto subscription = m_container->listen(workordersProvider, [](const auto&) {});
        const QDeadlineTimer deadline(time);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    test::StoredSession session;
    test::FakeBackend backend;
    std::shared_ptr<ScriptedCompliancePass> pass = std::make_shared<ScriptedCompliancePass>();
    // Declared last and therefore destroyed first, while the pass, the backend and the session it
    // was built with still exist.
    std::unique_ptr<ProviderContainer> m_container;
};

TEST_F(WorkordersProviderTest, AnEmptyCompanyScopeTouchesNothing) {
    // A stored row of c1 is there on purpose: the empty result then comes from the scope and not
    // from an empty database.
    storeLocally({order("a")});
    ProviderContainer& container = containerFor(backend.baseUrl());
    // Replaces the admin session set by containerFor before the provider is read for the first
    // time.
    signIn(QStringLiteral("forvaltare"), QString());
    EXPECT_TRUE(awaitResult(container.read(workordersProvider.future())).isEmpty());
    settle(std::chrono::milliseconds(100));
    // Counts requests to any path, so a fetch of properties or users would fail it too.
    EXPECT_EQ(backend.requestCount(), 0);
    EXPECT_EQ(pass->runs, 0);
}

TEST_F(WorkordersProviderTest, StoredRowsAnswerAtOnceAndTheRefreshBringsTheBackendsList) {
    // The row of c9 must not show in the first answer, although it lies in the same database.
    // Order b exists on the backend alone, so seeing it proves that the refresh has arrived.
    storeLocally({order("a"), order("elsewhere", "c9")});
    backend.state<test::WorkOrdersState>().put(wire("a"));
    backend.state<test::WorkOrdersState>().put(wire("b"));
    ProviderContainer& container = containerFor(backend.baseUrl());

    EXPECT_EQ(ids(awaitResult(container.read(workordersProvider.future()))), QStringList{"a"});
    EXPECT_EQ(waitForIds({"a", "b"}), (QStringList{"a", "b"}));
    // The refresh after the change finds the same list and stops there; the compliance pass of the
    // first one is not due again yet.
    EXPECT_TRUE(waitUntil([&] { return workOrderRequests() == 2; }));
    // Gives a third request time to show up; without this wait the count of 2 could pass too
    // early.
    settle(std::chrono::milliseconds(300));
    EXPECT_EQ(workOrderRequests(), 2);
    EXPECT_EQ(pass->runs, 1);
}

TEST_F(WorkordersProviderTest, AWarmUpThatChangedDataRecomputesAnUnchangedList) {
    storeLocally({order("a")});
    backend.state<test::WorkOrdersState>().put(wire("a"));
    // The backend serves the same list as the one stored, so nothing in the list itself calls for
    // another round. The second request comes from the pass reporting a change, and since its
    // second run would not be due yet, the chain ends there.
    pass->changesFirst = 1;
    ProviderContainer& container = containerFor(backend.baseUrl());

    EXPECT_EQ(ids(awaitResult(container.read(workordersProvider.future()))), QStringList{"a"});
    EXPECT_TRUE(waitUntil([&] { return workOrderRequests() == 2; }));
    settle(std::chrono::milliseconds(300));
    EXPECT_EQ(pass->runs, 1);
    EXPECT_EQ(workOrderRequests(), 2);
}

TEST_F(WorkordersProviderTest, TheWarmUpKeepsThePassIntervalAndTakesTheRecordsAlreadyLoaded) {
    // Lets the test pass the interval by advancing time rather than waiting for it.
    test::TestClock clock;
    storeLocally({order("a")});
    backend.state<test::WorkOrdersState>().put(wire("a"));
    // Gives the pass a property record to work on, so that there is a load of properties to count.
    backend.state<test::PropertiesState>().put(
        PropertyWebsiteRecord{.companyId = "c1", .fingerprint = "p1", .name = "Huset"}.toJson());
    ProviderContainer& container = containerFor(backend.baseUrl());
    // Counts afresh from the backend's log at each call, so the same lambda serves before and
    // after the later refreshes.
    const auto propertyRequests = [&] {
        return std::ranges::count_if(backend.requests(), [](const test::ReceivedRequest& request) {
            return request.path == QLatin1String("/api/properties");
        });
    };
    EXPECT_EQ(ids(awaitResult(container.read(workordersProvider.future()))), QStringList{"a"});
    // An assertion that stops the test, because the counts below all start from one request and
    // one pass.
    ASSERT_TRUE(waitUntil([&] { return workOrderRequests() == 1 && pass->runs == 1; }));
    // Taken as a baseline and not compared with a fixed number: what matters is that later passes
    // do not add to it.
    const qsizetype loaded = propertyRequests();

    // The work-order screen's refresh every 5 seconds: the list each time, the pass not.
    for (int refresh = 1; refresh <= 3; ++refresh) {
        settle(std::chrono::milliseconds(200)); // the refresh before has ended
        clock.advance(5s);
        container.invalidate(workordersProvider);
        // The first load made one request and each round adds one, so the loop expects 2, 3 and 4.
        // In all 15 seconds go by, still within the pass interval.
        ASSERT_TRUE(waitUntil([&] { return workOrderRequests() == 1 + refresh; }));
    }
    settle(std::chrono::milliseconds(200));
    EXPECT_EQ(pass->runs, 1);

    // Together with the 15 seconds above this makes 135 since the first pass, which is past the
    // interval, so the next refresh runs it again.
    clock.advance(120s);
    container.invalidate(workordersProvider);
    EXPECT_TRUE(waitUntil([&] { return pass->runs == 2; }));
    EXPECT_EQ(propertyRequests(), loaded) << "the pass takes the records as last loaded";
    // The list after the pass is stored before the database of the fixture goes.
    EXPECT_TRUE(waitUntil([&] { return workOrderRequests() == 5; }));
    settle(std::chrono::milliseconds(300));
}

TEST_F(WorkordersProviderTest, OneRefreshAtATime) {
    storeLocally({order("a")});
    backend.state<test::WorkOrdersState>().put(wire("a"));
    // Holds the first refresh open long enough for the loop below to invalidate the provider while
    // that request is still on its way.
    backend.addFault("GET", "/api/workorders", test::Fault::delayed(std::chrono::milliseconds(400)));
    ProviderContainer& container = containerFor(backend.baseUrl());

    EXPECT_EQ(ids(awaitResult(container.read(workordersProvider.future()))), QStringList{"a"});
    for (int i = 0; i < 3; ++i) {
        container.invalidate(workordersProvider);
        // Each round still gets the stored row at once, without waiting for the delayed reply.
        EXPECT_EQ(ids(awaitResult(container.read(workordersProvider.future()))), QStringList{"a"});
    }
    EXPECT_TRUE(waitUntil([&] { return workOrderRequests() == 1; }));
    // Longer than the 400 ms delay, so the reply has come in and any refresh queued behind it
    // would have been sent by the time of the count.
    settle(std::chrono::milliseconds(600));
    EXPECT_EQ(workOrderRequests(), 1);
    EXPECT_EQ(pass->runs, 1);
}

TEST_F(WorkordersProviderTest, AFailingRefreshLeavesTheStoredRows) {
    storeLocally({order("a")});
    backend.addFault("GET", "/api/workorders", test::Fault::withStatus(500), 100);
    ProviderContainer& container = containerFor(backend.baseUrl());
    EXPECT_EQ(ids(awaitResult(container.read(workordersProvider.future()))), QStringList{"a"});
    // Leaves time for the refresh to fail; the first answer came from the stored rows and says
    // nothing about it.
    settle(std::chrono::milliseconds(300));
    const auto value = container.read(workordersProvider);
    // The failure must not reach those who watch the provider. Stopping here also keeps the next
    // line from reading a value that is absent.
    ASSERT_TRUE(value.hasValue() && !value.hasError());
    EXPECT_EQ(ids(value.value()), QStringList{"a"});
}

// With an empty database there is nothing to answer with, so the future ends only when the
// backend's list is in.
TEST_F(WorkordersProviderTest, WithoutStoredRowsItWaitsForTheBackend) {
    backend.state<test::WorkOrdersState>().put(wire("b"));
    ProviderContainer& container = containerFor(backend.baseUrl());
    EXPECT_EQ(ids(awaitResult(container.read(workordersProvider.future()))), QStringList{"b"});
    // Checked without a wait: on this path the pass has already run when the future completes.
    EXPECT_EQ(pass->runs, 1);
    settle(std::chrono::milliseconds(200));
    // The list was just fetched, so no refresh follows it as it does after an answer from stored
    // rows.
    EXPECT_EQ(workOrderRequests(), 1);
}

TEST_F(WorkordersProviderTest, WithoutStoredRowsOrBackendTheListFails) {
    ProviderContainer& container = containerFor(QStringLiteral("http://127.0.0.1:1"));
    // Wrapped in a lambda because the matcher has to make the call itself to catch the exception.
    // The text is compared in full, so a change of wording fails here, and the long limit leaves
    // room for the connection attempt to give up.
    EXPECT_THAT([&] { awaitResult(container.read(workordersProvider.future()), std::chrono::seconds(20)); },
                ::testing::ThrowsMessage<NetworkUnavailableException>(
                    ::testing::StrEq("Anslut till internet för att hämta arbetsorder.")));
}

// The role is fixed to one that may be given orders, so company membership alone decides who is
// kept.
Json userJson(const char* id, const char* companyId, Json permitted) {
    return Json{{"id", id},
                {"email", std::string(id) + "@example.se"},
                {"roleName", "forvaltare"},
                {"companyId", companyId},
                {"permittedCompanyIds", std::move(permitted)}};
}

TEST_F(WorkordersProviderTest, AssignableUsers) {
    // Replies with the same four rows whatever company is asked for, so the dropping of stranger
    // must happen on the client. The id own comes twice with different permitted companies to show
    // how duplicates are handled.
    backend.route("GET", "/api/users", [](const test::ReceivedRequest&) {
        return test::Reply::json(Json::array(
            {userJson("own", "c1", Json::array()), userJson("stranger", "c2", Json::array({"c2"})),
             userJson("guest", "c2", Json::array({"c1"})), userJson("own", "c1", Json::array({"c1"}))}));
    });
    ProviderContainer& container = containerFor(backend.baseUrl());
    // Keeps the lookup provider listened to across the changes of session below.
    const auto keep = container.listen(assignableUserLookupProvider, [](const auto&) {});

    QStringList listed;
    for (const AuthUserRecord& user : awaitResult(container.read(assignableUsersProvider.future())))
        listed.append(user.id());
    // The list keeps both rows of own and the sequence of the reply; guest stays because c1 is
    // among its permitted companies.
    EXPECT_EQ(listed, (QStringList{"own", "guest", "own"}));
    const auto lookup = awaitResult(container.read(assignableUserLookupProvider.future()));
    // Keyed by id, so the three rows become two entries. The later row wins, which the permitted
    // companies checked next reveal: the first row of own had none.
    EXPECT_EQ(lookup.size(), 2);
    // The fallback has no permitted companies, so a missing entry would fail the comparison
    // instead of passing by chance.
    EXPECT_EQ(lookup.value(QStringLiteral("own"), AuthUserRecord::fromJson(userJson("x", "", Json::array())))
                  .permittedCompanyIds(),
              QStringList{"c1"});
    EXPECT_EQ(backend.requests().last().query, (QList<std::pair<QString, QString>>{{"companyId", "c1"}}));

    // Without a company the request carries no query and nothing is dropped, so all four rows come
    // back, stranger included.
    signIn(QStringLiteral("forvaltare"), QString());
    EXPECT_EQ(awaitResult(container.read(assignableUsersProvider.future())).size(), 4);
    EXPECT_TRUE(backend.requests().last().query.isEmpty());

    // A role that may not assign orders gets an empty list without asking the backend; the
    // unchanged count proves the second half.
    const qsizetype before = backend.requestCount();
    signIn(QStringLiteral("privatkund"), QStringLiteral("c1"));
    EXPECT_TRUE(awaitResult(container.read(assignableUsersProvider.future())).isEmpty());
    EXPECT_EQ(backend.requestCount(), before);
}

TEST_F(WorkordersProviderTest, AssignableUsersComeFromEveryCompanyInView) {
    backend.route("GET", "/api/users", [](const test::ReceivedRequest& request) {
        // The reply depends on the company asked for, so sara can appear only if c2 is queried and
        // erik only if the other reply is read.
        const QString company = request.queryValue(QStringLiteral("companyId")).value_or(QString());
        if (company == u"c2")
            return test::Reply::json(Json::array(
                {userJson("sara", "c2", Json::array()), userJson("admin", "c1", Json::array({"c1", "c2"}))}));
        return test::Reply::json(Json::array(
            {userJson("admin", "c1", Json::array({"c1", "c2"})), userJson("erik", "c1", Json::array())}));
    });
    ProviderContainer& container = containerFor(backend.baseUrl());
    // Built by hand because signIn grants a single company, while this test needs two in view. The
    // name hides the fixture's stored session within this test.
    const auto session = std::make_shared<const AuthSession>(
        QStringLiteral("token"), QStringLiteral("admin"), QStringLiteral("admin@example.se"),
        QStringLiteral("A"), QStringLiteral("admin"), QStringLiteral("c1"), QStringList{"c1", "c2"},
        QStringList());
    // Both providers are set, as in signIn, so that the rights match the new session before the
    // users are read.
    container.read(authSessionProvider.notifier())->setState(session);
    container.read(rbacProvider.notifier())->setState(rbacFromSession(*session));

    QStringList listed;
    for (const AuthUserRecord& u : awaitResult(container.read(assignableUsersProvider.future())))
        listed.append(u.id());
    // The user admin is in both replies but is listed once, unlike a repeated row within a single
    // reply.
    EXPECT_EQ(listed, (QStringList{"admin", "erik", "sara"}));
}

} // namespace
} // namespace vemlok
