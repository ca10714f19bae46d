/*
 * Tests the editor of a compliance check, first its rules as plain functions and then the whole
 * way through the form to the fake backend. The rules cover defaults, the assignee hint and the
 * merging of an edit into a copy that has changed meanwhile. In the flow tests openEntryEditor
 * returns a task that stays unfinished while the form is open: a test waits for the form, fills
 * it, presses a button, awaits the task and only then reads what the backend holds. OtherComputer
 * saves through a store of its own in between, to produce the conflicts. The two derived fixtures
 * differ from the base in the users who can be assigned.
 */
#include "../search/commit_search_fixture.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/fault.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "presentation/features/compliance/compliance_entry_actions.h"
#include "presentation/features/compliance/compliance_entry_edit.h"
#include "presentation/features/compliance/compliance_entry_editor.h"
#include "presentation/features/compliance/compliance_save_step.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_inventory_store.h"
#include "stockholm_zone.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The entry editor: its rules, and the whole flow through the sheet against the fake backend.
namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// Here the caller writes the whole payload, not just the entries, so a test can also set
// companyRegelcenter or defaultAssigneeRules.
PropertyWebsiteRecord record(const char* fingerprint, const char* payload) {
    PropertyWebsiteRecord r{.companyId = QStringLiteral("c1"),
                            .fingerprint = QString::fromUtf8(fingerprint),
                            .name = QStringLiteral("Eken 1"),
                            .sourceUrl = QStringLiteral("https://example.se")};
    r.rawPayload = makeRawPayload(parseJson(QString::fromUtf8(payload)));
    return r;
}

// The first half builds an entry from nothing, the second edits one that came from the web.
// Together they show which values the form decides and which are carried over from the existing
// entry.
TEST(ComplianceEditorRules, ANewEntryGetsItsDefaultsAndAnEditedOneKeepsItsKeys) {
    test::StockholmZone zone;
    const Timestamp now = Timestamp::local(2025, 5, 1, 9);
    // No existing entry means a new one. The last argument becomes part of its id, so a fixed
    // number makes the id predictable: 1700000000123 gives "entry_1700000000123".
    const ComplianceEntry fresh = buildEditedEntry(std::nullopt,
                                                   {.title = QStringLiteral(" OVK "),
                                                    .warningDays = QStringLiteral("abc"),
                                                    .cycleDays = QStringLiteral("365")},
                                                   1700000000123);
    EXPECT_EQ(fresh.id, "entry_1700000000123");
    EXPECT_EQ(fresh.title, "OVK");
    // "abc" is not a number, so the warning period falls back to 90 days; the readable "365" is
    // taken as it is.
    EXPECT_EQ(fresh.warningDays, 90);
    EXPECT_EQ(fresh.cycleDays, 365);
    EXPECT_EQ(fresh.dataSource, "manual");
    EXPECT_TRUE(fresh.repeatable);
    // A date field left empty stays without a date; none is worked out from the cycle.
    EXPECT_FALSE(fresh.nextDue.has_value());

    ComplianceEntry web;
    web.id = QStringLiteral("w1");
    web.dataSource = QStringLiteral("web");
    web.uniqueKey = QStringLiteral("web:ovk");
    web.taskWorkOrderId = QStringLiteral("wo1");
    // Set against the default on purpose: a new entry gets true, so a false after the edit can
    // only have been carried over.
    web.repeatable = false;
    const ComplianceEntry edited = buildEditedEntry(web,
                                                    {.title = QStringLiteral("OVK"),
                                                     .nextDue = QStringLiteral("2026-02-03"),
                                                     .warningDays = QStringLiteral("0"),
                                                     .cycleDays = QStringLiteral("30"),
                                                     .linkedCommitId = QStringLiteral("k1")},
                                                    1);
    EXPECT_EQ(edited.id, "w1");
    // Saving in the form makes the check a manual one, even though it came from the web. Its
    // uniqueKey stays "web:ovk" all the same, so the entry can still be recognised by that key.
    EXPECT_EQ(edited.dataSource, "manual");
    EXPECT_EQ(edited.uniqueKey, "web:ovk");
    EXPECT_EQ(edited.taskWorkOrderId, "wo1");
    EXPECT_FALSE(edited.repeatable);
    // Zero is a valid number of days and must not be mistaken for a missing one, which would give
    // 90.
    EXPECT_EQ(edited.warningDays, 0);
    EXPECT_EQ(edited.nextDue, Timestamp::local(2026, 2, 3));
    // The link's time was not known and stays so; a known one is kept.
    EXPECT_FALSE(edited.linkedCommitAt.has_value());
    // The same edit with the time filled in. The function passes on the time it is given and does
    // not put in the current one when it is missing.
    const ComplianceEntry linked = buildEditedEntry(
        web, {.title = QStringLiteral("OVK"), .linkedCommitId = QStringLiteral("k1"), .linkedCommitAt = now},
        1);
    EXPECT_EQ(linked.linkedCommitAt, now);
}

