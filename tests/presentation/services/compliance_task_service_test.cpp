/*
 * Runs the compliance task service over property records with a fake work-order backend and checks
 * both sides. Its pass repairs entries, makes or links work orders for them, and updates the list
 * it was given as well as the store. In the other direction, a status change or a deletion of an
 * order is written back into the entries. The property store has no API client, so saved records
 * stay in the temporary folder and do not appear among the backend's requests. The time is fixed
 * to 1 May 2025, 10:00 in Stockholm, from which the due dates are counted.
 */
#include "backend_session.h"
#include "../../data/repositories/stored_session.h"
#include "await.h"
#include "core/async/task.h"
#include "core/error.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "data/repositories/remote_work_order_repository.h"
#include "domain/entities/work_order.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/fault.h"
#include "fake_backend/workorders_routes.h"
#include "presentation/services/compliance_task_service.h"
#include "shared/services/compliance/mbid_criteria_index.h"
#include "shared/services/property/property_inventory_store.h"
#include "stockholm_zone.h"
#include "test_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using Records = QList<PropertyWebsiteRecord>;

// The payload must be valid JSON. The name is "Hus " and the fingerprint, which comes back in
// order descriptions as "Hus fp1".
PropertyWebsiteRecord record(const char* companyId, const char* fingerprint, const char* payload) {
    PropertyWebsiteRecord r;
    r.companyId = QString::fromUtf8(companyId);
    r.fingerprint = QString::fromUtf8(fingerprint);
    r.name = QStringLiteral("Hus ") + r.fingerprint;
    r.sourceUrl = QStringLiteral("https://x.se");
    r.rawPayload = makeRawPayload(parseJson(QString::fromUtf8(payload)));
    return r;
}

// A record without a payload and one without entries both give an empty array, so a caller needs
// no check of its own.
Json entriesOf(const PropertyWebsiteRecord& r) {
    return r.rawPayload ? r.rawPayload->value("complianceEntries", Json::array()) : Json::array();
}

// Builds an order on property fp1. The tag in the description ties it to an entry, the company
// limits which entries it can serve, and the status decides whether it still counts as open.
Json order(const char* id, const char* companyId, const char* description, const char* status = "open") {
    return Json{{"id", id},
                {"companyId", companyId},
                {"propertyId", "fp1"},
                {"title", "Kontroll"},
                {"description", description},
                {"status", status}};
}

class ComplianceTaskServiceTest : public ::testing::Test {
protected:
    // The session spans c1 and c2, so a listing of orders asks for both.
    ComplianceTaskServiceTest() {
        clock.setNow(Timestamp::local(2025, 5, 1, 10).toTimePoint());
        session.store(QStringLiteral("c1"), {QStringLiteral("c1"), QStringLiteral("c2")});
    }

    // Builds a new service at each call over the same store, repository and criteria, so what one
    // pass leaves for the next lies in the records, the store and the backend, not in the service.
    std::shared_ptr<ComplianceTaskService> serviceFor(Role role) {
        return std::make_shared<ComplianceTaskService>(
            store, repository,
            std::make_shared<const RbacContext>(
                RbacContext{.role = role, .companyId = "c1", .companyIds = {"c1", "c2"}}),
            criteria);
    }
    // Tells whether the pass changed something. The list is updated in place, so a second call
    // with the same list starts from the result of the first.
    bool pass(Records& records, Role role = Role::admin) {
        return awaitResult(serviceFor(role)->ensureUpcomingTasks(records));
    }
    // The tests index this list by the order in which the work orders were added.
    QList<Json> orders() { return backend.state<test::WorkOrdersState>().all(); }
    // Compares only the start of the path: "/api/workorders" also counts requests for a single
    // order, while the form with a trailing slash counts nothing but those.
    int requestsTo(const QString& method, const QString& prefix) {
        int count = 0;
        for (const auto& request : backend.requests())
            count += request.method == method && request.path.startsWith(prefix);
        return count;
    }
    // Reads through the store and not from the list given to the pass, so it shows what was saved.
    // A null value means that the company has no such record in the store.
    Json stored(const char* companyId, const char* fingerprint) {
        for (const PropertyWebsiteRecord& r : awaitResult(store->load(QString::fromUtf8(companyId))))
            if (r.fingerprint == QString::fromUtf8(fingerprint))
                return entriesOf(r);
        return Json();
    }

