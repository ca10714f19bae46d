/*
 * Lets two writers overlap on the same records and checks that neither loses what the other did.
 * The task pass reads a list and then waits on a delayed creation of a work order, while the
 * screen's save step moves, edits or removes entries; afterwards the pass must add its links to
 * what is stored by then. Outcomes are read from the fake backend's own state, and write requests
 * are counted to show when a further pass has nothing left to do.
 */
#include "backend_session.h"
#include "../../data/repositories/stored_session.h"
#include "await.h"
#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "data/repositories/remote_work_order_repository.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/fault.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "presentation/features/compliance/compliance_save_step.h"
#include "presentation/services/compliance_task_service.h"
#include "shared/services/compliance/mbid_criteria_index.h"
#include "shared/services/property/property_inventory_store.h"
#include "stockholm_zone.h"
#include "test_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The compliance screen's saves and the inventory's task pass write the same property records,
// both through one store on the fake backend.
namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::awaitResult;
using Records = QList<PropertyWebsiteRecord>;

// Builds a record of company c1 in the form the backend keeps. The entries are pasted into a
// larger JSON text, so they must be a complete JSON array.
Json propertyJson(const char* fingerprint, const char* entries) {
    PropertyWebsiteRecord r{.companyId = QStringLiteral("c1"),
                            .fingerprint = QString::fromUtf8(fingerprint),
                            .name = QString::fromUtf8(fingerprint),
                            .sourceUrl = QStringLiteral("https://example.se")};
    r.rawPayload = makeRawPayload(parseJson(QStringLiteral(R"({"complianceEntries":)") +
                                            QString::fromUtf8(entries) + QLatin1Char('}')));
    return r.toJson();
}

class ComplianceRecordWritersTest : public ::testing::Test {
protected:
    // The date decides what is due: from 1 May, a check due on 20 May is 19 days away and so
    // inside a window of 30 days, while one due on 15 April is already overdue.
    ComplianceRecordWritersTest() {
        clock.setNow(Timestamp::local(2025, 5, 1, 10).toTimePoint());
        session.store(QStringLiteral("c1"), {QStringLiteral("c1")});
    }

    Records load() { return awaitResult(store->load(QStringLiteral("c1"))); }
    // Pairs each record with the entries parsed out of it, which is the form the move takes. The
    // entries are those of the records handed in, not of what is stored at the time.
    QList<PropertyComplianceModel> models(const Records& records) {
        QList<PropertyComplianceModel> list;
        for (const PropertyWebsiteRecord& r : records)
            list.append({r, extractComplianceEntries(r)});
        return list;
    }
    // Looks into the backend's state and not through the store, so what it returns has really been
    // sent. A null value means that there is no such record, an empty array that the record has no
    // entries.
    Json backendEntries(const char* fingerprint) {
        for (const Json& json : backend.state<test::PropertiesState>().ofCompany("c1"))
            if (json.value("fingerprint", std::string()) == fingerprint)
                return json["rawPayload"].value("complianceEntries", Json::array());
        return Json();
    }
    // A missing record gives an empty list, because a null JSON value has nothing to iterate over.
    // An entry without an id adds an empty string.
    QStringList idsOn(const char* fingerprint) {
        QStringList ids;
        for (const Json& entry : backendEntries(fingerprint))
            ids.append(QString::fromStdString(entry.value("id", std::string())));
        return ids;
    }
    // Counts each PUT to a property and each POST to whatever path, which covers saved records and
    // new orders. PATCH and DELETE requests are not counted.
    int writes() {
        int count = 0;
        for (const test::ReceivedRequest& request : backend.requests())
            count += (request.method == "PUT" && request.path.startsWith("/api/properties/")) ||
                     request.method == "POST";
        return count;
    }

