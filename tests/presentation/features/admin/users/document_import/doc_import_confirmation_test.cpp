/*
 * Runs confirmDocImport against a fake backend and checks the journal entries, compliance entries,
 * counts, failure texts and summary that come out of it. Small helpers build the reviewed records
 * and the company's properties, and a record belongs to a property when its propertyId equals that
 * property's fingerprint. The fixture's confirm passes them on together with the shared commit
 * service, journal repository and inventory store, and the tests then read the fake backend's
 * state directly. Those services live for one test: repeated confirm calls within a test build on
 * one another, while the next test starts afresh. Faults and stored properties have to be set up
 * before the confirm call that is to meet them.
 */
#include "await.h"
#include "backend_session.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "core/providers/provider_container.h"
#include "data/repositories/remote_commit_repository.h"
#include "domain/entities/commit.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "presentation/features/admin/users/document_import/doc_import_confirmation.h"
#include "presentation/features/admin/users/document_import/document_import_api.h"
#include "presentation/features/compliance/compliance_cards.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "shared/services/commit/zevivo_vervice.h"
#include "shared/services/property/property_inventory_store.h"
#include "silent_notifications.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok::document_import {
namespace {

using test::awaitResult;
using Json = nlohmann::ordered_json;

using test::SilentNotifications;

// Builds a property of company c1 whose compliance entries sit in rawPayload under
// complianceEntries, the same place entriesOnBackend reads them from. The name follows from the
// fingerprint: "p1" gives "Fastighet p1".
PropertyWebsiteRecord property(const char* fingerprint, Json entries = Json::array()) {
    return PropertyWebsiteRecord::fromJson(Json{{"companyId", "c1"},
                                                {"fingerprint", fingerprint},
                                                {"name", std::string("Fastighet ") + fingerprint},
                                                {"sourceUrl", "s"},
                                                {"rawPayload", {{"complianceEntries", entries}}}});
}

// A record as it leaves the review, already paired with a property by a perfect match. An empty
// date stands for a document that states none. The document type stays "OVK" whatever category is
// given, so a test that depends on the type sets it afterwards.
EditablePreviewRecord record(const char* name, const char* propertyId, const char* categoryId = "ovk",
                             const char* date = "2024-01-10") {
    EditablePreviewRecord record;
    record.name = name;
    record.documentType = "OVK";
    record.inspectionDate = date;
    record.propertyId = QString::fromUtf8(propertyId);
    record.propertyName = QStringLiteral("Fastighet ") + propertyId;
    record.matchConfidence = MatchConfidence::Perfect;
    record.categoryId = QString::fromUtf8(categoryId);
    return record;
}

// The built-in category the review chooses for a document whose first record is of this kind.
CommitCategoryInfo builtIn(const char* id) {
    // The category is returned by value, so a test may keep it without regard to the list it came
    // from.
    for (const CommitCategoryInfo& category : getBuiltInCommitCategories()) {
        if (category.id == QLatin1String(id))
            return category;
    }
    // An id that is no built-in category ends the test with that id as the message, rather than
    // letting it run on with a wrong category.
    throw std::logic_error(id);
}

// The expected due date of a check that follows its interval: "2026-01-05" and 180 days give a
// date of 2026-07-04. The parsed date is dereferenced unchecked, so pass only dates that
// parseFlexibleDate can read.
QString dueAfter(const char* date, int days) {
    return (*parseFlexibleDate(date) + std::chrono::hours(24) * days).toIso8601();
}

// Access for the given role within company c1 alone, the company every confirm call imports into.
// Only the role varies between callers, so a refusal comes from the role and not from the company.
RbacContextPtr accessOf(Role role) {
    return std::make_shared<const RbacContext>(
        RbacContext{.role = role, .companyId = "c1", .companyIds = {"c1"}, .permittedPropertyIds = {}});
}

// The members are initialised in the order they are declared, and later ones use earlier ones: the
// client needs the backend's address, the journal and the store need the client, and the store
// also needs the folder. Moving one above what it depends on would use an object before it is
// constructed.
class DocImportConfirmationTest : public ::testing::Test {
protected:
    // Runs one whole import and returns when its result is there. The mode, the separate entries
    // and the category have defaults, so a test names only what it is about. Access is read from
    // m_access at each call, which lets a test change the role between two imports.
    ConfirmationResult confirm(QList<EditablePreviewRecord> records, QList<PropertyWebsiteRecord> properties,
                               DocComplianceImportMode mode = DocComplianceImportMode::CreateAlongsideCommit,
                               bool separateEntries = false,
                               std::optional<CommitCategoryInfo> category = std::nullopt) {
        ConfirmationInputs inputs{.companyId = "c1",
                                  .userId = "u1",
                                  .access = m_access,
                                  .records = std::move(records),
                                  .selection = {},
                                  .mode = mode,
                                  .separateEntries = separateEntries,
                                  .category = std::move(category),
                                  .companyProperties = std::move(properties)};
        // The same three services go into each call, so a second confirm meets the journal entries
        // and stored properties that the first one left.
        return awaitResult(confirmDocImport(std::move(inputs), {m_commits, m_journal, m_inventory}));
    }
    // Builds a store that keeps its preferences in the fixture's folder and knows of the single
    // company c1. It runs while the fixture's members are being initialised, so it may only touch
    // members declared above m_inventory.
    std::shared_ptr<PropertyInventoryStore> newStore(std::shared_ptr<ApiClient> client) {
        return std::make_shared<PropertyInventoryStore>(std::make_shared<PreferenceStore>(m_folder.path()),
                                                        std::move(client),
                                                        [] { return makeReadyTask(QStringList{"c1"}); });
    }
    // Reads what the backend holds, not what the store on this side believes, so a write that
    // never arrived shows up. An unknown fingerprint gives an empty array, the same as a property
    // without entries. A property that is found must have complianceEntries, since reading a const
    // Json does not add an absent key.
    Json entriesOnBackend(const char* fingerprint) {
        for (const Json& stored : m_backend.state<test::PropertiesState>().ofCompany("c1")) {
            if (stored["fingerprint"] == fingerprint)
                return stored["rawPayload"]["complianceEntries"];
        }
        return Json::array();
    }
    QList<Json> journal() { return m_backend.state<test::ZevivovState>().all(); }