// The order of precedence is the rule for the kind of check, then the rule for the property, then
// no hint.
TEST(ComplianceEditorRules, TheAssigneeHintComesFromTheCompanysRules) {
    const auto companyWide =
        record("__company_regelcenter__", R"({"companyRegelcenter":true,"defaultAssigneeRules":{
        "byCategory":{"ovk":{"id":"u1","name":"Olle"}},"byProperty":{"eken":{"id":"u2"}}}})");
    // Both rules apply to this call, and the one for the kind of check wins. The title "OVK"
    // matches the key "ovk", so letter case does not count.
    EXPECT_EQ(defaultAssigneeHint(companyWide, QStringLiteral("OVK"), "eken"),
              "Olle (standard för kontrolltypen)");
    // Without a title only the property rule is left. That rule has no name, so the id "u2" is
    // shown in its place.
    EXPECT_EQ(defaultAssigneeHint(companyWide, std::nullopt, "eken"), "u2 (standard för fastigheten)");
    EXPECT_EQ(defaultAssigneeHint(companyWide, std::nullopt, "tallen"), std::nullopt);
    // Without a company-wide record there are no rules to read, and the answer is no hint rather
    // than an error.
    EXPECT_EQ(defaultAssigneeHint(std::nullopt, QStringLiteral("ovk"), "eken"), std::nullopt);
}

// Parses one entry in the form in which it is stored, so the merge cases can be written as short
// JSON texts.
ComplianceEntry entryOf(const char* raw) {
    return ComplianceEntry::fromRaw(parseJson(QString::fromUtf8(raw)), QStringLiteral("eken"));
}

