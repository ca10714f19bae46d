/*
 * Runs the actions of a compliance check (completing it, moving its date, deleting it, making a
 * journal entry of it) through the real container and judges them by what the fake backend holds
 * afterwards. A test seeds a record straight into the backend's state, queues date picks, awaits
 * an action with the environment from env(), then reads the stored entries or the log of received
 * requests. That log grows for as long as a fixture lives, so looped tests count requests before
 * the action and compare the difference. The plain tests at the end call the pure rules for tags,
 * next dates and entry matching without any backend.
 */
#include "../search/commit_search_fixture.h"
#include "core/json/json_reader.h"
#include "fake_backend/fault.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "presentation/features/compliance/compliance_entry_actions.h"
#include "presentation/features/compliance/compliance_save_step.h"
#include "presentation/services/compliance_task_service.h"
#include "shared/services/compliance/mbid_criteria_index.h"
#include "shared/services/network/write_path.h"
#include "shared/services/property/property_inventory_store.h"
#include "stockholm_zone.h"
#include "test_clock.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <deque>

// The entry actions on the real store, against the fake backend, with the date picker scripted.
namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using test::awaitResult;

// Wraps a JSON array of entries into a whole record of company c1: `[{"id":"ovk"}]` becomes the
// payload `{"complianceEntries":[{"id":"ovk"}]}`. With companyWide the payload also carries the
// companyRegelcenter flag and the record gets another name, but the fingerprint is still the
// caller's to choose to match.
PropertyWebsiteRecord record(const char* fingerprint, const char* entries, bool companyWide = false) {
    PropertyWebsiteRecord r{.companyId = QStringLiteral("c1"),
                            .fingerprint = QString::fromUtf8(fingerprint),
                            .name = companyWide ? QStringLiteral("Gäller samtliga fastigheter")
                                                : QStringLiteral("Eken 1"),
                            .sourceUrl = QStringLiteral("https://example.se")};
    // Both prefixes leave the outer object open after `"complianceEntries":`, so the single brace
    // appended at the end closes it in either case.
    r.rawPayload = makeRawPayload(
        parseJson(QString::fromUtf8(companyWide ? R"({"companyRegelcenter":true,"complianceEntries":)"
                                                : R"({"complianceEntries":)") +
                  QString::fromUtf8(entries) + QLatin1Char('}')));
    return r;
}

// Takes the entry from the record in hand, not from the backend. It is therefore the copy a screen
// would be showing, which may be older than the stored one. The index must exist, since at() does
// not accept one out of range.
ComplianceEntry entryOf(const PropertyWebsiteRecord& r, int index) {
    return extractComplianceEntries(r).at(index);
}

class ComplianceActionsTest : public ::testing::Test {
protected:
    // Signs in as an admin of c1, so a test about another role has to sign in again before it
    // acts.
    ComplianceActionsTest() {
        // A save still queued when the test ends would otherwise free the store from inside its own
        // queue; the stores of these tests stay for the run.
        static auto* stores = new std::vector<std::shared_ptr<PropertyInventoryStore>>;
        // The vector is on the heap and is not deleted, so its stores are not destroyed with the
        // other statics at exit either.
        stores->push_back(harness.container().read(propertyInventoryStoreProvider));
        harness.signIn(Role::admin, "c1", {"c1"});
        page = new QWidget;
        harness.show(page, {800, 600});
    }