    QTemporaryDir m_folder;
    test::FakeBackend m_backend;
    // The address and the bearer headers come from the running fake backend, which therefore has
    // to be constructed first.
    std::shared_ptr<ApiClient> m_client =
        ApiClient::create({.baseUrl = m_backend.baseUrl(), .headers = test::bearerHeaders(m_backend)});
    std::shared_ptr<RemoteCommitRepository> m_journal = std::make_shared<RemoteCommitRepository>(m_client);
    std::shared_ptr<ZevivoVervice> m_commits =
        std::make_shared<ZevivoVerviceImpl>(m_journal, std::make_shared<SilentNotifications>());
    std::shared_ptr<PropertyInventoryStore> m_inventory = newStore(m_client);
    // Admin is the starting role; the test of rights replaces it for each of its cases.
    RbacContextPtr m_access = accessOf(Role::admin);
};

TEST_F(DocImportConfirmationTest, UpsertNewerReplacesOnlyOlderEntries) {
    const Json existing = Json::array({{{"id", "e1"},
                                        {"title", "OVK (Ventilation)"},
                                        {"categoryId", "ovk"},
                                        {"dataSource", "doc_import"},
                                        {"lastPerformed", "2023-05-01T00:00:00.000"},
                                        {"custom", "bort"}}});
    // The existing entry was last performed on 2023-05-01. A later date replaces it; the same date
    // or no date at all leaves it and counts as skipped.
    const struct {
        const char* date;
        bool replaced;
    } cases[] = {{"2024-01-10", true}, {"2023-05-01", false}, {"", false}};
    for (const auto& c : cases) {
        const auto result = confirm({record("Eken", "p1", "ovk", c.date)}, {property("p1", existing)},
                                    DocComplianceImportMode::RegelcenterOnlyUpsertNewer);
        // The journal entry is made in each case, also where the compliance entry is skipped. The
        // three records differ in date, so none of them is taken for one already journaled.
        EXPECT_EQ(result.counts.entries, 1) << c.date;
        EXPECT_EQ(result.counts.updated, c.replaced ? 1 : 0) << c.date;
        EXPECT_EQ(result.counts.skipped, c.replaced ? 0 : 1) << c.date;
        if (c.replaced) {
            const Json entries = entriesOnBackend("p1");
            ASSERT_EQ(entries.size(), 1u);
            // Replacing keeps the entry's id but builds the rest anew: the extra field "custom" is
            // gone afterwards, and cycleDays becomes 1095, which is 3 × 365.
            EXPECT_EQ(entries[0]["id"], "e1");
            EXPECT_EQ(entries[0]["lastPerformed"], "2024-01-10T00:00:00.000");
            EXPECT_EQ(entries[0]["cycleDays"], 1095);
            EXPECT_FALSE(entries[0].contains("custom"));
            EXPECT_EQ(entries[0]["uniqueKey"], "doc_import:ovk:ovk");
        }
    }
}

// Both records start from the same reviewed copy of p1, which has no entries. The second write
// must therefore build on the result of the first; if it started from the reviewed copy again,
// only the radon entry would be left.
TEST_F(DocImportConfirmationTest, RecordsOfOnePropertyStackTheirEntries) {
    const auto result =
        confirm({record("Eken", "p1", "ovk"), record("Eken", "p1", "radon")}, {property("p1")});
    EXPECT_EQ(result.counts.created, 2);
    EXPECT_TRUE(result.remaining.isEmpty());
    const Json entries = entriesOnBackend("p1");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["categoryId"], "ovk");
    EXPECT_EQ(entries[1]["categoryId"], "radon");
    // 3650 is 10 × 365: the radon entry gets an interval of its own rather than the 1095 days of
    // the OVK entry before it.
    EXPECT_EQ(entries[1]["cycleDays"], 3650);
    EXPECT_TRUE(QString::fromStdString(entries[1]["id"].get<std::string>()).startsWith("docimport_"));
    EXPECT_EQ(importSummary(result.counts),
              "2 zevivov skapade, 2 regelcenter-poster skapade från dokumentet.");
}