// A three-way merge: shown is the entry as the form opened, saved is what the user left in it, and
// latest is what is stored now. Fields that differ between shown and saved are the user's changes.
// One of them conflicts only if latest has moved away from shown to yet another value.
TEST(ComplianceEntryEditRules, OnlyTheUsersChangesReachTheLatestCopyAndAChangeBothMadeDifferentlyConflicts) {
    const struct Case {
        const char* name;
        const char* shown;
        const char* saved;
        const char* latest;
        const char* notes;      // after the edit, when it applies
        const char* regulation; // after the edit, when it applies
        // Null means that the edit applies and notes and regulation are compared. Otherwise it
        // names the one field that must conflict, and those two stay null because they are not
        // read.
        const char* conflictKey;
    } cases[] = {
        {"a value changed elsewhere stays", R"({"id":"e1","title":"OVK","notes":"A"})",
         R"({"id":"e1","title":"OVK","notes":"B"})",
         R"({"id":"e1","title":"OVK","notes":"A","regulation":"R"})", "B", "R", nullptr},
        {"both made the same change", R"({"id":"e1","title":"OVK","notes":"A"})",
         R"({"id":"e1","title":"OVK","notes":"B"})", R"({"id":"e1","title":"OVK","notes":"B"})", "B", "",
         nullptr},
        {"both changed the value", R"({"id":"e1","title":"OVK","notes":"A"})",
         R"({"id":"e1","title":"OVK","notes":"B"})", R"({"id":"e1","title":"OVK","notes":"C"})", nullptr,
         nullptr, "notes"},
        {"cleared here, changed elsewhere", R"({"id":"e1","title":"OVK","notes":"A"})",
         R"({"id":"e1","title":"OVK"})", R"({"id":"e1","title":"OVK","notes":"C"})", nullptr, nullptr,
         "notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComplianceEntryEdit edit(entryOf(c.shown), entryOf(c.saved));
        // An unrelated entry stands first, so the edit has to find its target by identity; one
        // that simply took the first entry would change "Radon".
        QList<ComplianceEntry> stored{entryOf(R"({"id":"e0","title":"Radon"})"), entryOf(c.latest)};
        if (c.conflictKey) {
            try {
                edit.applyTo(stored, QStringLiteral("eken"));
                // Reached only if applyTo() did not throw, which would mean that a colleague's
                // value had been overwritten without asking.
                ADD_FAILURE() << "no conflict";
            } catch (const ComplianceEditConflict& conflict) {
                ASSERT_EQ(conflict.conflicts().size(), 1);
                EXPECT_EQ(conflict.conflicts()[0].key, c.conflictKey);
            }
            // The conflict has to be found before anything is written to the list. A half-applied
            // edit would otherwise stay behind after the exception.
            EXPECT_EQ(stored[1].notes, entryOf(c.latest).notes) << "nothing changes on a conflict";
            // The user's choice either way saves without asking again.
            QList<EntryFieldConflict> conflicts;
            // Applied a second time only to get hold of the conflicts. That works because the
            // failed first attempt left the list as it was.
            try {
                edit.applyTo(stored, QStringLiteral("eken"));
            } catch (const ComplianceEditConflict& conflict) {
                conflicts = conflict.conflicts();
            }
            QList<ComplianceEntry> overridden = stored;
            // Overriding keeps the user's value: "B" against the stored "C", or no note at all in
            // the case where the user cleared the field.
            edit.overriding(conflicts).applyTo(overridden, QStringLiteral("eken"));
            EXPECT_EQ(overridden[1].notes, entryOf(c.saved).notes);
            QList<ComplianceEntry> yielded = stored;
            // Yielding gives up the user's value for the conflicting field, so the stored "C"
            // remains. Both choices work on copies and so start from the same list.
            edit.yielding(conflicts).applyTo(yielded, QStringLiteral("eken"));
            EXPECT_EQ(yielded[1].notes, entryOf(c.latest).notes);
            continue;
        }
        edit.applyTo(stored, QStringLiteral("eken"));
        ASSERT_EQ(stored.size(), 2);
        EXPECT_EQ(stored[0].title, "Radon");
        // A missing value reads as an empty text here, so the table can write "" for a field that
        // was never set.
        EXPECT_EQ(stored[1].notes.value_or(QString()), c.notes);
        EXPECT_EQ(stored[1].regulation.value_or(QString()), c.regulation);
    }

    // A new entry joins the end.
    QList<ComplianceEntry> stored{entryOf(R"({"id":"e0","title":"Radon"})")};
    // No shown entry marks the edit as an addition, so there is nothing to compare with and
    // nothing that could conflict.
    ComplianceEntryEdit(std::nullopt, entryOf(R"({"id":"e9","title":"OVK"})")).applyTo(stored, "eken");
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].id, "e9");
}

// Another computer on the same backend, with a store of its own, saving as the compliance screen does.
class OtherComputer {
public:
    // Store, preferences folder and HTTP client are its own, so it shares nothing with the screen
    // under test but the backend. It works for company c1 only; its save step gets an empty record
    // list and a callback that does nothing.
    explicit OtherComputer(test::FakeBackend& backend)
        : m_store(std::make_shared<PropertyInventoryStore>(
              std::make_shared<PreferenceStore>(m_folder.path()),
              ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)}),
              [] { return makeReadyTask(QStringList{"c1"}); }))
        , m_step(std::make_shared<ComplianceSaveStep>(
              m_store, [] { return makeReadyTask(QList<PropertyWebsiteRecord>()); }, [] {})) {}

    // Changes one entry through persistEntries(), the way the screen saves, and returns only when
    // the save is finished. An id that is not in the list changes nothing and is not reported.
    void changeEntry(const PropertyWebsiteRecord& r, const QString& id,
                     const std::function<void(ComplianceEntry&)>& change) {
        // The callback captures by reference. This holds because the call is awaited here, while
        // r, id and change are still alive.
        test::awaitResult(m_step->persistEntries(r, [&](QList<ComplianceEntry>& entries) {
            for (ComplianceEntry& entry : entries)
                if (entry.id == id)
                    change(entry);
        }));
    }