    // Writes into the backend's state without an HTTP call, so seeding adds nothing to requests().
    // Seeding a fingerprint again stands for a save made elsewhere.
    PropertyWebsiteRecord seed(const PropertyWebsiteRecord& r) {
        harness.backend.state<test::PropertiesState>().put(r.toJson());
        return r;
    }
    // One save step for the test, as the screen has one for its visit.
    ComplianceActionEnv env() {
        // The environment is built anew for each action, but the save step is the fixture's own,
        // so consecutive actions of one test share it.
        ComplianceActionEnv e = ComplianceActionEnv::forScreen(harness.container(), page, saveStep);
        // Replaces the dialog by the queue in picks. An empty queue gives no date, exactly as a
        // queued std::nullopt does, so a test that forgets to queue a date sees a cancelled picker
        // and not an error. The lambda holds the fixture's pointer and must not outlive it.
        e.pickDate = [this](QWidget*, DatePickerOptions) {
            std::optional<QDate> day;
            if (!picks.empty()) {
                day = picks.front();
                picks.pop_front();
            }
            // The task is finished from the start, so no test waits for a dialog that nobody would
            // close.
            return makeReadyTask(day);
        };
        return e;
    }
    // Reads the entries back from the backend through the same parsing as the app's records. An
    // unknown fingerprint gives an empty list, so emptiness alone does not tell a record without
    // entries from a record that is not there.
    QList<ComplianceEntry> stored(const char* fingerprint) {
        for (const Json& json : harness.backend.state<test::PropertiesState>().ofCompany("c1"))
            if (json.value("fingerprint", std::string()) == fingerprint)
                return extractComplianceEntries(PropertyWebsiteRecord::fromJson(json));
        return {};
    }
    // For what stored() does not return: keys of the payload beside the entries, such as the list
    // of deleted ones. An unknown fingerprint gives an empty object, in which contains() is false.
    Json storedPayload(const char* fingerprint) {
        for (const Json& json : harness.backend.state<test::PropertiesState>().ofCompany("c1"))
            if (json.value("fingerprint", std::string()) == fingerprint)
                return json.value("rawPayload", Json::object());
        return Json::object();
    }
    // Collects the bodies of the logged requests that match method and path exactly, in the order
    // of the log. A request without a body, as a DELETE may be, becomes a null value, because
    // parsing an empty text would throw; it still counts in size().
    QList<Json> requests(const char* method, const char* path) {
        QList<Json> bodies;
        for (const test::ReceivedRequest& request : harness.backend.requests())
            if (request.method == QLatin1String(method) && request.path == QLatin1String(path))
                bodies.append(request.body.isEmpty() ? Json() : Json::parse(request.body.toStdString()));
        return bodies;
    }

    // Declared before the harness, so the zone is set up first and taken down last. The dates the
    // tests build with Timestamp::local depend on it.
    test::StockholmZone zone;
    test::CommitSearchHarness harness;
    QWidget* page;
    // The answers of the date picker, taken from the front, one for each time it is asked.
    // std::nullopt is a picker closed without a choice.
    std::deque<std::optional<QDate>> picks;
    // Its initialiser reads the harness's container, so it must stay declared after harness:
    // members are initialised in the order of declaration.
    std::shared_ptr<ComplianceSaveStep> saveStep = ComplianceSaveStep::forContainer(harness.container());
};

// The journal entry is the part that may fail here. The check and its work order must still end up
// completed, so neither may depend on the outcome of publishing.
TEST_F(ComplianceActionsTest, CompletingStoresTheNextDateAndCompletesTheOrderEvenWhenPublishingFails) {
    const auto r = seed(record("eken", R"([{"id":"ovk","title":"OVK","cycleDays":365,"nextDue":"2025-02-01",
        "taskWorkOrderId":"wo1","taskWorkOrderStatus":"open"}])"));
    harness.backend.state<test::WorkOrdersState>().put(
        {{"id", "wo1"}, {"companyId", "c1"}, {"status", "open"}});
    // Makes the journal POST answer 500. If its error stopped the action, the expectations on the
    // check or on the order below would fail.
    harness.backend.addFault("POST", "/api/zevivov", test::Fault::withStatus(500), 3);
    // The picked day, not today's date, is the day of performance: it comes back below as
    // lastPerformed and as the order's completion time.
    picks = {QDate(2025, 3, 1)};

    awaitResult(completeEntry(env(), r, entryOf(r, 0)));

    const ComplianceEntry done = stored("eken").at(0);
    EXPECT_EQ(done.lastPerformed, Timestamp::local(2025, 3, 1));
    // The next date counts from the picked day and not from the old due date: 2025-03-01 plus 365
    // days is 2026-03-01. Counting from the old 2025-02-01 would give 2026-02-01.
    EXPECT_EQ(done.nextDue, Timestamp::local(2026, 3, 1));
    // The check and the order use different words for the same state: the check's own copy says
    // "done", while the order itself is patched to "completed".
    EXPECT_EQ(done.taskWorkOrderStatus, "done");
    EXPECT_EQ(done.taskWorkOrderCompletedAt, Timestamp::local(2025, 3, 1));
    const QList<Json> patches = requests("PATCH", "/api/workorders/wo1");
    // Must be an ASSERT, because the next line indexes the list and would read past its end if no
    // PATCH had been sent.
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches[0]["status"], "completed");
}