TEST_F(DocImportConfirmationTest, AFailedJournalEntryKeepsWhatWasImportedAndTheRestUnderReview) {
    // Faults on a route are used up in the order they are added. The delay of zero lets the first
    // POST through unharmed, so that the 500 meets the second record.
    m_backend.addFault("POST", "/api/zevivov", test::Fault::delayed(std::chrono::milliseconds(0)));
    m_backend.addFault("POST", "/api/zevivov", test::Fault::withStatus(500, R"({"error":"Trasig"})"));
    const QList<EditablePreviewRecord> records{record("Eken", "p1"), record("", "p2"), record("Asken", "p3")};
    const QList<PropertyWebsiteRecord> properties{property("p1"), property("p2"), property("p3")};

    const auto first = confirm(records, properties);
    // The second record has no name, so the message falls back on its position, "Post 2". The text
    // after the colon is the error from the backend's answer.
    EXPECT_EQ(first.failure, "Importen misslyckades vid post 2 (Post 2): Trasig");
    EXPECT_EQ(first.imported.size(), 1);
    // What remains is the record that failed and the one after it, in their order, ready to be
    // passed to the next confirm as they are.
    ASSERT_EQ(first.remaining.size(), 2);
    EXPECT_EQ(first.remaining[1].name, "Asken");

    const auto second = confirm(first.remaining, properties);
    EXPECT_EQ(second.failure, std::nullopt);
    // Each property id must occur exactly once over both runs: p1 from the first, p2 and p3 from
    // the second. Sorting keeps the check free of the order in which the journal lists them.
    QStringList journaled;
    for (const Json& entry : journal())
        journaled += QString::fromStdString(entry["propertyId"].get<std::string>());
    journaled.sort();
    EXPECT_EQ(journaled, QStringList({"p1", "p2", "p3"}));
}

// The property's entry list holds the bare number 5 where an object belongs. Both journal entries
// are still made, both compliance entries fail, and both records stay under review, so a record
// can be journaled and remain at the same time.
TEST_F(DocImportConfirmationTest, AFailedComplianceEntryIsCountedAndKeptForAnotherTry) {
    const auto result =
        confirm({record("Eken", "p1"), record("Björk", "p1", "ovk", "")}, {property("p1", Json::array({5}))});
    EXPECT_EQ(result.counts.entries, 2);
    EXPECT_EQ(result.counts.failed, 2);
    EXPECT_EQ(result.remaining.size(), 2);
    EXPECT_EQ(importSummary(result.counts), "2 zevivov skapade, 2 regelcenter-poster misslyckades från "
                                            "dokumentet. 2 poster kvar (kräver fastighet).");
}

// Only a journal entry on one of the selected company's properties is made: a pairing left from
// another company stays under review.
TEST_F(DocImportConfirmationTest, RecordsPairedOutsideTheCompanyAreNotImported) {
    // The company's properties passed in are p1 alone, so a record paired with "annat-bolag" has
    // no property to go to. It is held back without stopping the record beside it.
    const auto result = confirm({record("Eken", "p1"), record("Asken", "annat-bolag")}, {property("p1")});
    EXPECT_EQ(result.counts.entries, 1);
    ASSERT_EQ(result.remaining.size(), 1);
    EXPECT_EQ(result.remaining[0].name, "Asken");
    ASSERT_EQ(journal().size(), 1);
    EXPECT_EQ(journal()[0]["propertyId"], "p1");
}

// A compliance entry the backend refused counts as failed and its record stays; the next try
// writes the compliance entry and finds the journal entry made the first time.
TEST_F(DocImportConfirmationTest, ARefusedComplianceSaveIsRetriedWithoutASecondJournalEntry) {
    m_backend.state<test::PropertiesState>().put(property("p1").toJson());
    // The fault sits on the saving of the property and leaves the journal's POST alone, so one
    // half of the import succeeds and the other is refused.
    m_backend.addFault("PUT", "/api/properties/:fingerprint", test::Fault::withStatus(503));
    const auto first = confirm({record("Eken", "p1")}, {property("p1")});
    EXPECT_EQ(first.counts.failed, 1);
    EXPECT_EQ(first.counts.created, 0);
    ASSERT_EQ(first.remaining.size(), 1);
    EXPECT_EQ(
        importSummary(first.counts),
        "1 commit skapad, 1 regelcenter-post misslyckades från dokumentet. 1 post kvar (kräver fastighet).");

    const auto second = confirm(first.remaining, {property("p1")});
    // The entries count covers journal entries written by this run. One that is found instead is
    // counted under alreadyJournaled, so the two together account for the record.
    EXPECT_EQ(second.counts.entries, 0);
    EXPECT_EQ(second.counts.alreadyJournaled, 1);
    // A refused write is not kept on this computer: the second try creates the entry.
    EXPECT_EQ(second.counts.created, 1);
    EXPECT_TRUE(second.remaining.isEmpty());
    EXPECT_EQ(journal().size(), 1);
    EXPECT_EQ(entriesOnBackend("p1").size(), 1u);
}

// The same record of a document, imported again onto the same property, is found in its journal;
// a record whose texts differ is another inspection and gets its own entry.
TEST_F(DocImportConfirmationTest, ImportingTheSameDocumentAgainMakesNoSecondJournalEntry) {
    const QList<EditablePreviewRecord> document{record("Eken", "p1"), record("Asken", "p2")};
    const QList<PropertyWebsiteRecord> properties{property("p1"), property("p2")};
    confirm(document, properties);
    // Same name, property and category as the first record; only the date differs, and that is
    // enough to make it another inspection.
    auto later = record("Eken", "p1", "ovk", "2025-02-01");
    const auto again = confirm({document[0], document[1], later}, properties);
    EXPECT_EQ(again.counts.entries, 1);
    EXPECT_EQ(again.counts.alreadyJournaled, 2);
    EXPECT_TRUE(importSummary(again.counts).startsWith("1 commit skapad, 2 poster fanns redan i journalen, "))
        << importSummary(again.counts).toStdString();
    // Two entries from the first import and one from the later date. The two repeated records add
    // nothing.
    EXPECT_EQ(journal().size(), 3);
}