private:
    // Must stay declared before m_store, whose initialiser uses the folder's path. The folder is
    // also destroyed last, after the store that writes to it.
    QTemporaryDir m_folder;
    std::shared_ptr<PropertyInventoryStore> m_store;
    std::shared_ptr<ComplianceSaveStep> m_step;
};

class ComplianceEditorFlowTest : public ::testing::Test {
protected:
    // The users have to be known when the harness is built, as the provider is overridden in its
    // constructor. The default argument lets TEST_F create the fixture without arguments; derived
    // fixtures pass their own list.
    explicit ComplianceEditorFlowTest(QList<AuthUserRecord> users = {})
        : harness({assignableUsersProvider.overrideWith([users](Ref&) { return makeReadyTask(users); })}) {
        // The tests start as an admin of c1; those about other roles sign in again before they
        // open the form.
        harness.signIn(Role::admin, "c1", {"c1"});
        page = new QWidget;
        harness.show(page, {900, 800});
        // A save still queued when the test ends would otherwise free the store from inside its own
        // queue; the stores of these tests stay for the run.
        static auto* stores = new std::vector<std::shared_ptr<PropertyInventoryStore>>;
        // A copy of the pointer is enough to keep the store alive. The vector itself is not
        // deleted, so this also holds at exit.
        stores->push_back(harness.container().read(propertyInventoryStoreProvider));
    }

    // Puts the record into the backend's state directly, without a request, and replaces what an
    // earlier round left under the same fingerprint.
    PropertyWebsiteRecord seed(const PropertyWebsiteRecord& r) {
        harness.backend.state<test::PropertiesState>().put(r.toJson());
        return r;
    }
    // What the backend holds now, which may differ from what the form shows. A fingerprint it does
    // not know gives an empty list.
    QList<ComplianceEntry> stored(const char* fingerprint) {
        for (const Json& json : harness.backend.state<test::PropertiesState>().ofCompany("c1"))
            if (json.value("fingerprint", std::string()) == fingerprint)
                return extractComplianceEntries(PropertyWebsiteRecord::fromJson(json));
        return {};
    }
    // Opens the editor, fills the form with `fill` and presses the button.
    void runEditor(const PropertyWebsiteRecord& r, std::optional<ComplianceEntry> existing,
                   const std::function<void()>& fill, const char* button = "editorSave") {
        // Starts the flow without awaiting it. Awaiting it here would block, because it ends only
        // after a button in the form has been pressed.
        Task<void> flow =
            openEntryEditor(ComplianceActionEnv::forScreen(harness.container(), page), r, existing);
        // ASSERT_TRUE leaves this helper, not the test that called it, and may be used here only
        // because the function returns void.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return harness.find("complianceEntryEditor") != nullptr; }, 10'000));
        // Runs while the form is open, so a test can also use it to check the fields and not only
        // to fill them.
        fill();
        harness.find<QPushButton>(QString::fromLatin1(button))->click();
        // Waits for the whole flow, saving included, so the caller may read the backend at once. A
        // button that keeps the form open would leave this waiting.
        test::awaitResult(std::move(flow));
    }

    // Like the start of runEditor(), but hands the unfinished flow to the caller, who can then let
    // a colleague save while the form is open. The caller has to press a button and await the
    // task. EXPECT is used because ASSERT cannot return from a function with a result.
    Task<void> openEditor(const PropertyWebsiteRecord& r, std::optional<ComplianceEntry> existing) {
        Task<void> flow =
            openEntryEditor(ComplianceActionEnv::forScreen(harness.container(), page), r, existing);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return harness.find("complianceEntryEditor") != nullptr; }, 10'000));
        return flow;
    }

    // A check that is not due: the window's background pass has nothing to write in it. A colleague's
    // save that fell between that pass's read and write would be undone by the backend, which
    // takes whole records.
    static constexpr const char* notDue = R"("lastPerformed":"2025-01-01","nextDue":"2099-01-01")";

    test::StockholmZone zone;
    test::CommitSearchHarness harness;
    QWidget* page;
    // Declared after harness, since it is built from the harness's backend and its address.
    OtherComputer other{harness.backend};
};