    test::StockholmZone zone;
    test::TestClock clock;
    test::StoredSession session;
    test::FakeBackend backend;
    QTemporaryDir folder;
    std::shared_ptr<PropertyInventoryStore> store =
        std::make_shared<PropertyInventoryStore>(std::make_shared<PreferenceStore>(folder.path()), nullptr,
                                                 [] { return makeReadyTask(QStringList()); });
    std::shared_ptr<WorkOrderRepository> repository = std::make_shared<RemoteWorkOrderRepository>(
        ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)}), session.authProvider(backend.baseUrl()));
    // All texts are filled in because one test compares the notes that are put together from them,
    // line by line.
    std::shared_ptr<const MbidCriteriaIndex> criteria = std::make_shared<MbidCriteriaIndex>(
        QList<MbidCriterionFacts>{{.id = "MBiD:2.0:01:O:1",
                                   .symbol = "Pratbubbla",
                                   .indicator = "Kommunikation",
                                   .area = "Resurser",
                                   .title = "Digital felanmälan",
                                   .level = "Valfri",
                                   .points = 1,
                                   .requirement = "Gör",
                                   .evidence = "Visa",
                                   .interval = MbidCriterionFacts::Interval{
                                       .companyScope = true, .repeatable = false, .cycleDays = 3650}}});
};

// The first tag with something inside decides, trimmed at both ends. An empty tag is passed over,
// so "[_compliance:] sedan [_compliance:c]" gives "c", but a tag of blanks is taken and trims to
// nothing, and the later tag is not used. The id runs to the first closing bracket, so it may hold
// a line break or an opening bracket. A prefix in other letter case or a tag without an end gives
// no id.
TEST(ComplianceTagTest, EntryIdOfAnOrderDescription) {
    const struct {
        std::optional<QString> description;
        std::optional<QString> id;
    } cases[] = {
        {"Kontroll ska vara klar senast 2025-06-01 [_compliance:fp1_ce_0edf3123]", "fp1_ce_0edf3123"},
        {"[_compliance:  a b  ] och [_compliance:c]", "a b"},
        {"[_compliance:] sedan [_compliance:c]", "c"},
        {"[_compliance:   ] sedan [_compliance:c]", std::nullopt},
        {"[_compliance:[_compliance:x]", "[_compliance:x"},
        {"[_compliance:rad\nrad]", "rad\nrad"},
        {"[_compliance:utan slut", std::nullopt},
        {"[_Compliance:x]", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.value_or("(none)").toStdString());
        EXPECT_EQ(complianceEntryIdOf(c.description), c.id);
    }
}

// A window of 30 days from 1 May ends with 31 May: "inW" is due at 23:00 that day and gets an
// order, while "afterW" on 1 June is 31 days away and gets none. "today" states no window and is
// given 90 days. "none" has no due date and gets none, and "forever" carries the permanent date,
// so neither leads to an order.
TEST_F(ComplianceTaskServiceTest, EntriesDueWithinTheirWindowGetOneOrderEach) {
    Records records{record("c1", "fp1", R"~({"complianceEntries":[
        {"id":"today","title":"OVK","nextDue":"2025-05-01"},
        {"id":"inW","title":"Hiss","nextDue":"2025-05-31T23:00:00.000","warningDays":30},
        {"id":"afterW","title":"Brand","nextDue":"2025-06-01","warningDays":"30"},
        {"id":"none","title":"Radon","categoryId":"radon","lastPerformed":"2024-01-10"},
        {"id":"forever","title":"Sotning","nextDue":"9999-12-31T00:00:00.000Z"},
        "kept as it is"]})~")};

    EXPECT_TRUE(pass(records));

    const QList<Json> made = orders();
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0]["title"], "Kontroll: OVK");
    EXPECT_EQ(
        made[0]["description"],
        "Automatisk complianceuppgift för Hus fp1: OVK ska vara klar senast 2025-05-01 [_compliance:today]");
    EXPECT_EQ(made[1]["title"], "Kontroll: Hiss");
    const Json entries = entriesOf(records[0]);
    EXPECT_EQ(entries[0]["taskWorkOrderId"], made[0]["id"]);
    EXPECT_EQ(entries[0]["taskWorkOrderStatus"], "open");
    EXPECT_EQ(entries[0]["taskWorkOrderCreatedAt"], "2025-05-01T10:00:00.000");
    EXPECT_EQ(entries[0]["warningDays"], 90);
    EXPECT_FALSE(entries[2].contains("taskWorkOrderId"));
    // The window was given as the text "30" and is stored as a number, even though this entry gets
    // no order.
    EXPECT_EQ(entries[2]["warningDays"], 30);
    EXPECT_FALSE(entries[3].contains("nextDue"));
    EXPECT_FALSE(entries[4].contains("taskWorkOrderId"));
    // An element that is not an object is kept in its place, so the positions of the others do not
    // shift.
    EXPECT_EQ(entries[5], "kept as it is");
    // The list in memory and the saved record must agree after the pass.
    EXPECT_EQ(stored("c1", "fp1"), entries);

    // The next pass finds its orders in the listing and changes nothing.
    EXPECT_FALSE(pass(records));
    EXPECT_EQ(orders().size(), 2);
}