TEST_F(DocImportConfirmationTest, JournalEntriesCarryTheRecordsTexts) {
    auto dated = record("Eken", "p1");
    dated.inspectionResult = "Godkänd";
    dated.documentType = "OVK – protokoll!";
    // Disabled leaves out the compliance side altogether, which is why the last check expects no
    // entries on the property while both journal entries are there.
    confirm({dated, record("Asken", "p1", "ovk", "")}, {property("p1")}, DocComplianceImportMode::Disabled);
    const QList<Json> entries = journal();
    ASSERT_EQ(entries.size(), 2);
    // The document type becomes a tag in lower case, with the dash and spaces between its words
    // reduced to one underscore and the closing "!" dropped: "OVK – protokoll!" gives
    // "ovk_protokoll". Swedish letters are kept, as in "godkänd".
    EXPECT_EQ(entries[0]["tags"], Json({"kontrollpunkt", "ovk_protokoll", "godkänd", "compliance"}));
    EXPECT_EQ(entries[0]["transcript"], "Eken • OVK – protokoll! • Resultat: Godkänd • Datum: 2024-01-10");
    EXPECT_EQ(entries[0]["actionType"], "Godkänd");
    // The second record states no result, so its action falls back on "Kontroll".
    EXPECT_EQ(entries[1]["actionType"], "Kontroll");
    EXPECT_TRUE(entriesOnBackend("p1").empty());
}

// Only a role that may change the company's compliance entries imports; any other writes nothing.
TEST_F(DocImportConfirmationTest, TheImportChecksTheRightsOfTheComplianceScreen) {
    m_backend.state<test::PropertiesState>().put(property("p1").toJson());
    const struct {
        Role role;
        bool allowed;
    } cases[] = {
        {Role::admin, true},
        {Role::forvaltare, true},
        {Role::drifttekniker, true},
        {Role::fastighetsskotare, false},
        {Role::fastighetsskotareSimpel, false},
        {Role::myndighet, false},
        {Role::dsoIt, false},
        {Role::revisor, false},
        {Role::esg, false},
    };
    for (const auto& c : cases) {
        // Requests are cleared for each role, so the count below covers this role's import and not
        // the setup or the roles before it.
        m_backend.clearRequests();
        m_access = accessOf(c.role);
        const auto result = confirm({record("Eken", "p1", "ovk", "")}, {property("p1")});
        qsizetype writes = 0;
        // Whatever is not a GET counts as a write. Only "more than none" is asked for, because the
        // same record is imported for each role and the later ones find its journal entry already
        // made.
        for (const test::ReceivedRequest& request : m_backend.requests())
            writes += request.method == "GET" ? 0 : 1;
        EXPECT_EQ(writes > 0, c.allowed) << roleName(c.role).toStdString();
        EXPECT_EQ(result.remaining.isEmpty(), c.allowed) << roleName(c.role).toStdString();
        if (!c.allowed) {
            EXPECT_EQ(
                result.failure,
                "Du har inte behörighet att skapa journal- eller Zezavovazar-poster för det här bolaget.");
        }
    }
    // Without any access context the import has to refuse as well, rather than treat the absence
    // of limits as permission.
    m_access = nullptr;
    EXPECT_TRUE(confirm({record("Eken", "p1")}, {property("p1")}).failure.has_value());
}

// A check of the same category that someone keeps by hand is updated with what the document says;
// its own settings, notes, files and work order stay. With one entry per document it stays apart.
TEST_F(DocImportConfirmationTest, AnImportUpdatesTheManualCheckOfItsCategory) {
    const Json manual =
        Json::array({{{"id", "p1-energi"},
                      {"title", "Energideklaration (huset)"},
                      {"regulation", "Lag (2006:985)"},
                      {"categoryId", "energideklaration"},
                      {"notes", "Upprättad av Energiexperten.\n\nBilagor:\n- ed.pdf | url=/d/ed.pdf"},
                      {"lastPerformed", "2015-01-01T00:00:00.000"},
                      {"cycleDays", 3650},
                      {"warningDays", 365},
                      {"repeatable", true},
                      {"dataSource", "manual"},
                      {"taskWorkOrderId", "wo-1"}}});
    // The record differs from the manual check in its date, energy class and validity, so the
    // checks below can tell what was taken from the document from what was kept.
    auto energy = record("Fålhagen", "p1", "energideklaration", "2024-03-15");
    energy.documentType = "Energideklaration";
    energy.energyClass = "C";
    energy.primaryEnergy = "92";
    energy.atemp = "2 450 m²";
    energy.validUntil = "2034-03-15";
    const auto result = confirm({energy}, {property("p1", manual)});
    EXPECT_EQ(result.counts.updated, 1);
    const Json entries = entriesOnBackend("p1");
    ASSERT_EQ(entries.size(), 1u);
    const Json& check = entries[0];
    EXPECT_EQ(check["id"], "p1-energi");
    EXPECT_EQ(check["title"], "Energideklaration (huset)");
    EXPECT_EQ(check["regulation"], "Lag (2006:985)");
    EXPECT_EQ(check["notes"], manual[0]["notes"]);
    EXPECT_EQ(check["warningDays"], 365);
    EXPECT_EQ(check["taskWorkOrderId"], "wo-1");
    EXPECT_EQ(check["dataSource"], "manual");
    EXPECT_EQ(check["lastPerformed"], "2024-03-15T00:00:00.000");
    // The end date stated in the document wins over the interval: 3650 days from 2024-03-15 would
    // end on 2034-03-13, two days earlier because of the leap days in 2028 and 2032.
    EXPECT_EQ(check["nextDue"], "2034-03-15T00:00:00.000");
    // "2 450 m²" has to come through as the number 2450, with the space between the digits and the
    // unit removed.
    EXPECT_EQ(check["greenLoan"]["inputs"]["atemp"], 2450) << check["greenLoan"].dump();

    // The same manual check on a second property, this time with separateEntries set: the import
    // adds its own entry beside the manual one, which makes two.
    m_backend.state<test::PropertiesState>().put(property("p2", manual).toJson());
    const auto separate = confirm({record("Eken", "p2", "energideklaration")}, {property("p2", manual)},
                                  DocComplianceImportMode::CreateAlongsideCommit, true);
    EXPECT_EQ(separate.counts.created, 1);
    EXPECT_EQ(entriesOnBackend("p2").size(), 2u);
}