// A role without entry writes changes no record; a user limited to some properties changes no
// company-wide check, which concerns them all.
TEST_F(ComplianceActionsTest, ARoleWithoutEntryWritesIsRefusedBeforeAnythingIsWritten) {
    // The two cases are refused for different reasons: the revisor by role on an ordinary
    // property, the förvaltare by being limited to Eken while the record is the company-wide one.
    const struct {
        const char* name;
        Role role;
        QStringList permitted;
        const char* fingerprint;
        bool companyWide;
    } cases[] = {{"revisor", Role::revisor, {}, "eken", false},
                 {"förvaltare limited to Eken", Role::forvaltare, {"eken"}, "__company_regelcenter__", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness.signIn(c.role, "c1", {"c1"}, c.permitted);
        const auto r = seed(record(c.fingerprint, R"([{"id":"ovk","title":"OVK"}])", c.companyWide));
        const QString path = QStringLiteral("/api/properties/") + QString::fromLatin1(c.fingerprint);
        // The path is converted again at each call because constData() points into a temporary
        // that lives only to the end of the full expression. Keeping the pointer in a variable
        // would leave it dangling.
        const qsizetype saves = requests("PUT", path.toUtf8().constData()).size();
        // Queues a real date although the action is expected to be refused. With an empty queue
        // the date action would stop as if cancelled, and the test would pass without the
        // permission rule having done anything.
        picks = {QDate(2025, 3, 1)};

        awaitResult(deleteEntry(env(), r, QStringLiteral("ovk")));
        // Read directly after the deletion, before the two later actions can put a notice of their
        // own in its place.
        EXPECT_EQ(harness.snackBar(),
                  "Kunde inte spara Zezavovazar: Ditt konto saknar behörighet att ändra compliance-poster.");
        awaitResult(setNextDueDate(env(), r, entryOf(r, 0)));
        awaitResult(createCommitFromEntry(env(), r, entryOf(r, 0)));

        EXPECT_EQ(requests("PUT", path.toUtf8().constData()).size(), saves);
        EXPECT_TRUE(requests("POST", "/api/zevivov").isEmpty());
        EXPECT_EQ(stored(c.fingerprint).size(), 1);
    }
}

// A backend that turns a write down for want of a right is told as such, never as a failure.
TEST_F(ComplianceActionsTest, ARefusalForWantOfARightReadsAsOne) {
    using Action = std::function<Task<void>(ComplianceActionEnv, PropertyWebsiteRecord)>;
    // Each case pairs one route with the action that writes through it. The user is still the
    // fixture's admin, so the refusal comes from the backend's 403. The text expected for the PUT
    // is the same sentence as the app's own refusal in the test above.
    const struct {
        const char* method;
        const char* route;
        Action run;
        const char* told;
    } cases[] = {
        {"PUT", "/api/properties/:fingerprint",
         [](ComplianceActionEnv env, PropertyWebsiteRecord r) { return deleteEntry(env, r, "ovk"); },
         "Kunde inte spara Zezavovazar: Ditt konto saknar behörighet att ändra compliance-poster."},
        {"POST", "/api/zevivov",
         [](ComplianceActionEnv env, PropertyWebsiteRecord r) {
             return createCommitFromEntry(env, r, entryOf(r, 0));
         },
         "Kunde inte skapa commit: Behörighet saknas för den här åtgärden."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const auto r = seed(record("eken", R"([{"id":"ovk","title":"OVK"}])"));
        // Only the case's own route is refused, and the record is seeded anew before it, so a case
        // does not start from what the one before left behind.
        harness.backend.addFault(c.method, c.route, test::Fault::withStatus(403));
        awaitResult(c.run(env(), r));
        // The notices take their turn: the one of the case before may still show.
        EXPECT_TRUE(test::waitUntil([&] { return harness.snackBar() == QString::fromUtf8(c.told); },
                                    std::chrono::seconds(10)))
            << harness.snackBar().toStdString();
        // The refused deletion must leave the entry in the backend; the refused journal entry must
        // not have touched it.
        EXPECT_EQ(stored("eken").size(), 1);
    }
}

// One empty answer is queued for each of the two actions. Neither may send the record, not even
// unchanged, so the test looks for any PUT at all and not only for a changed date.
TEST_F(ComplianceActionsTest, ACancelledPickerChangesNothing) {
    const auto r = seed(record("eken", R"([{"id":"ovk","title":"OVK"}])"));
    picks = {std::nullopt, std::nullopt};
    awaitResult(completeEntry(env(), r, entryOf(r, 0)));
    awaitResult(setNextDueDate(env(), r, entryOf(r, 0)));
    EXPECT_TRUE(requests("PUT", "/api/properties/eken").isEmpty());
}

// Complaints belong together when their titles agree apart from the complaint word: "Fukt
// (klagomål)" and "Klagomål fukt" both come down to "fukt", while "Buller (klagomål)" comes down
// to "buller". Completing k1 therefore closes k2 as well and leaves k3 open.
TEST_F(ComplianceActionsTest, AComplaintAndItsSameKeySiblingsGetThePermanentDate) {
    const auto r = seed(record("eken", R"~([
        {"id":"k1","title":"Fukt (klagomål)","nextDue":"2025-04-01"},
        {"id":"k2","title":"Klagomål fukt","nextDue":"2025-04-02"},
        {"id":"k3","title":"Buller (klagomål)","nextDue":"2025-04-03"},
        {"id":"bare","title":"Klagomål","nextDue":"2025-04-04"}])~"));
    // The first date goes to the completion of k1, the second to that of the bare complaint
    // further down.
    picks = {QDate(2025, 3, 1), QDate(2025, 3, 2)};
    awaitResult(completeEntry(env(), r, entryOf(r, 0)));

    const Timestamp permanent = permanentNextDue();
    // Reads the backend again at each call, so the same helper shows the state after the first
    // completion and after the second.
    const auto byId = [this](const char* id) {
        for (const ComplianceEntry& e : stored("eken"))
            if (e.id == QLatin1String(id))
                return e;
        // Reports a missing entry and goes on with an empty one, so the test fails with the id in
        // its message rather than at an invalid access.
        ADD_FAILURE() << id << " is gone";
        return ComplianceEntry();
    };
    EXPECT_EQ(byId("k1").nextDue, permanent);
    // A closed complaint also stops repeating. The permanent date and the cleared flag go
    // together, so that no cycle brings it back.
    EXPECT_FALSE(byId("k1").repeatable);
    EXPECT_EQ(byId("k2").nextDue, permanent);
    // The sibling receives the day of performance too, not just the date, though the user
    // completed only k1.
    EXPECT_EQ(byId("k2").lastPerformed, Timestamp::local(2025, 3, 1));
    EXPECT_NE(byId("k3").nextDue, permanent);
    EXPECT_NE(byId("bare").nextDue, permanent);

    // A bare complaint names no complaint: it closes only itself.
    awaitResult(completeEntry(env(), r, byId("bare")));
    EXPECT_EQ(byId("bare").nextDue, permanent);
    EXPECT_NE(byId("k3").nextDue, permanent);
}

// Moving the date is not completing: nextDue changes in the check and dueDate in its linked order,
// while lastPerformed stays at 2024-01-10.
TEST_F(ComplianceActionsTest, ANewDatePatchesTheOrderAndKeepsTheLastPerformedDate) {
    const auto r = seed(record("eken", R"([{"id":"ovk","title":"OVK","lastPerformed":"2024-01-10",
        "taskWorkOrderId":"wo1","taskWorkOrderStatus":"open"}])"));
    harness.backend.state<test::WorkOrdersState>().put({{"id", "wo1"}, {"companyId", "c1"}});
    picks = {QDate(2025, 9, 15)};
    awaitResult(setNextDueDate(env(), r, entryOf(r, 0)));

    const ComplianceEntry changed = stored("eken").at(0);
    EXPECT_EQ(changed.nextDue, Timestamp::local(2025, 9, 15));
    EXPECT_EQ(changed.lastPerformed, Timestamp::local(2024, 1, 10));
    const QList<Json> patches = requests("PATCH", "/api/workorders/wo1");
    ASSERT_EQ(patches.size(), 1);
    // Compares the parsed moment and not the text, so the test does not depend on how the request
    // spells the date.
    EXPECT_EQ(Timestamp::parse(QString::fromStdString(patches[0]["dueDate"].get<std::string>())),
              Timestamp::local(2025, 9, 15));
}

// The order behind a check follows the permission table on this screen as on the work-order screen:
// a role that may write checks but not change orders changes neither the order nor, for it, the check.
TEST_F(ComplianceActionsTest, TheLinkedOrderFollowsThePermissionTableInEveryAction) {
    using Action = std::function<Task<void>(ComplianceActionEnv, PropertyWebsiteRecord, ComplianceEntry)>;
    // Three ways to reach the same linked order. The first goes through a screen action, the other
    // two straight through the task service, so the permission rule has to hold on both paths.
    const struct {
        const char* name;
        const char* method;
        Action run;
    } entrances[] = {
        {"Ändra datum", "PATCH", setNextDueDate},
        {"Tilldela", "PATCH",
         [](ComplianceActionEnv env, PropertyWebsiteRecord r, ComplianceEntry e) -> Task<void> {
             // This lambda is a coroutine. Its parameters are taken by value and so live in the
             // coroutine frame; references to the caller's temporaries could dangle once the task
             // suspends.
             co_await env.container->read(complianceTaskServiceProvider)
                 ->updateAssignee(linkedWorkOrder(r, e), QStringLiteral("u2"), QStringLiteral("Bo"));
         }},
        {"Ta bort arbetsuppgift", "DELETE",
         [](ComplianceActionEnv env, PropertyWebsiteRecord r, ComplianceEntry e) -> Task<void> {
             co_await env.container->read(complianceTaskServiceProvider)
                 ->deleteWorkOrder(linkedWorkOrder(r, e));
         }},
    };
    // The drifttekniker is the role that matters here: it may write checks but not change orders,
    // so a rule that looked only at the right to write checks would let it through.
    const struct {
        Role role;
        bool allowed;
    } roles[] = {{Role::admin, true}, {Role::forvaltare, true}, {Role::drifttekniker, false}};
    for (const auto& role : roles)
        for (const auto& entrance : entrances) {
            SCOPED_TRACE(roleName(role.role).toStdString() + " / " + entrance.name);
            harness.signIn(role.role, "c1", {"c1"});
            // Record and order are put back for each combination, because the round before may
            // have moved the date, changed the assignee or deleted the order.
            const auto r = seed(record("eken", R"([{"id":"ovk","title":"OVK","nextDue":"2031-01-01",
                "cycleDays":365,"taskWorkOrderId":"wo1","taskWorkOrderStatus":"open"}])"));
            harness.backend.state<test::WorkOrdersState>().put(
                {{"id", "wo1"}, {"companyId", "c1"}, {"propertyId", "eken"}, {"status", "open"}});
            // Nine combinations share one request log, so the count before the action is kept and
            // only the difference is judged.
            const qsizetype orderCalls = requests(entrance.method, "/api/workorders/wo1").size();
            const qsizetype recordSaves = requests("PUT", "/api/properties/eken").size();
            picks = {QDate(2031, 3, 1)};
            // A refusal may come out as an exception or be handled inside the action. Both are
            // accepted here; the request counts after the block decide whether the rule held.
            try {
                awaitResult(entrance.run(env(), r, entryOf(r, 0)));
            } catch (const std::exception& error) {
                // An allowed role must not end up here; if it does, the error's own text goes into
                // the failure message.
                EXPECT_FALSE(role.allowed) << error.what();
                EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(u"Behörighet saknas för att"));
            }
            EXPECT_EQ(requests(entrance.method, "/api/workorders/wo1").size() - orderCalls,
                      role.allowed ? 1 : 0);
            // For a refused role the record must not have been saved either. Otherwise the check
            // would show a date or an assignee that its order never received.
            if (!role.allowed) {
                EXPECT_EQ(requests("PUT", "/api/properties/eken").size(), recordSaves)
                    << "refused before the check was written";
            }
            picks.clear();
        }
}