// Only the title is filled in; the warning period, cycle, source and repeating flag are the
// editor's defaults. Saving also publishes a journal entry, whose id has to come back into the
// check.
TEST_F(ComplianceEditorFlowTest, ANewOvkIsStoredAndItsJournalEntryLinkedBack) {
    const auto r = seed(record("eken", R"({"complianceEntries":[]})"));
    runEditor(r, std::nullopt,
              [&] { harness.find<QLineEdit>("editorTitle")->setText(QStringLiteral("OVK")); });

    const QList<ComplianceEntry> entries = stored("eken");
    ASSERT_EQ(entries.size(), 1);
    const ComplianceEntry& entry = entries[0];
    EXPECT_TRUE(entry.id.startsWith(QStringLiteral("entry_")));
    bool digits = false;
    // Skips the six characters of "entry_"; what follows must be a whole number and nothing else.
    entry.id.mid(6).toLongLong(&digits);
    EXPECT_TRUE(digits) << entry.id.toStdString();
    EXPECT_EQ(entry.warningDays, 90);
    EXPECT_EQ(entry.cycleDays, 365);
    EXPECT_EQ(entry.dataSource, "manual");
    EXPECT_TRUE(entry.repeatable);
    // An ASSERT, because the loop below dereferences the optional.
    ASSERT_TRUE(entry.taskWorkOrderCompletionCommitId.has_value());
    bool published = false;
    for (const test::ReceivedRequest& request : harness.backend.requests())
        if (request.method == "POST" && request.path == "/api/zevivov")
            published = QString::fromStdString(request.json()["id"].get<std::string>()) ==
                        *entry.taskWorkOrderCompletionCommitId;
    EXPECT_TRUE(published);
}

// Three spaces count as no title. Save then shows the error and leaves the form open, which is why
// this test does not use runEditor(): the flow would not end with that button.
TEST_F(ComplianceEditorFlowTest, ABlankTitleCannotBeSaved) {
    const auto r = seed(record("eken", R"({"complianceEntries":[]})"));
    Task<void> flow =
        openEntryEditor(ComplianceActionEnv::forScreen(harness.container(), page), r, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("complianceEntryEditor") != nullptr; }, 10'000));
    harness.find<QLineEdit>("editorTitle")->setText(QStringLiteral("   "));
    harness.find<QPushButton>("editorSave")->click();
    EXPECT_TRUE(harness.find("titleError")->isVisible());
    // Cancel is what ends the flow here. Without it the await below would have nothing to wait for
    // but an open form.
    harness.find<QPushButton>("editorCancel")->click();
    test::awaitResult(std::move(flow));
    EXPECT_TRUE(stored("eken").isEmpty());
}

// The base fixture offers no users at all. An empty list is no evidence that u9 has left, so a
// save without any change keeps the assignee.
TEST_F(ComplianceEditorFlowTest, AStoredAssigneeStaysWhenNobodyCanBeAssigned) {
    const auto r = seed(record("eken", R"({"complianceEntries":[{"id":"e1","title":"OVK",
        "taskWorkOrderAssigneeId":"u9","taskWorkOrderAssigneeName":"Nils"}]})"));
    runEditor(r, extractComplianceEntries(r).at(0), [] {});
    EXPECT_EQ(stored("eken").at(0).taskWorkOrderAssigneeId, "u9");
}