// Summer time begins on 30 March 2025, inside the window. From 2 March, 1 April is 30 calendar
// days away and due, and 2 April is 31. Midnight to midnight, the latter span is an hour short of
// 31 full days, so counting whole 24-hour periods would give 30 and make an order too many.
TEST_F(ComplianceTaskServiceTest, DaysToDueAreCalendarDaysAcrossSummerTime) {
    clock.setNow(Timestamp::local(2025, 3, 2, 10).toTimePoint());
    Records records{record("c1", "fp1", R"~({"complianceEntries":[
        {"id":"a","title":"OVK","nextDue":"2025-04-02","warningDays":30},
        {"id":"b","title":"Hiss","nextDue":"2025-04-01","warningDays":30}]})~")};
    pass(records);
    ASSERT_EQ(orders().size(), 1);
    EXPECT_EQ(orders()[0]["title"], "Kontroll: Hiss");
}

TEST_F(ComplianceTaskServiceTest, RepairsIdsAndDates) {
    Records records{record("c1", "fp1", R"~({"complianceEntries":[
        {"title":"OVK","lastPerformed":"2024-01-10"},
        {"id":"x"},
        {"title":"Brandskydd"}]})~")};
    pass(records);
    const Json entries = entriesOf(records[0]);
    // The due date is the last one plus 365 days. As 2024 is a leap year, that falls on 9 January
    // 2025 and not on the 10th.
    EXPECT_EQ(entries[0]["nextDue"], "2025-01-09T00:00:00.000");
    // The id is built from the fingerprint and a part that must come out the same on each run, or
    // this fixed value could not match. A repaired entry can therefore be found again by the tag
    // in its order.
    EXPECT_EQ(entries[2]["id"], "fp1_ce_0edf3123");
}

// A cycle of 200000000 days is more than 547000 years, so no due date can be written for "far".
// From 10 January 2024, 2913164 days lead exactly to 31 December 9999, which still fits and is the
// permanent date, so "edge" gets no order either.
TEST_F(ComplianceTaskServiceTest, ACycleBeyondTheYearsADateHoldsGivesNoNextDueAndNoOrder) {
    Records records{record("c1", "fp1", R"~({"complianceEntries":[
        {"id":"far","title":"OVK","lastPerformed":"2024-01-10","cycleDays":200000000},
        {"id":"edge","title":"Hiss","lastPerformed":"2024-01-10T00:00:00Z","cycleDays":2913164}]})~")};
    pass(records);
    const Json entries = entriesOf(records[0]);
    EXPECT_FALSE(entries[0].contains("nextDue"));
    EXPECT_EQ(entries[1]["nextDue"], "9999-12-31T00:00:00.000Z");
    EXPECT_TRUE(orders().isEmpty());
}

// Two open orders carry the tag of "e1", and the later one, w2, is linked. The status "Klar" rules
// out w3, and w4 belongs to another company, so "e2" and "e3" get new orders: four seeded and two
// made are six.
TEST_F(ComplianceTaskServiceTest, TaggedOpenOrdersAreLinkedWithinTheirCompany) {
    auto& state = backend.state<test::WorkOrdersState>();
    state.put(order("w1", "c1", "x [_compliance:e1]"));
    state.put(order("w2", "c1", "y [_compliance:e1]"));
    state.put(order("w3", "c1", "z [_compliance:e2]", "Klar"));
    state.put(order("w4", "c2", "z [_compliance:e3]"));
    Records records{record("c1", "fp1", R"~({"complianceEntries":[
        {"id":"e1","title":"OVK","nextDue":"2025-05-02"},
        {"id":"e2","title":"Hiss","nextDue":"2025-05-02"},
        {"id":"e3","title":"Brand","nextDue":"2025-05-02"}]})~")};

    pass(records);

    const Json entries = entriesOf(records[0]);
    EXPECT_EQ(entries[0]["taskWorkOrderId"], "w2");
    EXPECT_NE(entries[1]["taskWorkOrderId"], "w3");
    EXPECT_NE(entries[2]["taskWorkOrderId"], "w4");
    EXPECT_EQ(orders().size(), 6);
    EXPECT_EQ(requestsTo("GET", "/api/workorders"), 2); // one listing: both companies of the session
}