// Completing is offered to the private customer on his own checks: it completes the check whatever
// the order, which only a user who may change it completes too; the journal entry is made only by a
// user who writes journal entries.
TEST_F(ComplianceActionsTest, CompletingACheckWithAnOpenOrderFollowsThePermissionTable) {
    // The three roles separate two rights: the privatkund has neither, the admin has both, and the
    // drifttekniker writes journal entries without being allowed to complete the order. One
    // combined permission test in the code could not satisfy all three rows.
    const struct {
        Role role;
        QStringList permitted;
        bool completesOrder;
        bool writesJournal;
    } cases[] = {{Role::privatkund, {"eken"}, false, false},
                 {Role::admin, {}, true, true},
                 {Role::drifttekniker, {}, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role).toStdString());
        harness.signIn(c.role, "c1", {"c1"}, c.permitted);
        const auto r = seed(record("eken", R"([{"id":"ovk","title":"Sotning och brandskyddskontroll",
            "nextDue":"2031-01-01","cycleDays":365,"taskWorkOrderId":"wo1","taskWorkOrderStatus":"open"}])"));
        harness.backend.state<test::WorkOrdersState>().put(
            {{"id", "wo1"}, {"companyId", "c1"}, {"propertyId", "eken"}, {"status", "open"}});
        // Both counts are taken after seeding and before the action, as the roles before have
        // already added to the same log.
        const qsizetype orderCalls = requests("PATCH", "/api/workorders/wo1").size();
        const qsizetype journalPosts = requests("POST", "/api/zevivov").size();
        picks = {QDate(2031, 1, 10)};

        awaitResult(completeEntry(env(), r, entryOf(r, 0)));

        const ComplianceEntry done = stored("eken").at(0);
        EXPECT_EQ(done.lastPerformed, Timestamp::local(2031, 1, 10));
        // 2031-01-10 plus 365 days is 2032-01-10, because the leap day of 2032 comes later. A pick
        // of 2031-03-01 would instead give 2032-02-29, so take care when changing the dates. The
        // check is completed for all three roles, whatever becomes of the order.
        EXPECT_EQ(done.nextDue, Timestamp::local(2032, 1, 10));
        EXPECT_EQ(requests("PATCH", "/api/workorders/wo1").size() - orderCalls, c.completesOrder ? 1 : 0);
        EXPECT_EQ(requests("POST", "/api/zevivov").size() - journalPosts, c.writesJournal ? 1 : 0);
        // Without a journal entry the notice speaks only of the completed check and names the
        // picked day.
        if (!c.writesJournal) {
            EXPECT_TRUE(
                test::waitUntil([&] { return harness.snackBar() == "Markerad som utförd 2031-01-10"; },
                                std::chrono::seconds(10)))
                << harness.snackBar().toStdString();
        }
    }
}