// One flow covers both attempts: after the refusal the form opens again within the same task,
// which finishes only when the second save succeeds.
TEST_F(ComplianceEditorFlowTest, ASaveTheBackendRefusesIsReportedAndTheFormComesBackWithTheInput) {
    const auto r = seed(record("eken", R"({"complianceEntries":[{"id":"e1","title":"OVK"}]})"));
    harness.backend.addFault("PUT", "/api/properties/eken", test::Fault::withStatus(503), 20);
    Task<void> flow = openEntryEditor(ComplianceActionEnv::forScreen(harness.container(), page), r,
                                      extractComplianceEntries(r).at(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("complianceEntryEditor") != nullptr; }, 10'000));
    harness.find<QLineEdit>("editorTitle")->setText(QStringLiteral("OVK med anmärkning"));
    harness.find<QPushButton>("editorSave")->click();

    // The notice comes before the form does, so it is waited for first. Only then does the next
    // wait show that the form has come back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.snackBar().isEmpty(); }, 10'000));
    EXPECT_EQ(harness.snackBar(), "Compliance-posten är inte sparad: Servern tog inte emot ändringen.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("complianceEntryEditor") != nullptr; }, 10'000));
    // The form must return with the user's text, not with the stored title, or the input would be
    // lost with the failed save.
    EXPECT_EQ(harness.find<QLineEdit>("editorTitle")->text(), "OVK med anmärkning");
    EXPECT_EQ(stored("eken").at(0).title, "OVK");
    // Not saved means not shown as saved either: this computer holds what the backend holds.
    const auto cached =
        test::awaitResult(harness.container().read(propertyInventoryStoreProvider)->cachedRecords("c1"));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(extractComplianceEntries(cached->at(0)).at(0).title, "OVK");

    // Once the backend answers again, the same input is saved.
    harness.backend.clearFaults();
    // The button belongs to the reopened form. Nothing is typed again, so the title saved now can
    // only be the input that was kept.
    harness.find<QPushButton>("editorSave")->click();
    test::awaitResult(std::move(flow));
    EXPECT_EQ(stored("eken").at(0).title, "OVK med anmärkning");
}

// The form was opened before the colleague saved and knows nothing of the regulation. Only the
// notes were changed in it, so only they may be written; a save of the whole form would clear the
// regulation.
TEST_F(ComplianceEditorFlowTest, EditsOfDifferentFieldsFromTwoComputersAreBothKept) {
    // Splices the shared dates into the entry, which gives
    // `"title":"Takinspektion","lastPerformed":"2025-01-01","nextDue":"2099-01-01"`. The temporary
    // byte array lives until the full expression ends, so record() can read the pointer.
    const auto r =
        seed(record("eken", (QStringLiteral(R"({"complianceEntries":[{"id":"e1","title":"Takinspektion",)") +
                             QString::fromLatin1(notDue) + QStringLiteral("}]}"))
                                .toUtf8()
                                .constData()));
    Task<void> flow = openEditor(r, extractComplianceEntries(r).at(0));
    // While this form is open, a colleague saves the regulation of the same check.
    other.changeEntry(r, "e1", [](ComplianceEntry& e) { e.regulation = QStringLiteral("BBR 8:24"); });
    harness.find<QPlainTextEdit>("editorNotes")->setPlainText(QStringLiteral("Takpappen lagad"));
    harness.find<QPushButton>("editorSave")->click();
    test::awaitResult(std::move(flow));

    const ComplianceEntry held = stored("eken").at(0);
    EXPECT_EQ(held.regulation, "BBR 8:24");
    EXPECT_EQ(held.notes, "Takpappen lagad");
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness.snackBar() == QStringLiteral("Compliancepost sparad"); },
                                10'000));
}

// The notes are changed on both sides and conflict, while the title is changed only by the user.
// Each choice is followed to the end: confirming stores both of the user's values, and cancelling
// stores neither.
TEST_F(ComplianceEditorFlowTest, AFieldAColleagueChangedMeanwhileIsShownAndTheUserChoosesWhoseValueStays) {
    const struct Case {
        const char* name;
        const char* button;
        const char* notes;
        const char* title;
    } cases[] = {
        {"the user's values replace theirs", "complianceConflictDialogConfirm", "Mina", "Takinspektion 2024"},
        {"theirs stay and the form shows them", "complianceConflictDialogCancel", "Deras", "Takinspektion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = seed(record("eken", (QStringLiteral(
                                                R"({"complianceEntries":[{"id":"e1","title":"Takinspektion",
            "notes":"Gammal",)") + QString::fromLatin1(notDue) +
                                            QStringLiteral("}]}"))
                                               .toUtf8()
                                               .constData()));
        Task<void> flow = openEditor(r, extractComplianceEntries(r).at(0));
        // Saved after the form was opened and before its Save is pressed, so the form still starts
        // from "Gammal" while "Deras" is stored.
        other.changeEntry(r, "e1", [](ComplianceEntry& e) { e.notes = QStringLiteral("Deras"); });
        harness.find<QPlainTextEdit>("editorNotes")->setPlainText(QStringLiteral("Mina"));
        harness.find<QLineEdit>("editorTitle")->setText(QStringLiteral("Takinspektion 2024"));
        harness.find<QPushButton>("editorSave")->click();

        // Waits longer than for the form, because the save has to reach the backend and meet the
        // colleague's value before the dialog can open.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return harness.find("complianceConflictDialog") != nullptr; }, 30'000));
        QStringList texts;
        // The text may be spread over several labels, so all of them are joined before the search.
        // The line has to name the field and show both values.
        for (const QLabel* label : harness.find("complianceConflictDialog")->findChildren<QLabel*>())
            texts.append(label->text());
        EXPECT_TRUE(texts.join('\n').contains("Anteckning: sparat av någon annan ”Deras”, ditt ”Mina”"))
            << texts.join('\n').toStdString();
        EXPECT_EQ(stored("eken").at(0).notes, "Deras") << "nothing is written before the user chose";
        harness.find<QPushButton>(QString::fromLatin1(c.button))->click();

        if (QString::fromLatin1(c.button).endsWith("Cancel")) {
            // The form comes back with their note and the user's other change, nothing saved.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    // The form is gone while the dialog is open, so the field may not be found at
                    // first. The null check lets the wait go on until it is back.
                    const auto* notes = harness.find<QPlainTextEdit>("editorNotes");
                    return notes && notes->toPlainText() == "Deras";
                },
                10'000));
            // Only the conflicting field takes the colleague's value; the title that the user
            // typed is still in the form, though not in the backend.
            EXPECT_EQ(harness.find<QLineEdit>("editorTitle")->text(), "Takinspektion 2024");
            EXPECT_EQ(stored("eken").at(0).title, "Takinspektion");
            // Closes the form without saving, so in this case the backend ends with the
            // colleague's note and the old title.
            harness.find<QPushButton>("editorCancel")->click();
        }
        test::awaitResult(std::move(flow));
        // Read only after the flow has ended; while it is running a save might still be under way.
        const ComplianceEntry held = stored("eken").at(0);
        EXPECT_EQ(held.notes, c.notes);
        EXPECT_EQ(held.title, c.title);
    }
}