// Linking takes over the order's id and nothing else. "e1" has no status or link time, so it gets
// "open" and the current time, not the order's "in_progress" and creation date. "e2" points to an
// order that is gone; its id is replaced by w2 while its own status and time stay.
TEST_F(ComplianceTaskServiceTest, ALinkToATaggedOrderKeepsTheEntrysOwnStatusAndLinkTime) {
    Json tagged = order("w1", "c1", "x [_compliance:e1]", "in_progress");
    tagged["createdAt"] = "2025-01-01T00:00:00.000Z";
    backend.state<test::WorkOrdersState>().put(tagged);
    Json other = order("w2", "c1", "y [_compliance:e2]", "in_progress");
    other["createdAt"] = "2025-01-02T00:00:00.000Z";
    backend.state<test::WorkOrdersState>().put(other);
    Records records{record("c1", "fp1", R"~({"complianceEntries":[
        {"id":"e1","title":"OVK","nextDue":"2025-05-02"},
        {"id":"e2","title":"Hiss","nextDue":"2025-05-02","taskWorkOrderId":"gammal",
         "taskWorkOrderStatus":"väntar","taskWorkOrderCreatedAt":"2025-04-01T08:00:00.000"}]})~")};

    pass(records);

    const Json entries = entriesOf(records[0]);
    EXPECT_EQ(entries[0]["taskWorkOrderId"], "w1");
    EXPECT_EQ(entries[0]["taskWorkOrderStatus"], "open");
    EXPECT_EQ(entries[0]["taskWorkOrderCreatedAt"], "2025-05-01T10:00:00.000");
    EXPECT_EQ(entries[1]["taskWorkOrderId"], "w2");
    EXPECT_EQ(entries[1]["taskWorkOrderStatus"], "väntar");
    EXPECT_EQ(entries[1]["taskWorkOrderCreatedAt"], "2025-04-01T08:00:00.000");
    EXPECT_EQ(orders().size(), 2);
}

// The entry is due in 19 days, within its window of 90, and w1 is done, so a second order is made
// and linked. The three completion fields must go with the old link, or the entry would show an
// open order as completed.
TEST_F(ComplianceTaskServiceTest, ADueEntryWhoseOrderIsCompletedGetsANewOne) {
    backend.state<test::WorkOrdersState>().put(order("w1", "c1", "x [_compliance:e1]", "done"));
    Records records{record("c1", "fp1", R"~({"complianceEntries":[
        {"id":"e1","title":"OVK","nextDue":"2025-05-20","warningDays":90,"taskWorkOrderId":"w1",
         "taskWorkOrderStatus":"done","taskWorkOrderCompletedAt":"2025-04-01T08:00:00.000",
         "taskWorkOrderCompletedBy":"Karin","taskWorkOrderCompletionCommitId":"c9"}]})~")};

    EXPECT_TRUE(pass(records));

    ASSERT_EQ(orders().size(), 2);
    const Json entry = entriesOf(records[0])[0];
    EXPECT_EQ(entry["taskWorkOrderId"], orders()[1]["id"]);
    EXPECT_EQ(entry["taskWorkOrderStatus"], "open");
    for (const char* key :
         {"taskWorkOrderCompletedAt", "taskWorkOrderCompletedBy", "taskWorkOrderCompletionCommitId"})
        EXPECT_FALSE(entry.contains(key)) << key;
}