// The interval and warning days of a check are its user's: an import that does not state them
// keeps the check's own, and a new check takes those of its own kind whichever record of the
// document comes first (the review chooses the category of the first one).
TEST_F(DocImportConfirmationTest, AChecksIntervalAndWarningDaysStayUnlessTheDocumentStatesThem) {
    const Json legionella{{"id", "leg"},
                          {"title", "Legionella – provtagning varmvatten"},
                          {"categoryId", "legionella"},
                          {"lastPerformed", "2025-06-01T00:00:00.000"},
                          {"cycleDays", 180},
                          {"warningDays", 30},
                          {"dataSource", "manual"}};
    // An interval of 90 days differs from the 180 that a new legionella check gets, so the case
    // shows that the check's own value was kept and not set anew.
    Json imported = legionella;
    imported["dataSource"] = "doc_import";
    imported["cycleDays"] = 90;
    Json lift = legionella;
    // The lift check has 365 and 91 days, while a new check of this category gets 730 and 90 in
    // the table below. Falling back on those values would therefore be noticed.
    lift["categoryId"] = "hissar_motordrivna";
    lift["cycleDays"] = 365;
    lift["warningDays"] = 91;
    // Where the document states an interval, a year counts as 365 days and a month as 30: "2 år"
    // gives 730 and "6 mån" gives 180. The warning days of an existing check stay at 30 even then.
    // A category carried over from the first record would show too, since radon's interval is
    // 3650.
    const struct {
        const char* what;
        std::optional<Json> check;
        const char* categoryId;
        const char* interval;
        const char* firstKind; // the category the review chose from the first record
        int cycleDays;
        int warningDays;
    } cases[] = {
        {"a check kept by hand", legionella, "legionella", "", nullptr, 180, 30},
        {"the same when a radon record came first", legionella, "legionella", "", "radon", 180, 30},
        {"the same when it came first itself", legionella, "legionella", "", "legionella", 180, 30},
        {"a lift check whose kind has a default", lift, "hissar_motordrivna", "", nullptr, 365, 91},
        {"a check an earlier import made", imported, "legionella", "", "radon", 90, 30},
        {"the document states the interval", legionella, "legionella", "2 år", "radon", 730, 30},
        {"a new check, another kind first", std::nullopt, "legionella", "", "radon", 180, 90},
        {"a new check, its own kind first", std::nullopt, "legionella", "", "legionella", 180, 90},
        {"a new check without a built-in kind", std::nullopt, "hissar_motordrivna", "", "radon", 730, 90},
        {"a new check, the interval stated", std::nullopt, "legionella", "6 mån", nullptr, 180, 90},
    };
    int next = 0;
    for (const auto& c : cases) {
        // Each case gets a property of its own, p1 to p10, so no case finds the check or the
        // journal entry of another.
        const QByteArray fingerprint = QByteArray("p") + QByteArray::number(++next);
        const Json entries = c.check ? Json::array({*c.check}) : Json::array();
        m_backend.state<test::PropertiesState>().put(property(fingerprint.constData(), entries).toJson());
        auto document = record("Eken", fingerprint.constData(), c.categoryId, "2026-01-05");
        document.interval = c.interval;
        const auto result = confirm({document}, {property(fingerprint.constData(), entries)},
                                    DocComplianceImportMode::CreateAlongsideCommit, false,
                                    c.firstKind ? std::optional(builtIn(c.firstKind)) : std::nullopt);
        // Some cases start with a check and others without, so either count may be the one that is
        // 1, but exactly one entry is written.
        EXPECT_EQ(result.counts.created + result.counts.updated, 1) << c.what;
        const Json checks = entriesOnBackend(fingerprint.constData());
        ASSERT_EQ(checks.size(), 1u) << c.what;
        EXPECT_EQ(checks[0]["cycleDays"], c.cycleDays) << c.what;
        EXPECT_EQ(checks[0]["warningDays"], c.warningDays) << c.what;
        EXPECT_EQ(checks[0]["lastPerformed"], "2026-01-05T00:00:00.000") << c.what;
        // No case states an end date, so the next due date must follow from the inspection date
        // and the interval expected for that case.
        EXPECT_EQ(checks[0]["nextDue"], dueAfter("2026-01-05", c.cycleDays).toStdString()) << c.what;
    }
}