// One assignable user, Anna, is enough to make the list say something: whoever is not in it can no
// longer be assigned.
class ComplianceEditorWithUsersTest : public ComplianceEditorFlowTest {
protected:
    ComplianceEditorWithUsersTest()
        : ComplianceEditorFlowTest(
              {AuthUserRecord("u1", "a@b.se", QStringLiteral("Anna"), "admin", "c1", {}, {})}) {}
};

// The counterpart of the test with an empty list: the entry and the untouched form are the same,
// but now users are known and u9 is not among them, so saving removes the assignee.
TEST_F(ComplianceEditorWithUsersTest, AnAssigneeNoLongerAssignableIsCleared) {
    const auto r = seed(record("eken", R"({"complianceEntries":[{"id":"e1","title":"OVK",
        "taskWorkOrderAssigneeId":"u9","taskWorkOrderAssigneeName":"Nils"}]})"));
    runEditor(r, extractComplianceEntries(r).at(0), [] {});
    EXPECT_FALSE(stored("eken").at(0).taskWorkOrderAssigneeId.has_value());
}

// Each colleague stands for one rule: Karin may complete orders and belongs to c1, Johan belongs
// to c1 but his role may not change orders, and Sara has a role that may but belongs to c2.
class ComplianceEditorWithColleaguesTest : public ComplianceEditorFlowTest {
protected:
    ComplianceEditorWithColleaguesTest()
        : ComplianceEditorFlowTest(
              {AuthUserRecord("karin", "k@b.se", QStringLiteral("Karin"), "fastighetsskotare", "c1", {}, {}),
               AuthUserRecord("johan", "j@b.se", QStringLiteral("Johan"), "drifttekniker", "c1", {}, {}),
               AuthUserRecord("sara", "s@b.se", QStringLiteral("Sara"), "forvaltare", "c2", {}, {})}) {}

    // The names in the assignee box without its first item, which stands for nobody. If the form
    // is not open the result is an empty list and not a crash.
    QStringList offered() const {
        QStringList names;
        auto* box = harness.find<QComboBox>("editorAssignee");
        for (int i = 1; box && i < box->count(); ++i)
            names.append(box->itemText(i));
        return names;
    }
};