// The rule for the category lies on the company's own record, not on the property. The linked
// order is open and has no assignee, so the pass sends the assignee to the backend and reports a
// change although it makes no order.
TEST_F(ComplianceTaskServiceTest, TheDefaultAssigneeReachesALinkedOrderWithoutOne) {
    backend.state<test::WorkOrdersState>().put(order("w1", "c1", "x [_compliance:e1]"));
    Records records{
        record(
            "c1", "__company_regelcenter__",
            R"~({"companyRegelcenter":true,"defaultAssigneeRules":{"byCategory":{"ovk":{"id":"u2","name":"Bo"}}}})~"),
        record("c1", "fp1", R"~({"complianceEntries":[{"id":"e1","title":"OVK","categoryId":"ovk",
            "nextDue":"2025-05-20","warningDays":90,"taskWorkOrderId":"w1","taskWorkOrderStatus":"open"}]})~")};
    // A copy from before the pass, needed because the pass works on the list itself.
    const Json before = entriesOf(records[1]);

    EXPECT_TRUE(pass(records));

    const auto stored = backend.state<test::WorkOrdersState>().find("w1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("assigneeId", ""), "u2");
    EXPECT_EQ(stored->value("assigneeName", ""), "Bo");
    EXPECT_EQ(entriesOf(records[1]), before); // the entry does not record it
    EXPECT_EQ(requestsTo("POST", "/api/workorders"), 0);

    // An order with an assignee keeps it.
    EXPECT_FALSE(pass(records));
    // The count runs from the start of the test, so one PATCH in total means that the second pass
    // sent none.
    EXPECT_EQ(requestsTo("PATCH", "/api/workorders/"), 1);
}

// The backend holds no orders, so both links lead nowhere. The due date is 123 days off, beyond
// the 90 days that an OVK entry gets by default, so for "e1" it is the lost order and not the date
// that calls for a new one. Status and link time are carried over from the entry.
TEST_F(ComplianceTaskServiceTest, MissingLinkedOrdersAreMadeAgain) {
    Records records{record("c1", "fp1", R"~({"complianceEntries":[
        {"id":"e1","title":"OVK","nextDue":"2025-09-01","taskWorkOrderId":"3f2b6c1e-9a4d-4c2b-8e1f-0a1b2c3d4e5f"},
        {"id":"e2","title":"Hiss","nextDue":"2025-09-01","taskWorkOrderId":"fp1_1700000000000000",
         "taskWorkOrderCreatedAt":"2025-04-01T00:00:00.000Z","taskWorkOrderStatus":"in_progress"}]})~")};

    EXPECT_TRUE(pass(records));

    const QList<Json> made = orders();
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0]["id"], "3f2b6c1e-9a4d-4c2b-8e1f-0a1b2c3d4e5f");
    // The backend names an order whose old id is not a UUID.
    EXPECT_NE(made[1]["id"], "fp1_1700000000000000");
    EXPECT_EQ(made[1]["status"], "in_progress");
    // The backend chose a new id here, so the entry must be pointed to it, or the next pass would
    // again find its order missing.
    EXPECT_EQ(entriesOf(records[0])[1]["taskWorkOrderId"], made[1]["id"]);
    EXPECT_EQ(entriesOf(records[0])[1]["taskWorkOrderCreatedAt"], "2025-04-01T00:00:00.000Z");
}

TEST_F(ComplianceTaskServiceTest, AFailedCreationEndsThePassAfterTheRecordsBefore) {
    Records records{
        record("c1", "a", R"~({"complianceEntries":[{"id":"e1","title":"OVK","nextDue":"2025-05-01"}]})~"),
        record("c1", "b", R"~({"complianceEntries":[{"id":"e2","title":"Hiss","nextDue":"2025-05-01"}]})~"),
        record("c1", "c", R"~({"complianceEntries":[{"id":"e3","title":"Brand","nextDue":"2025-05-01"}]})~")};
    // The first creation passes, the second meets the fault.
    backend.addFault("POST", "/api/workorders", test::Fault::delayed(std::chrono::milliseconds(0)), 1);
    // Each fault is used up by one request, in the order added. The one with no delay lets the
    // first creation through and leaves this one for the second.
    backend.addFault("POST", "/api/workorders", test::Fault::withStatus(500), 1);

    EXPECT_ANY_THROW(pass(records));

    EXPECT_TRUE(entriesOf(records[0])[0].contains("taskWorkOrderId"));
    EXPECT_FALSE(entriesOf(records[1])[0].contains("taskWorkOrderId"));
    // Records are saved one at a time: "a" is stored with its link before "b" fails. The pass
    // stops there, so "c" is not in the store at all, and two POST requests show that the failed
    // one was not repeated.
    EXPECT_TRUE(stored("c1", "a")[0].contains("taskWorkOrderId"));
    EXPECT_TRUE(stored("c1", "c").is_null());
    EXPECT_EQ(requestsTo("POST", "/api/workorders"), 2);
}