// The local midnight `days` from today, as the import writes dates, and as a document writes it.
Timestamp dayFromToday(int days) {
    // QDate counts in calendar days, so the result is a midnight even when the clocks change in
    // between; adding multiples of 24 hours could land an hour off.
    const QDate date = QDate::currentDate().addDays(days);
    return Timestamp::local(date.year(), date.month(), date.day());
}
// Gives the day dayFromToday gives for the same number, but as yyyy-MM-dd. A test can thus put one
// form into the record and expect the other in the stored entry.
QString documentDate(int daysFromToday) {
    return QDate::currentDate().addDays(daysFromToday).toString(Qt::ISODate);
}

// The check an import finds: none, or one kept by hand or made by an earlier import, still valid or
// overdue.
struct CheckState {
    // Becomes the first half of a test name, so it may hold only letters, digits and underscores
    // and must differ from the other states.
    const char* name;
    std::optional<int> dueInDays; // none: there is no check yet
    const char* dataSource = "manual";
};
// An existing check is tried as valid and as overdue, because a failed result moves the first
// one's due date to today but must leave the second one's earlier date alone.
const CheckState checkStates[] = {
    {"NoCheck", std::nullopt},
    {"StillValid", 200},
    {"StillValidFromAnImport", 200, "doc_import"},
    {"Overdue", -30},
};

struct ResultCase {
    const char* name;
    // The result as the document writes it, put unchanged into the record and expected unchanged
    // in the note.
    const char* result;
    // How the check's note names what the result says; none for a pass.
    const char* notPassed;
};
// Looking for the word "godkänd" would not do: "Ej godkänd" and "Godkänd: Nej" contain it and are
// failures, and others fail without it. A text that says neither gets a wording of its own, but it
// does not mark the check done either.
const ResultCase resultCases[] = {
    {"Passed", "Godkänd", nullptr},
    {"EjGodkand", "Ej godkänd", "ej godkänd"},
    {"OmbesiktningKravs", "Ombesiktning krävs", "ej godkänd"},
    {"SotningEjMojlig", "Ej godk. – sotning ej möjlig", "ej godkänd"},
    {"GodkandNej", "Godkänd: Nej", "ej godkänd"},
    {"Anvandningsforbud", "Användningsförbud", "ej godkänd"},
    {"NyttjandeforbudWithoutDots", "Nyttjandeforbud", "ej godkänd"},
    {"Nyttjandeforbud", "Nyttjandeförbud", "ej godkänd"},
    {"Unreadable", "Se protokoll s. 3", "ej bekräftad som godkänd"},
};

// Whether the check's tile, opened, shows the text.
bool tileShows(const ComplianceEntry& check, const QString& text) {
    // The container is declared before the tile that is built on it, so it is destroyed after the
    // tile.
    ProviderContainer container;
    compliance::ComplianceEntryTile tile(container, check, true, false, {}, {}, true);
    // The search goes through all levels of child widgets, so it does not matter how deep in the
    // tile the notes are placed. The text may be part of a longer label.
    const QList<QLabel*> labels = tile.findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(),
                       [&](const QLabel* label) { return label->text().contains(text); });
}

// Each pair of state and result is a test of its own with a new fixture, so its backend and
// journal start without anything from the other pairs.
class ImportResultTest : public DocImportConfirmationTest,
                         public ::testing::WithParamInterface<std::tuple<CheckState, ResultCase>> {};

