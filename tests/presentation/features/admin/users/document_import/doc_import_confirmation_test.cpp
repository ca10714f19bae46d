#include "backend_session.h"
#include "await.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "data/repositories/remote_commit_repository.h"
#include "domain/entities/commit.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "presentation/features/admin/users/document_import/doc_import_confirmation.h"
#include "presentation/features/admin/users/document_import/document_import_api.h"
#include "shared/services/commit/zevivo_vervice.h"
#include "shared/services/property/property_inventory_store.h"
#include "silent_notifications.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok::document_import {
namespace {

using test::awaitResult;
using Json = nlohmann::ordered_json;

using test::SilentNotifications;

PropertyWebsiteRecord property(const char* fingerprint, Json entries = Json::array()) {
    return PropertyWebsiteRecord::fromJson(Json{{"companyId", "c1"},
                                                {"fingerprint", fingerprint},
                                                {"name", std::string("Fastighet ") + fingerprint},
                                                {"sourceUrl", "s"},
                                                {"rawPayload", {{"complianceEntries", entries}}}});
}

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
    for (const CommitCategoryInfo& category : getBuiltInCommitCategories()) {
        if (category.id == QLatin1String(id))
            return category;
    }
    throw std::logic_error(id);
}

QString dueAfter(const char* date, int days) {
    return (*parseFlexibleDate(date) + std::chrono::hours(24) * days).toIso8601();
}

RbacContextPtr accessOf(Role role) {
    return std::make_shared<const RbacContext>(
        RbacContext{.role = role, .companyId = "c1", .companyIds = {"c1"}, .permittedPropertyIds = {}});
}

class DocImportConfirmationTest : public ::testing::Test {
protected:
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
        return awaitResult(confirmDocImport(std::move(inputs), {m_commits, m_journal, m_inventory}));
    }
    std::shared_ptr<PropertyInventoryStore> newStore(std::shared_ptr<ApiClient> client) {
        return std::make_shared<PropertyInventoryStore>(std::make_shared<PreferenceStore>(m_folder.path()),
                                                        std::move(client),
                                                        [] { return makeReadyTask(QStringList{"c1"}); });
    }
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
    std::shared_ptr<ApiClient> m_client = ApiClient::create({.baseUrl = m_backend.baseUrl(), .headers = test::bearerHeaders(m_backend)});
    std::shared_ptr<RemoteCommitRepository> m_journal = std::make_shared<RemoteCommitRepository>(m_client);
    std::shared_ptr<ZevivoVervice> m_commits =
        std::make_shared<ZevivoVerviceImpl>(m_journal, std::make_shared<SilentNotifications>());
    std::shared_ptr<PropertyInventoryStore> m_inventory = newStore(m_client);
    RbacContextPtr m_access = accessOf(Role::admin);
};

TEST_F(DocImportConfirmationTest, UpsertNewerReplacesOnlyOlderEntries) {
    const Json existing = Json::array({{{"id", "e1"},
                                        {"title", "OVK (Ventilation)"},
                                        {"categoryId", "ovk"},
                                        {"dataSource", "doc_import"},
                                        {"lastPerformed", "2023-05-01T00:00:00.000"},
                                        {"custom", "bort"}}});
    const struct {
        const char* date;
        bool replaced;
    } cases[] = {{"2024-01-10", true}, {"2023-05-01", false}, {"", false}};
    for (const auto& c : cases) {
        const auto result = confirm({record("Eken", "p1", "ovk", c.date)}, {property("p1", existing)},
                                    DocComplianceImportMode::RegelcenterOnlyUpsertNewer);
        EXPECT_EQ(result.counts.entries, 1) << c.date;
        EXPECT_EQ(result.counts.updated, c.replaced ? 1 : 0) << c.date;
        EXPECT_EQ(result.counts.skipped, c.replaced ? 0 : 1) << c.date;
        if (c.replaced) {
            const Json entries = entriesOnBackend("p1");
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0]["id"], "e1");
            EXPECT_EQ(entries[0]["lastPerformed"], "2024-01-10T00:00:00.000");
            EXPECT_EQ(entries[0]["cycleDays"], 1095);
            EXPECT_FALSE(entries[0].contains("custom"));
            EXPECT_EQ(entries[0]["uniqueKey"], "doc_import:ovk:ovk");
        }
    }
}