TEST_F(ComplianceTaskServiceTest, RecordsTheUserMayNotMakeOrdersForAreLeftAlone) {
    Records records{
        record("c1", "fp1", R"~({"complianceEntries":[{"id":"e1","title":"OVK","nextDue":"2025-05-01"}]})~"),
        record("c9", "fp9", R"~({"complianceEntries":[{"id":"e9","title":"OVK","nextDue":"2025-05-01"}]})~")};
    // This role may not make orders, and the pass ends before it sends anything, even the listing.
    EXPECT_FALSE(pass(records, Role::fastighetsskotare));
    EXPECT_EQ(backend.requestCount(), 0);

    // This role may make orders, but company c9 is not among the user's companies, so only the
    // first record gets one.
    EXPECT_TRUE(pass(records, Role::forvaltare));
    EXPECT_EQ(orders().size(), 1);
    EXPECT_FALSE(entriesOf(records[1])[0].contains("taskWorkOrderId"));
}

// The rule of c2 comes first in the list and would match the category, but the property belongs to
// c1. Its order must therefore get Ann, from the rule that c1 has for this property.
TEST_F(ComplianceTaskServiceTest, DefaultAssigneesComeFromTheRecordsOwnCompany) {
    Records records{
        record(
            "c2", "__company_regelcenter__",
            R"~({"companyRegelcenter":true,"defaultAssigneeRules":{"byCategory":{"ovk":{"id":"u2","name":"Bo"}}}})~"),
        record(
            "c1", "__company_regelcenter__",
            R"~({"companyRegelcenter":true,"defaultAssigneeRules":{"byProperty":{"fp1":{"id":"u1","name":"Ann"}}}})~"),
        record(
            "c1", "fp1",
            R"~({"complianceEntries":[{"id":"e1","title":"OVK","categoryId":"ovk","nextDue":"2025-05-01"}]})~")};
    pass(records);
    ASSERT_EQ(orders().size(), 1);
    EXPECT_EQ(orders()[0]["assigneeId"], "u1");
    EXPECT_EQ(orders()[0]["assigneeName"], "Ann");
}

// The criterion is found by its title, with letter case and extra blanks ignored: "  digital
// FELANMÄLAN " matches "Digital felanmälan". The entry then takes its cycle and notes from the
// criterion, and the note "egen" that it had is replaced.
TEST_F(ComplianceTaskServiceTest, MiljobyggnadEntriesFollowTheirCriterion) {
    Records records{record("c1", "fp1", R"~({"complianceEntries":[
        {"id":"m1","title":"  digital   FELANMÄLAN ","categoryId":"Miljobyggnad","notes":"egen",
         "taskWorkOrderCompletedAt":"2025-01-01T00:00:00.000"}]})~")};
    pass(records);
    const Json entry = entriesOf(records[0])[0];
    EXPECT_EQ(entry["programId"], "miljobyggnad");
    EXPECT_EQ(entry["criterionId"], "MBiD:2.0:01:O:1");
    EXPECT_EQ(entry["uniqueKey"], "miljobyggnad:MBiD:2.0:01:O:1");
    EXPECT_EQ(
        entry["notes"],
        "Miljöbyggnad iDrift 2.0: Digital felanmälan (Resurser • Kommunikation)\n1p • Valfri\n"
        "Symbol: Pratbubbla\n\nAtt göra:\nGör\n\nVerifikat (bevis):\nVisa\n\nKriterie-ID: MBiD:2.0:01:O:1");
    EXPECT_EQ(entry["cycleDays"], 3650);
    EXPECT_EQ(entry["repeatable"], false);
    // The criterion is not repeatable and the entry carries a completion time. It ends on the
    // permanent date, so no order is made for it.
    EXPECT_EQ(entry["nextDue"], "9999-12-31T00:00:00.000Z");
    EXPECT_TRUE(orders().isEmpty());
}

// Covers the way back, from a changed or deleted order into the entries tied to it, on top of the
// same fixture.
class ComplianceWriteBackTest : public ComplianceTaskServiceTest {
protected:
    // Takes a whole payload object and not just the array of entries. Saving under the same
    // company and fingerprint gives each case a fresh start.
    void seed(const char* entries) { awaitResult(store->saveRecord("c1", record("c1", "fp1", entries))); }
    // Puts w1 into the backend and returns the application's view of the same order, so the two
    // agree on id, company and description. A call after a deletion brings the order back.
    WorkOrder workOrder(const char* description = "x [_compliance:e1]") {
        backend.state<test::WorkOrdersState>().put(order("w1", "c1", description));
        return WorkOrder{.id = UniqueId("w1"),
                         .companyId = UniqueId("c1"),
                         .propertyId = UniqueId("fp1"),
                         .title = "Kontroll",
                         .description = QString::fromUtf8(description)};
    }
};