// Only a result that says passed marks the check done until the document's date. Any other leaves
// it not done and due now (an overdue check keeps its earlier date), with the result first among
// its notes, which the check's tile shows: once, however often the document is imported.
TEST_P(ImportResultTest, OnlyAPassMarksTheCheckDone) {
    const auto& [state, result] = GetParam();
    // Far from the document's date of ten days ago, so the checks can tell a kept date from one
    // the import wrote.
    const Timestamp lastDone = dayFromToday(-1000);
    Json entries = Json::array();
    if (state.dueInDays) {
        entries.push_back({{"id", "ovk"},
                           {"title", "OVK (Ventilation)"},
                           {"categoryId", "ovk"},
                           {"notes", "Aggregat på vinden."},
                           {"lastPerformed", lastDone.toIso8601().toStdString()},
                           {"nextDue", dayFromToday(*state.dueInDays).toIso8601().toStdString()},
                           {"cycleDays", 1095},
                           {"dataSource", state.dataSource}});
    }
    m_backend.state<test::PropertiesState>().put(property("p1", entries).toJson());
    auto inspection = record("Gottsunda 6:12", "p1", "ovk", "");
    inspection.inspectionDate = documentDate(-10);
    // The stated end date is set apart from the other possible answers: counting 1095 days from an
    // inspection ten days ago would give 1085 days from today, and the valid check is due in 200.
    inspection.validUntil = documentDate(600);
    inspection.inspectionResult = QString::fromUtf8(result.result);

    // The second round passes in the same reviewed copy, although the backend by then holds what
    // the first round wrote. The same expectations must hold again: one check, one note, the same
    // dates.
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        const auto outcome = confirm({inspection}, {property("p1", entries)});
        EXPECT_EQ(outcome.failure, std::nullopt);
        // With no check at the start, the first round creates one and the second updates it, so
        // only the sum is fixed.
        EXPECT_EQ(outcome.counts.created + outcome.counts.updated, 1);
        const Json checks = entriesOnBackend("p1");
        ASSERT_EQ(checks.size(), 1u);
        const Json& check = checks[0];
        const ComplianceEntry shown = ComplianceEntry::fromRaw(check, "p1");
        const Timestamp now = Timestamp::now();
        if (!result.notPassed) {
            EXPECT_EQ(check["lastPerformed"], dayFromToday(-10).toIso8601().toStdString());
            EXPECT_EQ(check["nextDue"], dayFromToday(600).toIso8601().toStdString());
            EXPECT_EQ(shown.severity(now), ComplianceSeverity::ok);
            continue;
        }
        const QString note = QStringLiteral("Kontroll %1 %2: %3")
                                 .arg(documentDate(-10), QString::fromUtf8(result.notPassed),
                                      QString::fromUtf8(result.result));
        // Due today at the latest: a check due in 200 days gives min(200, 0) = 0, one overdue by
        // 30 days stays at -30, and a new check gets 0.
        const Timestamp due = dayFromToday(state.dueInDays ? std::min(*state.dueInDays, 0) : 0);
        EXPECT_EQ(check["nextDue"], due.toIso8601().toStdString());
        // Today's midnight has already passed, so a check due today counts as overdue at once.
        EXPECT_EQ(shown.severity(now), ComplianceSeverity::overdue);
        ASSERT_TRUE(shown.notes);
        // Whole lines are compared, so a second copy of the note would be counted even if other
        // notes stood between the two.
        EXPECT_EQ(shown.notes->split('\n').count(note), 1) << shown.notes->toStdString();
        EXPECT_TRUE(shown.notes->startsWith(note));
        EXPECT_TRUE(tileShows(shown, note));
        EXPECT_FALSE(check.contains("taskWorkOrderCompletionCommitId"));
        if (state.dueInDays) {
            EXPECT_EQ(check["lastPerformed"], lastDone.toIso8601().toStdString());
            EXPECT_EQ(check["dataSource"], state.dataSource);
            EXPECT_TRUE(shown.notes->endsWith("Aggregat på vinden."));
        } else {
            // A new check from a document that did not pass has no earlier date to keep, so it is
            // stored as not performed at all.
            EXPECT_TRUE(check["lastPerformed"].is_null());
            EXPECT_EQ(*shown.notes, note + "\nDokumenttyp: OVK\nResultat: " + result.result);
        }
    }
    // The journal tells of the inspection whatever its result, once.
    ASSERT_EQ(journal().size(), 1);
}

// Four states and nine results give 36 tests.
INSTANTIATE_TEST_SUITE_P(CheckByResult, ImportResultTest,
                         ::testing::Combine(::testing::ValuesIn(checkStates),
                                            ::testing::ValuesIn(resultCases)),
                         [](const auto& info) {
                             // Joins the two names, for example "Overdue_GodkandNej", so a failing
                             // pair can be read from the test's name.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// A check without end date keeps it when a document that states none is imported again; a
// declaration's energy class is no result that fails it.
TEST_F(DocImportConfirmationTest, ACheckWithoutEndDateStaysSoUnlessTheDocumentStatesOne) {
    // The last day of the year 9999 is how a check without end date is stored. Keeping it matters
    // because the interval would otherwise supply one: 3650 days from 2023-11-02 end on
    // 2033-10-30.
    const char* permanent = "9999-12-31T00:00:00.000Z";
    const Json radon{{"id", "radon"},
                     {"title", "Radon"},
                     {"categoryId", "radon"},
                     {"lastPerformed", "2023-11-02T00:00:00.000"},
                     {"nextDue", permanent},
                     {"cycleDays", 3650},
                     {"dataSource", "doc_import"}};
    const struct {
        const char* what;
        const char* categoryId;
        const char* result;
        const char* validUntil;
        std::optional<QString> nextDue; // none: due today
    } cases[] = {
        {"the same measurement, passed", "radon", "Godkänd", "", permanent},
        {"the same measurement without a result", "radon", "", "", permanent},
        {"a date the document states", "radon", "Godkänd", "2033-11-02", "2033-11-02T00:00:00.000"},
        {"a failed measurement", "radon", "Ej godkänd", "", std::nullopt},
        {"a declaration whose result is its class", "energideklaration", "Energiklass: C", "2033-11-02",
         "2033-11-02T00:00:00.000"},
    };
    int next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray fingerprint = QByteArray("p") + QByteArray::number(++next);
        Json check = radon;
        // The stored check takes the category of the case, so the import finds it and updates it;
        // otherwise the declaration would get an entry of its own and the updated count would be
        // 0.
        check["categoryId"] = c.categoryId;
        const Json entries = Json::array({check});
        m_backend.state<test::PropertiesState>().put(property(fingerprint.constData(), entries).toJson());
        auto measurement = record("Luthagen", fingerprint.constData(), c.categoryId, "2023-11-02");
        measurement.inspectionResult = QString::fromUtf8(c.result);
        measurement.validUntil = QString::fromUtf8(c.validUntil);
        EXPECT_EQ(confirm({measurement}, {property(fingerprint.constData(), entries)}).counts.updated, 1);
        const Json stored = entriesOnBackend(fingerprint.constData());
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]["nextDue"], c.nextDue.value_or(dayFromToday(0).toIso8601()).toStdString());
    }
}