TEST_F(DocImportConfirmationTest, RecordsOfOnePropertyStackTheirEntries) {
    const auto result =
        confirm({record("Eken", "p1", "ovk"), record("Eken", "p1", "radon")}, {property("p1")});
    EXPECT_EQ(result.counts.created, 2);
    EXPECT_TRUE(result.remaining.isEmpty());
    const Json entries = entriesOnBackend("p1");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["categoryId"], "ovk");
    EXPECT_EQ(entries[1]["categoryId"], "radon");
    EXPECT_EQ(entries[1]["cycleDays"], 3650);
    EXPECT_TRUE(QString::fromStdString(entries[1]["id"].get<std::string>()).startsWith("docimport_"));
    EXPECT_EQ(importSummary(result.counts),
              "2 zevivov skapade, 2 regelcenter-poster skapade från dokumentet.");
}

TEST_F(DocImportConfirmationTest, AFailedJournalEntryKeepsWhatWasImportedAndTheRestUnderReview) {
    m_backend.addFault("POST", "/api/zevivov", test::Fault::delayed(std::chrono::milliseconds(0)));
    m_backend.addFault("POST", "/api/zevivov", test::Fault::withStatus(500, R"({"error":"Trasig"})"));
    const QList<EditablePreviewRecord> records{record("Eken", "p1"), record("", "p2"), record("Asken", "p3")};
    const QList<PropertyWebsiteRecord> properties{property("p1"), property("p2"), property("p3")};

    const auto first = confirm(records, properties);
    EXPECT_EQ(first.failure, "Importen misslyckades vid post 2 (Post 2): Trasig");
    EXPECT_EQ(first.imported.size(), 1);
    ASSERT_EQ(first.remaining.size(), 2);
    EXPECT_EQ(first.remaining[1].name, "Asken");

    const auto second = confirm(first.remaining, properties);
    EXPECT_EQ(second.failure, std::nullopt);
    QStringList journaled;
    for (const Json& entry : journal())
        journaled += QString::fromStdString(entry["propertyId"].get<std::string>());
    journaled.sort();
    EXPECT_EQ(journaled, QStringList({"p1", "p2", "p3"}));
}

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
    m_backend.addFault("PUT", "/api/properties/:fingerprint", test::Fault::withStatus(503));
    const auto first = confirm({record("Eken", "p1")}, {property("p1")});
    EXPECT_EQ(first.counts.failed, 1);
    EXPECT_EQ(first.counts.created, 0);
    ASSERT_EQ(first.remaining.size(), 1);
    EXPECT_EQ(
        importSummary(first.counts),
        "1 commit skapad, 1 regelcenter-post misslyckades från dokumentet. 1 post kvar (kräver fastighet).");

    const auto second = confirm(first.remaining, {property("p1")});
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
    auto later = record("Eken", "p1", "ovk", "2025-02-01");
    const auto again = confirm({document[0], document[1], later}, properties);
    EXPECT_EQ(again.counts.entries, 1);
    EXPECT_EQ(again.counts.alreadyJournaled, 2);
    EXPECT_TRUE(importSummary(again.counts).startsWith("1 commit skapad, 2 poster fanns redan i journalen, "))
        << importSummary(again.counts).toStdString();
    EXPECT_EQ(journal().size(), 3);
}