// "Done" in whatever letter case completes the entry and is stored in lower case, while " done"
// with a leading space is stored as it is and completes nothing. Completion sets the completed and
// last performed times to now and counts the next due date from there: 1 May 10:00 and 30 days
// give 31 May 10:00. A complaint and a cycle too long for a date lose the due date, and the text
// "no" counts as not repeatable.
TEST_F(ComplianceWriteBackTest, StatusIntoLinkedEntries) {
    const struct {
        const char* name;
        const char* status;
        const char* entry;
        const char* expected; // the entry's keys after the update, in a compact form
    } cases[] = {
        {"Done completes a repeatable entry", "Done",
         R"~({"id":"e1","title":"OVK","cycleDays":30,"nextDue":"2025-05-01"})~",
         R"~({"id":"e1","title":"OVK","cycleDays":30,"nextDue":"2025-05-31T10:00:00.000","taskWorkOrderStatus":"done","taskWorkOrderCompletedAt":"2025-05-01T10:00:00.000","lastPerformed":"2025-05-01T10:00:00.000"})~"},
        {"a leading space is only stored", " done", R"~({"id":"e1","title":"OVK","nextDue":"2025-05-01"})~",
         R"~({"id":"e1","title":"OVK","nextDue":"2025-05-01","taskWorkOrderStatus":" done"})~"},
        {"a complaint loses its next due", "done",
         R"~({"id":"e1","title":"Buller (klagomål)","nextDue":"2025-05-01"})~",
         R"~({"id":"e1","title":"Buller (klagomål)","taskWorkOrderStatus":"done","taskWorkOrderCompletedAt":"2025-05-01T10:00:00.000","lastPerformed":"2025-05-01T10:00:00.000"})~"},
        {"a cycle beyond the years a date holds leaves no next due", "done",
         R"~({"id":"e1","title":"OVK","cycleDays":200000000,"nextDue":"2025-05-01"})~",
         R"~({"id":"e1","title":"OVK","cycleDays":200000000,"taskWorkOrderStatus":"done","taskWorkOrderCompletedAt":"2025-05-01T10:00:00.000","lastPerformed":"2025-05-01T10:00:00.000"})~"},
        {"a one-off gets the permanent date", "done", R"~({"id":"e1","title":"OVK","repeatable":"no"})~",
         R"~({"id":"e1","title":"OVK","repeatable":"no","taskWorkOrderStatus":"done","taskWorkOrderCompletedAt":"2025-05-01T10:00:00.000","lastPerformed":"2025-05-01T10:00:00.000","nextDue":"9999-12-31T00:00:00.000Z"})~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A second entry goes along in each case. Its order id has blanks around w1, and it must
        // come out without a status.
        seed((std::string(R"~({"complianceEntries":[)~") + c.entry +
              R"~(,{"id":"e2","taskWorkOrderId":" w1 "}]})~")
                 .c_str());
        awaitResult(serviceFor(Role::admin)->updateStatus(workOrder(), QString::fromUtf8(c.status)));
        const Json entries = stored("c1", "fp1");
        EXPECT_EQ(entries[0], parseJson(QString::fromUtf8(c.expected)));
        EXPECT_FALSE(entries[1].contains("taskWorkOrderStatus"));
    }
    seed(R"~({"complianceEntries":[{"id":"e1","title":"OVK","cycleDays":30}]})~");
    // Hands in a time as well. It equals the clock's, so the due date is again 30 days after 1 May
    // 10:00.
    awaitResult(serviceFor(Role::admin)->updateStatus(workOrder(), "done", Timestamp::local(2025, 5, 1, 10)));
    EXPECT_EQ(stored("c1", "fp1")[0]["nextDue"], "2025-05-31T10:00:00.000");
    // The two sides use different words: the order is "completed" in the backend where the entry
    // says "done".
    EXPECT_EQ(backend.state<test::WorkOrdersState>().find("w1")->value("status", ""), "completed");
}

TEST_F(ComplianceWriteBackTest, DeletionUnlinksAndMarksTheDueDate) {
    seed(R"~({"complianceEntries":[
        {"id":"e1","title":"OVK","nextDue":"2025-06-01","warningDays":10,"taskWorkOrderId":"w1",
         "taskWorkOrderStatus":"open","taskWorkOrderAssigneeId":"u1"},
        {"id":"e2","title":"Hiss","taskWorkOrderId":"w1"}]})~");
    // The description carries no tag, so the entries can only be found by the order id they hold.
    awaitResult(serviceFor(Role::admin)->deleteWorkOrder(workOrder("ingen tagg")));
    const Json entries = stored("c1", "fp1");
    // Records which due date the deleted order was for, as local midnight. The time of deletion is
    // written in UTC instead: 10:00 in Stockholm in May is 08:00. An entry without a due date,
    // such as "e2", gets no such mark.
    EXPECT_EQ(entries[0]["taskWorkOrderDeletedForNextDue"], "2025-06-01T00:00:00.000");
    EXPECT_EQ(entries[0]["taskWorkOrderDeletedAt"], "2025-05-01T08:00:00.000Z");
    EXPECT_FALSE(entries[0].contains("taskWorkOrderId"));
    // The assignee outlives the link, and the order made later in this test is given to the same
    // person.
    EXPECT_EQ(entries[0]["taskWorkOrderAssigneeId"], "u1");
    EXPECT_FALSE(entries[1].contains("taskWorkOrderDeletedForNextDue"));
    EXPECT_FALSE(backend.state<test::WorkOrdersState>().find("w1"));

    // Not due soon: the next pass leaves it without an order; once due soon it gets one.
    Records records = awaitResult(store->load("c1"));
    pass(records);
    EXPECT_FALSE(entriesOf(records[0])[0].contains("taskWorkOrderId"));
    EXPECT_TRUE(entriesOf(records[0])[0].contains("taskWorkOrderDeletedForNextDue"));
    // On 1 May the due date was 31 days away, far outside the window of 10. On 25 May it is 7 days
    // away, so the entry gets an order and both marks of the deletion are cleared.
    clock.setNow(Timestamp::local(2025, 5, 25, 10).toTimePoint());
    pass(records);
    const Json entry = entriesOf(records[0])[0];
    EXPECT_TRUE(entry.contains("taskWorkOrderId"));
    EXPECT_FALSE(entry.contains("taskWorkOrderDeletedForNextDue"));
    EXPECT_FALSE(entry.contains("taskWorkOrderDeletedAt"));
    EXPECT_EQ(orders().size(), 1);
    EXPECT_EQ(orders()[0]["assigneeId"], "u1");
}