// The action receives the record as the screen read it, without the colleague's note. It has to
// apply its change to the stored copy; writing back the shown entry would wipe the note.
TEST_F(ComplianceActionsTest, ADateActionKeepsWhatAColleagueSavedInTheCheckMeanwhile) {
    using Action = Task<void> (*)(ComplianceActionEnv, PropertyWebsiteRecord, ComplianceEntry);
    const struct Case {
        const char* name;
        Action action;
    } cases[] = {{"completing", completeEntry}, {"setting the next date", setNextDueDate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = seed(record("eken", R"([{"id":"ovk","title":"OVK","nextDue":"2025-02-01"}])"));
        // Saved from another computer after this screen read the check.
        seed(record("eken",
                    R"([{"id":"ovk","title":"OVK","nextDue":"2025-02-01","notes":"Aggregatet bytt"}])"));
        picks = {QDate(2025, 3, 1)};
        awaitResult(c.action(env(), shown, entryOf(shown, 0)));
        const ComplianceEntry held = stored("eken").at(0);
        EXPECT_EQ(held.notes, "Aggregatet bytt");
        // The two actions arrive at different dates, so the test only asks that the old 2025-02-01
        // is gone. For setting the date, the new value is the picked 2025-03-01.
        EXPECT_NE(held.nextDue, entryOf(shown, 0).nextDue) << "the action's own change is saved too";
    }
}

// Deletion reaches into the company-wide record by id, not by title. "p-ovk" and "c-ovk" are both
// called OVK, yet only the first goes; "hiss" has the same id in both records and goes from both.
TEST_F(ComplianceActionsTest, DeletingAPropertysCheckLeavesTheCompanyWideCheckOfTheSameName) {
    const auto r = seed(record("eken", R"([{"id":"p-ovk","title":"OVK"},{"id":"hiss","title":"Hiss"}])"));
    seed(record("__company_regelcenter__", R"([{"id":"c-ovk","title":"OVK"},{"id":"hiss","title":"Hiss"}])",
                true));

    awaitResult(deleteEntry(env(), r, "p-ovk"));
    EXPECT_EQ(stored("eken").size(), 1);
    EXPECT_EQ(stored("__company_regelcenter__").size(), 2);
    // A deletion also leaves a mark in the payload under this key, beside the remaining entries.
    EXPECT_TRUE(storedPayload("eken").contains("complianceDeletedEntries"));

    // The very entry (same id) goes from both records.
    awaitResult(deleteEntry(env(), r, "hiss"));
    // The second deletion was given the same old record, which still contains p-ovk. That the list
    // is now empty shows that the stale copy did not bring the first entry back.
    EXPECT_TRUE(stored("eken").isEmpty());
    ASSERT_EQ(stored("__company_regelcenter__").size(), 1);
    EXPECT_EQ(stored("__company_regelcenter__").at(0).id, "c-ovk");
}

// No company-wide record is seeded. Looking there for the same entry must not end in a PUT, which
// would create an empty record for the company.
TEST_F(ComplianceActionsTest, DeletingNeverCreatesTheCompanyWideRecord) {
    const auto r = seed(record("eken", R"([{"id":"p-ovk","title":"OVK"}])"));
    awaitResult(deleteEntry(env(), r, "p-ovk"));
    EXPECT_TRUE(stored("eken").isEmpty());
    EXPECT_TRUE(requests("PUT", "/api/properties/__company_regelcenter__").isEmpty());
    EXPECT_EQ(harness.snackBar(), "Compliancepost borttagen");
}

// The request body and the link are checked together: the entry that was posted is the one the
// check must point to afterwards.
TEST_F(ComplianceActionsTest, AJournalEntryIsPublishedWithTagsAndLinkedBack) {
    const auto r =
        seed(record("eken", R"~([{"id":"radon","title":"Radonmätning (Klagomål)","regulation":"SSMFS 2018:1",
        "lastPerformed":"2025-01-05","dataSource":"web"}])~"));
    awaitResult(createCommitFromEntry(env(), r, entryOf(r, 0)));

    const QList<Json> posts = requests("POST", "/api/zevivov");
    ASSERT_EQ(posts.size(), 1);
    // Titles and rules are lower-cased, spaces become underscores and parentheses are dropped,
    // while the colon stays: "SSMFS 2018:1" gives "reg:ssmfs_2018:1". The order of the tags counts
    // in this comparison.
    EXPECT_EQ(posts[0]["tags"],
              Json::parse(R"(["compliance","component:radonmätning_klagomål","reg:ssmfs_2018:1",
        "source:web"])"));
    // The parts are joined by bullets in a fixed order. The seeded check has no next date, and the
    // text has no part for one.
    EXPECT_EQ(posts[0]["transcript"], "Complianceuppdatering för Eken 1 • Radonmätning (Klagomål) • Regel: "
                                      "SSMFS 2018:1 • Senast: 2025-01-05");
    EXPECT_EQ(posts[0]["actionType"], "compliance");
    const ComplianceEntry linked = stored("eken").at(0);
    // The id is already in the request body, so the link can be compared with what was sent and
    // does not need an id from the answer.
    EXPECT_EQ(linked.taskWorkOrderCompletionCommitId,
              QString::fromStdString(posts[0]["id"].get<std::string>()));
    EXPECT_EQ(harness.snackBar(), "Commit skapad för Eken 1.");
}