    // The order of these members matters: the store and the services below take the backend's
    // address, the folder and the session in their initializers, so those must be built first.
    // They are also destroyed last.
    test::StockholmZone zone;
    test::TestClock clock;
    test::StoredSession session;
    test::FakeBackend backend;
    QTemporaryDir folder;
    // Has an API client, so its saves reach the fake backend, where the checks look for them.
    std::shared_ptr<PropertyInventoryStore> store = std::make_shared<PropertyInventoryStore>(
        std::make_shared<PreferenceStore>(folder.path()), ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)}),
        [] { return makeReadyTask(QStringList{"c1"}); });
    // The single criterion is company-wide and not repeatable. An entry that names it belongs on
    // the company's record, and this is what gives the move something to do.
    std::shared_ptr<const MbidCriteriaIndex> criteria = std::make_shared<MbidCriteriaIndex>(
        QList<MbidCriterionFacts>{{.id = "MBiD:2.0:01:O:1",
                                   .title = "Digital felanmälan",
                                   .level = "Obligatorisk",
                                   .interval = MbidCriterionFacts::Interval{
                                       .companyScope = true, .repeatable = false, .cycleDays = 3650}}});
    std::shared_ptr<ComplianceTaskService> pass = std::make_shared<ComplianceTaskService>(
        store,
        std::make_shared<RemoteWorkOrderRepository>(ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)}),
                                                    session.authProvider(backend.baseUrl())),
        std::make_shared<const RbacContext>(RbacContext{.role = Role::forvaltare, .companyId = "c1"}),
        criteria);
    // The records that the save step sees as being on screen. Its callback captures the fixture
    // and reads this member at the time of the call, so a test can fill it after construction, but
    // must do so before the move.
    Records visible;
    std::shared_ptr<ComplianceSaveStep> screenSaves = std::make_shared<ComplianceSaveStep>(
        store, [this] { return makeReadyTask(visible); }, [] {});
};

TEST_F(ComplianceRecordWritersTest, TheMoveAndThePassKeepEachOthersChangesAndThenRest) {
    auto& properties = backend.state<test::PropertiesState>();
    // A company-wide check on a property, a check due soon (the pass makes its order) and an overdue
    // one whose open order is not linked yet.
    properties.put(propertyJson("fp1", R"~([
        {"id":"mb","title":"Digital felanmälan","categoryId":"miljobyggnad","criterionId":"MBiD:2.0:01:O:1",
         "lastPerformed":"2025-01-10","nextDue":"9999-12-31T00:00:00.000Z","repeatable":false},
        {"id":"ovk","title":"OVK","nextDue":"2025-05-20","warningDays":30},
        {"id":"kyla","title":"Köldmedia","nextDue":"2025-04-15","warningDays":91}])~"));
    backend.state<test::WorkOrdersState>().put({{"id", "wo-kyla"},
                                                {"companyId", "c1"},
                                                {"propertyId", "fp1"},
                                                {"title", "Kontroll: Köldmedia"},
                                                {"description", "[_compliance:kyla]"},
                                                {"status", "open"}});
    Records records = load();
    visible = records;

    // The pass reads the records, then waits for its new order while the screen moves the check.
    backend.addFault("POST", "/api/workorders", test::Fault::delayed(400ms));
    // Both tasks exist before either is awaited. Awaiting the pass at once would run the two one
    // after the other and leave no overlap to test.
    Task<bool> passing = pass->ensureUpcomingTasks(records);
    Task<bool> moving = screenSaves->normalizeCompanyWideMbidEntries("c1", models(visible), criteria);
    EXPECT_TRUE(awaitResult(std::move(moving)));
    EXPECT_TRUE(awaitResult(std::move(passing)));

    // The pass still held a list with "mb" on fp1 when it saved its links, yet the moved entry
    // must not come back.
    EXPECT_EQ(idsOn("fp1"), QStringList({"ovk", "kyla"}));
    EXPECT_EQ(idsOn("__company_regelcenter__"), QStringList({"mb"}));
    const Json entries = backendEntries("fp1");
    // The order for "ovk" is new and its id is chosen during the run, so only the presence of a
    // link can be checked. "kyla" must point to the order that was already open and carried its
    // tag.
    EXPECT_TRUE(entries[0].contains("taskWorkOrderId"));
    EXPECT_EQ(entries[1]["taskWorkOrderId"], "wo-kyla");
    // Kept for the last check: the clock moves on by an hour, so a link written anew would carry a
    // different time.
    const Json linkedAt = entries[1]["taskWorkOrderCreatedAt"];

    // One pass over the new state settles the moved check; after it, passes and moves write nothing.
    records = load();
    awaitResult(pass->ensureUpcomingTasks(records));
    clock.advance(1h);
    // Forgets the requests made so far, so that the count below covers only the next pass and the
    // next move.
    backend.clearRequests();
    records = load();
    EXPECT_FALSE(awaitResult(pass->ensureUpcomingTasks(records)));
    EXPECT_FALSE(awaitResult(screenSaves->normalizeCompanyWideMbidEntries("c1", models(load()), criteria)));
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(backendEntries("fp1")[1]["taskWorkOrderCreatedAt"], linkedAt);
}