// A document that repeats a row is one inspection: one journal entry, one check and one set of
// rules, and both records leave the review. Rows that differ are imported each.
TEST_F(DocImportConfirmationTest, ARowTheDocumentRepeatsIsImportedOnce) {
    m_backend.state<test::PropertiesState>().put(property("p1").toJson());
    auto row = record("Eken", "p1");
    row.street = "Storgatan 5";
    // Lets one record teach two rules, one for its name and one for its street, which is what the
    // last checks count.
    row.teaches = Teaches::NameAndStreet;
    row.fingerprint = "rad-1";
    auto repeated = row;
    // The row's fingerprint and review id differ between the repeats and must not make them
    // different inspections.
    repeated.fingerprint = "rad-2";
    repeated.reviewId = 7;
    auto radon = row;
    radon.categoryId = "radon";
    const auto result = confirm({row, repeated, radon}, {property("p1")});
    EXPECT_EQ(result.failure, std::nullopt);
    // Three records count as imported although only two journal entries exist: the repeated row is
    // done as well and has to leave the review with the others.
    EXPECT_EQ(result.imported.size(), 3);
    EXPECT_TRUE(result.remaining.isEmpty());
    EXPECT_EQ(journal().size(), 2);
    const Json checks = entriesOnBackend("p1");
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0]["categoryId"], "ovk");
    EXPECT_EQ(checks[1]["categoryId"], "radon");
    EXPECT_EQ(importSummary(result.counts), "2 zevivov skapade, 1 post fanns redan i journalen, "
                                            "2 regelcenter-poster skapade från dokumentet.");
    // All three records have the same name and street, so they yield two rules together and not
    // two each.
    const QList<ImportMappingRule> rules = rulesFromImport(result.imported);
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[0].sourcePattern, "Eken");
    EXPECT_EQ(rules[1].sourcePattern, "Storgatan 5");
}

// A colleague who saves a note while the import runs keeps it: the import writes its entry onto
// the record as the store holds it then, not onto the copy the review began with.
TEST_F(DocImportConfirmationTest, AColleaguesNoteSavedDuringTheImportIsKept) {
    const Json electrical = Json::array({{{"id", "el"},
                                          {"title", "Elanläggning – noggrann kontroll"},
                                          {"categoryId", "elanlaggning_besiktning"},
                                          {"dataSource", "manual"}}});
    m_backend.state<test::PropertiesState>().put(property("p1", electrical).toJson());
    // The copy the review works on, taken before the colleague's change. It is passed to confirm
    // further down although it is out of date by then.
    const QList<PropertyWebsiteRecord> reviewed = awaitResult(m_inventory->load("c1"));

    // A folder, store and client of their own make the colleague a second computer: the two stores
    // share nothing but the backend.
    QTemporaryDir colleagueFolder;
    const auto colleague = std::make_shared<PropertyInventoryStore>(
        std::make_shared<PreferenceStore>(colleagueFolder.path()),
        ApiClient::create({.baseUrl = m_backend.baseUrl(), .headers = test::bearerHeaders(m_backend)}),
        [] { return makeReadyTask(QStringList{"c1"}); });
    awaitResult(colleague->load("c1"));
    const auto noted = awaitResult(colleague->updateRecord(
        "c1", "p1",
        [](const std::optional<PropertyWebsiteRecord>& latest) -> std::optional<PropertyWebsiteRecord> {
            // The payload is copied, changed and wrapped again, so the record handed in stays as
            // it was. The colleague's store has loaded p1 before this, which is why the record is
            // used without a test for its presence.
            Json payload = *latest->rawPayload;
            payload["complianceEntries"][0]["notes"] = "Jordfelsbrytare byts i vår.";
            return latest->copyWith({.rawPayload = makeRawPayload(std::move(payload))});
        }));
    // If the note did not reach the backend, the rest would prove nothing, so the test stops here.
    ASSERT_TRUE(noted && !noted->backendFailed);
    // The list this console shows reloads while the import runs.
    awaitResult(m_inventory->load("c1"));

    const auto result = confirm({record("Luthagen", "p1", "radon")}, reviewed);
    EXPECT_EQ(result.counts.created, 1);
    const Json entries = entriesOnBackend("p1");
    ASSERT_EQ(entries.size(), 2u);
    // The note is in neither the record nor the reviewed copy passed to confirm, so it can survive
    // only if the new entry is added to the newer state of the property.
    EXPECT_EQ(entries[0]["notes"], "Jordfelsbrytare byts i vår.");
    EXPECT_EQ(entries[1]["categoryId"], "radon");
}

// A journal entry whose answer was lost is found on the backend under the id its record keeps: the import
// is told written, and the entry is sent no second time.
TEST_F(DocImportConfirmationTest, AnEntryWhoseAnswerWasLostIsWrittenOnce) {
    m_backend.state<test::PropertiesState>().put(property("p1").toJson());
    m_backend.addFault("POST", "/api/zevivov", test::Fault::answerLost());
    const auto confirmed = confirm({record("Eken", "p1")}, {property("p1")});
    EXPECT_EQ(confirmed.failure, std::nullopt);
    EXPECT_TRUE(confirmed.remaining.isEmpty());
    EXPECT_EQ(confirmed.counts.created, 1);
    EXPECT_EQ(journal().size(), 1);
    // The POST requests are counted as well as the journal, so the test shows that nothing was
    // sent again and not merely that one entry is stored.
    qsizetype sent = 0;
    for (const test::ReceivedRequest& request : m_backend.requests())
        sent += request.method == "POST" && request.path == "/api/zevivov" ? 1 : 0;
    EXPECT_EQ(sent, 1);
}

} // namespace
} // namespace vemlok::document_import