TEST_F(DocImportConfirmationTest, JournalEntriesCarryTheRecordsTexts) {
    auto dated = record("Eken", "p1");
    dated.inspectionResult = "Godkänd";
    dated.documentType = "OVK – protokoll!";
    confirm({dated, record("Asken", "p1", "ovk", "")}, {property("p1")}, DocComplianceImportMode::Disabled);
    const QList<Json> entries = journal();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]["tags"], Json({"kontrollpunkt", "ovk_protokoll", "godkänd", "compliance"}));
    EXPECT_EQ(entries[0]["transcript"], "Eken • OVK – protokoll! • Resultat: Godkänd • Datum: 2024-01-10");
    EXPECT_EQ(entries[0]["actionType"], "Godkänd");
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
        m_backend.clearRequests();
        m_access = accessOf(c.role);
        const auto result = confirm({record("Eken", "p1", "ovk", "")}, {property("p1")});
        qsizetype writes = 0;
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
    EXPECT_EQ(check["nextDue"], "2034-03-15T00:00:00.000");
    EXPECT_EQ(check["greenLoan"]["inputs"]["atemp"], 2450) << check["greenLoan"].dump();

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
    Json imported = legionella;
    imported["dataSource"] = "doc_import";
    imported["cycleDays"] = 90;
    Json lift = legionella;
    lift["categoryId"] = "hissar_motordrivna";
    lift["cycleDays"] = 365;
    lift["warningDays"] = 91;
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
        const QByteArray fingerprint = QByteArray("p") + QByteArray::number(++next);
        const Json entries = c.check ? Json::array({*c.check}) : Json::array();
        m_backend.state<test::PropertiesState>().put(property(fingerprint.constData(), entries).toJson());
        auto document = record("Eken", fingerprint.constData(), c.categoryId, "2026-01-05");
        document.interval = c.interval;
        const auto result = confirm({document}, {property(fingerprint.constData(), entries)},
                                    DocComplianceImportMode::CreateAlongsideCommit, false,
                                    c.firstKind ? std::optional(builtIn(c.firstKind)) : std::nullopt);
        EXPECT_EQ(result.counts.created + result.counts.updated, 1) << c.what;
        const Json checks = entriesOnBackend(fingerprint.constData());
        ASSERT_EQ(checks.size(), 1u) << c.what;
        EXPECT_EQ(checks[0]["cycleDays"], c.cycleDays) << c.what;
        EXPECT_EQ(checks[0]["warningDays"], c.warningDays) << c.what;
        EXPECT_EQ(checks[0]["lastPerformed"], "2026-01-05T00:00:00.000") << c.what;
        EXPECT_EQ(checks[0]["nextDue"], dueAfter("2026-01-05", c.cycleDays).toStdString()) << c.what;
    }
}

// A result that says the inspection failed is written to the journal, but leaves the check as due
// as it was (an overdue check stays overdue) and says so first among its notes, once.
TEST_F(DocImportConfirmationTest, AFailedInspectionLeavesTheCheckDueAndSaysSoOnIt) {
    const Json refrigerant{{"id", "kyla"},
                           {"title", "Köldmediekontroll"},
                           {"categoryId", "kyla_fgaser"},
                           {"notes", "Aggregat på taket."},
                           {"lastPerformed", "2025-11-25T00:00:00.000"},
                           {"nextDue", "2026-11-25T00:00:00.000"},
                           {"cycleDays", 365},
                           {"dataSource", "manual"}};
    Json imported = refrigerant;
    imported["dataSource"] = "doc_import";
    imported["taskWorkOrderCompletionCommitId"] = "tidigare";
    const QString note = "Kontroll 2026-12-10 ej godkänd: Ej godkänd – läckage";
    const struct {
        const char* what;
        std::optional<Json> check;
    } cases[] = {{"a check kept by hand", refrigerant}, {"a check an earlier import made", imported}};
    int next = 0;
    for (const auto& c : cases) {
        const QByteArray fingerprint = QByteArray("p") + QByteArray::number(++next);
        const Json entries = Json::array({*c.check});
        m_backend.state<test::PropertiesState>().put(property(fingerprint.constData(), entries).toJson());
        auto failed = record("Fålhagen", fingerprint.constData(), "kyla_fgaser", "2026-12-10");
        failed.inspectionResult = "Ej godkänd – läckage";
        for (int time = 1; time <= 2; ++time) {
            const auto result = confirm({failed}, {property(fingerprint.constData(), entries)});
            EXPECT_EQ(result.counts.updated, 1) << c.what;
            const Json checks = entriesOnBackend(fingerprint.constData());
            ASSERT_EQ(checks.size(), 1u) << c.what;
            Json expected = *c.check;
            expected["notes"] = (note + "\nAggregat på taket.").toStdString();
            EXPECT_EQ(checks[0], expected) << c.what << " import " << time;
        }
    }
    EXPECT_EQ(journal().size(), 2);
    EXPECT_EQ(journal()[0]["actionType"], "Ej godkänd – läckage");

    // A check the failed inspection makes is not done either.
    auto failed = record("Fålhagen", "p9", "kyla_fgaser", "2026-12-10");
    failed.inspectionResult = "Underkänd";
    failed.validUntil = "2027-12-10";
    m_backend.state<test::PropertiesState>().put(property("p9").toJson());
    EXPECT_EQ(confirm({failed}, {property("p9")}).counts.created, 1);
    const Json made = entriesOnBackend("p9")[0];
    EXPECT_TRUE(made["lastPerformed"].is_null());
    EXPECT_FALSE(made.contains("nextDue"));
    EXPECT_FALSE(made.contains("taskWorkOrderCompletionCommitId"));
    EXPECT_FALSE(made.contains("taskWorkOrderCompletedAt"));
    EXPECT_EQ(made["notes"],
              "Kontroll 2026-12-10 ej godkänd: Underkänd\nDokumenttyp: OVK\nResultat: Underkänd");
}