// Each role tries a change and then a deletion. A refusal must come as an error with its own
// message and before a request reaches the backend.
TEST_F(ComplianceWriteBackTest, ChangesAndDeletionsFollowThePermissionTable) {
    const struct {
        Role role;
        bool mayChange;
        bool mayDelete;
    } cases[] = {{Role::forvaltare, true, true},
                 {Role::fastighetsskotare, true, false},
                 {Role::kundservice, false, false},
                 {Role::revisor, false, false}};
    seed(R"~({"complianceEntries":[{"id":"e1","title":"OVK","taskWorkOrderId":"w1"}]})~");
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role).toStdString());
        // The request log grows from case to case, so each case compares with the counts taken at
        // its start.
        const int patches = requestsTo("PATCH", "/api/workorders/w1");
        const int deletions = requestsTo("DELETE", "/api/workorders/w1");
        const auto service = serviceFor(c.role);
        // Also puts w1 back, which a role with the right to delete has removed in an earlier case.
        const WorkOrder order = workOrder();
        try {
            awaitResult(service->updateStatus(order, "in_progress"));
            // Reached only when the call went through, so it fails for a role that should have
            // been refused. The handler below covers the opposite case.
            EXPECT_TRUE(c.mayChange);
        } catch (const Error& refused) {
            EXPECT_FALSE(c.mayChange);
            EXPECT_EQ(refused.message(), "Behörighet saknas för att ändra arbetsuppgift.");
        }
        EXPECT_EQ(requestsTo("PATCH", "/api/workorders/w1") - patches, c.mayChange ? 1 : 0);
        try {
            awaitResult(service->deleteWorkOrder(order));
            EXPECT_TRUE(c.mayDelete);
        } catch (const Error& refused) {
            EXPECT_FALSE(c.mayDelete);
            EXPECT_EQ(refused.message(), "Behörighet saknas för att ta bort arbetsuppgift.");
        }
        EXPECT_EQ(requestsTo("DELETE", "/api/workorders/w1") - deletions, c.mayDelete ? 1 : 0);
    }
}

} // namespace
} // namespace vemlok