// "Registrera commit" whose answer is lost after the backend stored the entry: it is told as made and
// linked. When the look for it failed too, the user is told that it is not known whether it was saved;
// doing it again is that entry, linked to its check, never a second one.
TEST_F(ComplianceActionsTest, AJournalEntryWhoseAnswerIsLostIsMadeOnceAndLinked) {
    // Timeouts and waits run on this clock, which the await helpers move forward, so the test need
    // not sit through them.
    test::TestClock clock;
    // The text is taken from the error class itself, so a new wording there does not break this
    // test.
    const QString unknownText = WriteOutcomeUnknown(ApiError(ApiErrorKind::ReceiveTimeout, {}, {})).message();
    for (const bool lookFails : {false, true}) {
        SCOPED_TRACE(lookFails ? "outcome unknown" : "answer lost");
        // Emptied for each round, because the test counts all entries the backend holds and
        // expects exactly one.
        harness.backend.state<test::ZevivovState>().clear();
        const auto r = seed(record("eken", R"([{"id":"ovk","title":"OVK","lastPerformed":"2025-01-05"}])"));
        harness.backend.addFault("POST", "/api/zevivov", test::Fault::answerLost());
        if (lookFails) {
            // Now the look for the entry fails as well, so the app can tell neither that it was
            // stored nor that it was not.
            harness.backend.addFault("GET", "/api/zevivov", test::Fault::withStatus(503), 3);
            test::awaitAdvancing(clock, createCommitFromEntry(env(), r, entryOf(r, 0)));
            EXPECT_TRUE(test::advanceUntil(clock, [&] {
                return harness.snackBar() == QStringLiteral("Kunde inte skapa commit: ") + unknownText;
            }));
            // While the outcome is unknown the check gets no link, although the backend does hold
            // the entry.
            EXPECT_EQ(stored("eken").at(0).taskWorkOrderCompletionCommitId, std::nullopt);
        }
        // In the first round this is the only attempt, and its answer is lost. In the second it is
        // the user's repeat after the unknown outcome. Both must end with one entry, linked to its
        // check.
        test::awaitAdvancing(clock, createCommitFromEntry(env(), r, entryOf(r, 0)));

        const QList<Json> held = harness.backend.state<test::ZevivovState>().all();
        ASSERT_EQ(held.size(), 1);
        EXPECT_EQ(stored("eken").at(0).taskWorkOrderCompletionCommitId,
                  QString::fromStdString(held[0]["id"].get<std::string>()));
        EXPECT_TRUE(
            test::advanceUntil(clock, [&] { return harness.snackBar() == "Commit skapad för Eken 1."; }));
    }
}