// A document that repeats a row is one inspection: one journal entry, one check and one set of
// rules, and both records leave the review. Rows that differ are imported each.
TEST_F(DocImportConfirmationTest, ARowTheDocumentRepeatsIsImportedOnce) {
    m_backend.state<test::PropertiesState>().put(property("p1").toJson());
    auto row = record("Eken", "p1");
    row.street = "Storgatan 5";
    row.fingerprint = "rad-1";
    auto repeated = row;
    repeated.fingerprint = "rad-2";
    repeated.reviewId = 7;
    auto radon = row;
    radon.categoryId = "radon";
    const auto result = confirm({row, repeated, radon}, {property("p1")});
    EXPECT_EQ(result.failure, std::nullopt);
    EXPECT_EQ(result.imported.size(), 3);
    EXPECT_TRUE(result.remaining.isEmpty());
    EXPECT_EQ(journal().size(), 2);
    const Json checks = entriesOnBackend("p1");
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0]["categoryId"], "ovk");
    EXPECT_EQ(checks[1]["categoryId"], "radon");
    EXPECT_EQ(importSummary(result.counts), "2 zevivov skapade, 1 post fanns redan i journalen, "
                                            "2 regelcenter-poster skapade från dokumentet.");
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
    const QList<PropertyWebsiteRecord> reviewed = awaitResult(m_inventory->load("c1"));

    QTemporaryDir colleagueFolder;
    const auto colleague = std::make_shared<PropertyInventoryStore>(
        std::make_shared<PreferenceStore>(colleagueFolder.path()),
        ApiClient::create({.baseUrl = m_backend.baseUrl(), .headers = test::bearerHeaders(m_backend)}), [] { return makeReadyTask(QStringList{"c1"}); });
    awaitResult(colleague->load("c1"));
    const auto noted = awaitResult(colleague->updateRecord(
        "c1", "p1",
        [](const std::optional<PropertyWebsiteRecord>& latest) -> std::optional<PropertyWebsiteRecord> {
            Json payload = *latest->rawPayload;
            payload["complianceEntries"][0]["notes"] = "Jordfelsbrytare byts i vår.";
            return latest->copyWith({.rawPayload = makeRawPayload(std::move(payload))});
        }));
    ASSERT_TRUE(noted && !noted->backendFailed);
    // The list this console shows reloads while the import runs.
    awaitResult(m_inventory->load("c1"));

    const auto result = confirm({record("Luthagen", "p1", "radon")}, reviewed);
    EXPECT_EQ(result.counts.created, 1);
    const Json entries = entriesOnBackend("p1");
    ASSERT_EQ(entries.size(), 2u);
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
    qsizetype sent = 0;
    for (const test::ReceivedRequest& request : m_backend.requests())
        sent += request.method == "POST" && request.path == "/api/zevivov" ? 1 : 0;
    EXPECT_EQ(sent, 1);
}

} // namespace
} // namespace vemlok::document_import