TEST_F(ComplianceRecordWritersTest, AScreenSaveDuringThePassStaysAndThePassAddsItsLink) {
    backend.state<test::PropertiesState>().put(propertyJson("fp1", R"~([
        {"id":"ovk","title":"OVK","nextDue":"2025-05-20","warningDays":30},
        {"id":"hiss","title":"Hiss","nextDue":"2026-05-20"}])~"));
    Records records = load();

    backend.addFault("POST", "/api/workorders", test::Fault::delayed(400ms));
    Task<bool> passing = pass->ensureUpcomingTasks(records);
    // Starts from the same list as the pass. It puts a note on the entry that the pass is about to
    // link and removes the other one, so a pass that wrote back its own copy would lose the note
    // and revive "hiss".
    Task<PropertyWebsiteRecord> editing =
        screenSaves->persistEntries(records[0], [](QList<ComplianceEntry>& entries) {
            entries[0].notes = QStringLiteral("Ny anteckning");
            entries.removeAt(1);
        });
    awaitResult(std::move(editing));
    EXPECT_TRUE(awaitResult(std::move(passing)));

    const Json entries = backendEntries("fp1");
    // Stops the test on a wrong size, as the lines below index into the array.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["notes"], "Ny anteckning");
    EXPECT_TRUE(entries[0].contains("taskWorkOrderId"));
}

TEST_F(ComplianceRecordWritersTest, APassOverAListReadBeforeAnotherPassSavedWritesNothing) {
    // An unlinked check due soon, and one whose open order the listing names but the entry does not.
    backend.state<test::PropertiesState>().put(propertyJson("fp1", R"~([
        {"id":"ovk","title":"OVK","nextDue":"2025-05-20","warningDays":30},
        {"id":"kyla","title":"Köldmedia","nextDue":"2025-04-15","warningDays":91}])~"));
    backend.state<test::WorkOrdersState>().put({{"id", "wo-kyla"},
                                                {"companyId", "c1"},
                                                {"propertyId", "fp1"},
                                                {"title", "Kontroll: Köldmedia"},
                                                {"description", "[_compliance:kyla]"},
                                                {"status", "open"}});
    Records first = load();
    // The pass updates the list it is given, so the view from before the links has to be kept as a
    // copy.
    Records stale = first;
    ASSERT_TRUE(awaitResult(pass->ensureUpcomingTasks(first)));
    const Json linked = backendEntries("fp1");
    ASSERT_TRUE(linked[0].contains("taskWorkOrderCreatedAt"));
    ASSERT_EQ(linked[1]["taskWorkOrderId"], "wo-kyla");

    // Later, as the work-order list's warm-up does with the records it read before that save.
    clock.advance(2min);
    backend.clearRequests();
    // Going by this list alone, "ovk" would need an order and "kyla" a link. A false result
    // without writes shows that the links already saved are what counts.
    EXPECT_FALSE(awaitResult(pass->ensureUpcomingTasks(stale)));
    EXPECT_EQ(writes(), 0);
    // Compares the whole array, so the link times must also be those of the first pass.
    EXPECT_EQ(backendEntries("fp1"), linked);
}

} // namespace
} // namespace vemlok