// Offered are only those who would see the check's orders and may complete them; and who may not
// change orders may not give them to anybody either, nor is invited to.
TEST_F(ComplianceEditorWithColleaguesTest, TheAssigneeFieldFollowsThePermissionTable) {
    // Gives Eken a standard assignee, Karin, so that the note under the field has a name to show
    // in all three cases.
    seed(record("__company_regelcenter__", R"({"companyRegelcenter":true,"defaultAssigneeRules":{
        "byProperty":{"eken":{"id":"karin","name":"Karin"}}}})"));
    const auto r = seed(record("eken", R"({"complianceEntries":[{"id":"e1","title":"OVK",
        "taskWorkOrderId":"wo1","taskWorkOrderStatus":"open"}]})"));
    const QString standard = QStringLiteral("Standard ansvarig: Karin (standard för fastigheten).");
    // The note invites the user to choose somebody else only where the field can be used; the
    // drifttekniker reads the same standard without that last sentence.
    const struct {
        Role role;
        bool mayAssign;
        QString note;
    } cases[] = {{Role::admin, true, standard + QStringLiteral(" Välj här för att överstyra.")},
                 {Role::forvaltare, true, standard + QStringLiteral(" Välj här för att överstyra.")},
                 {Role::drifttekniker, false, standard}};
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role).toStdString());
        harness.signIn(c.role, "c1", {"c1"});
        // The expectations run inside the fill callback because the widgets exist only while the
        // form is open. The form is then saved unchanged, which ends the flow.
        runEditor(r, extractComplianceEntries(r).at(0), [&] {
            EXPECT_EQ(offered(), QStringList{"Karin"});
            // The drifttekniker sees the same single name, but the field is disabled: the list
            // follows the rights of those offered, the field those of the signed-in user.
            EXPECT_EQ(harness.find<QComboBox>("editorAssignee")->isEnabled(), c.mayAssign);
            EXPECT_EQ(harness.find<QLabel>("editorAssigneeNote")->text(), c.note);
        });
    }
}

// Sara, of another company, was given the check and its order: she is never shown as nobody. Who may
// reassign reads her name and that a save removes her, from the check and its order; who may not
// sees her kept.
TEST_F(ComplianceEditorWithColleaguesTest, AStoredAssigneeWhoCannotBeOfferedIsNamed) {
    const auto r = seed(record("eken", R"({"complianceEntries":[{"id":"e1","title":"OVK",
        "taskWorkOrderId":"wo1","taskWorkOrderStatus":"open",
        "taskWorkOrderAssigneeId":"sara","taskWorkOrderAssigneeName":"Sara"}]})"));
    // In saved, no value means that Sara is removed; the same column is used below for both the
    // check and its order.
    const struct {
        Role role;
        QString shown;
        QString note;
        std::optional<QString> saved;
    } cases[] = {
        {Role::admin, "Otilldelad",
         "Sara kan inte ta arbetsuppgifter på den här fastigheten och tas bort som ansvarig när posten "
         "sparas.",
         std::nullopt},
        {Role::drifttekniker, "Sara", "Blir ansvarig när arbetsuppgiften skapas/återskapas från Zezavovazar.",
         "sara"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role).toStdString());
        // The admin's round removes Sara from the check and the order, so both are put back before
        // the next role opens the form.
        seed(r);
        harness.backend.state<test::WorkOrdersState>().put(Json{{"id", "wo1"},
                                                                {"companyId", "c1"},
                                                                {"propertyId", "eken"},
                                                                {"title", "OVK"},
                                                                {"status", "open"},
                                                                {"assigneeId", "sara"},
                                                                {"assigneeName", "Sara"}});
        harness.signIn(c.role, "c1", {"c1"});
        runEditor(r, extractComplianceEntries(r).at(0), [&] {
            // For the drifttekniker Sara must be in the box, since the field shows whom the check
            // keeps. For the admin she must be missing, or she could be chosen again.
            EXPECT_EQ(offered().contains("Sara"), c.role != Role::admin) << "offered only as the kept one";
            EXPECT_EQ(harness.find<QComboBox>("editorAssignee")->currentText(), c.shown);
            EXPECT_EQ(harness.find<QLabel>("editorAssigneeNote")->text(), c.note);
        });
        EXPECT_EQ(stored("eken").at(0).taskWorkOrderAssigneeId, c.saved);
        const Json order = *harness.backend.state<test::WorkOrdersState>().find("wo1");
        // A missing assigneeId and a null one both count as nobody: value() gives null for a
        // missing key, and neither is a string. The order has to agree with the check in both
        // cases.
        EXPECT_EQ(order.value("assigneeId", Json()).is_string(), c.saved.has_value());
    }
}

} // namespace
} // namespace vemlok