// The limit covers the whole tag: "component:" takes 10 characters, so 40 of the 80 letters
// remain. The three tags are the fixed "compliance", the component and the source.
TEST(ComplianceTags, AreCutAt50CharactersWithThePrefix) {
    ComplianceEntry entry;
    entry.title = QString(80, QLatin1Char('a'));
    entry.dataSource = QStringLiteral(" ");
    const QStringList tags = composeComplianceTags(entry);
    ASSERT_EQ(tags.size(), 3);
    EXPECT_EQ(tags[1], QStringLiteral("component:") + QString(40, QLatin1Char('a')));
    // No regulation gives no "reg:" tag; a blank source reads as manual.
    EXPECT_EQ(tags[2], "source:manual");
}

// Rows in turn: a cycle of 10 days moves 2025-03-01 to 2025-03-11; a check that does not repeat
// gets the permanent date whatever its cycle; a cycle of 0 gives the day of performance itself;
// and a complaint is closed for good even though it is marked as repeatable.
TEST(ComplianceCompletion, NextDateFollowsRepeatabilityAndCycle) {
    // Must come before the Timestamp::local calls below, which depend on the zone.
    test::StockholmZone zone;
    const auto criteria = MbidCriteriaIndex::current();
    const Timestamp performed = Timestamp::local(2025, 3, 1);
    struct Case {
        bool repeatable;
        int cycle;
        const char* title;
        Timestamp next;
    } cases[] = {{true, 10, "Hiss", Timestamp::local(2025, 3, 11)},
                 {false, 30, "Hiss", permanentNextDue()},
                 {true, 0, "Hiss", performed},
                 {true, 30, "Fukt (klagomål)", permanentNextDue()}};
    for (const Case& c : cases) {
        ComplianceEntry entry;
        entry.id = QStringLiteral("e");
        entry.title = QString::fromUtf8(c.title);
        entry.repeatable = c.repeatable;
        entry.cycleDays = c.cycle;
        EXPECT_EQ(completedEntry(entry, performed, *criteria).nextDue, c.next) << c.title << c.cycle;
    }
}

// An entry may have got a new id since the screen read it. The shared uniqueKey still leads to the
// stored copy. The result is a position in the list, so 0 means found at the front and must not be
// read as false.
TEST(ComplianceCompletion, StoredCopyIsFoundByUniqueKeyWhenTheIdDiffers) {
    ComplianceEntry stored;
    stored.id = QStringLiteral("old");
    stored.title = QStringLiteral("OVK");
    stored.uniqueKey = QStringLiteral("web:ovk");
    ComplianceEntry shown = stored;
    shown.id = QStringLiteral("new");
    EXPECT_EQ(indexOfStoredEntry({stored}, shown), 0);
}

} // namespace
} // namespace vemlok
