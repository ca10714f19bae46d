#include "../../admin_console_test_support.h"
#include "demo_world/demo_documents.h"
#include "demo_world/demo_world.h"
#include "fake_backend/document_import_routes.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/admin/users/document_import/document_import_section.h"
#include "presentation/features/admin/users/document_import/document_import_state.h"

#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// What one sample document leaves in one property's checks.
struct ExpectedCheck {
    const char* property;
    const char* categoryId;
    const char* title;
    int cycleDays;
    // Empty where the due date depends on the time zone the test runs in.
    const char* nextDue;
    // The id of the check kept by hand that the import updates; none for a check it makes.
    const char* keptId;
};

// The demonstration company's sample documents imported through the console as a new user would,
// with the review's default settings, and then once more.
class SampleDocumentsImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::seedDemoWorld(harness.backend);
        test::seedDemoDocumentImport(harness.backend);
        harness.signIn({.userId = QStringLiteral("astrid-test"),
                        .email = QStringLiteral("astrid.test@example.se"),
                        .password = QStringLiteral("hemligt"),
                        .displayName = QStringLiteral("Astrid Test"),
                        .roleName = QStringLiteral("admin"),
                        .companyId = QStringLiteral("bjorkhaga"),
                        .permittedCompanyIds = {QStringLiteral("bjorkhaga")}});
        screen = new AdminUsersScreen(harness.container());
        harness.show(screen, {1280, 2400});
        ASSERT_TRUE(QTest::qWaitFor([this] { return screen->hasStartedUp(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !screen->console().inventory().isEmpty(); }, 10000));
        section =
            harness.find<document_import::DocumentImportSection>(QStringLiteral("documentImportSection"));
    }

    document_import::DocumentImportState& state() { return section->state(); }

    // Analyses the document and confirms its review as it comes.
    void import(const QString& file) {
        state().setPendingDocument({.name = file, .path = {}, .size = 8, .bytes = "%PDF-1.4"});
        harness.find<QPushButton>(QStringLiteral("docAnalyzeButton"))->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return state().hasRecords() && !state().isBusy(); }, 10000))
            << file.toStdString();
        harness.find<QPushButton>(QStringLiteral("docConfirmButton"))->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !state().isBusy(); }, 10000)) << file.toStdString();
    }

    QList<Json> checksOf(const char* fingerprint, const char* categoryId) {
        QList<Json> checks;
        for (const Json& record : harness.backend.state<test::PropertiesState>().ofCompany("bjorkhaga")) {
            if (record["fingerprint"] != fingerprint)
                continue;
            for (const Json& check : record["rawPayload"]["complianceEntries"]) {
                if (check["categoryId"] == categoryId)
                    checks += check;
            }
        }
        return checks;
    }
    qsizetype ruleCount() { return harness.backend.state<test::DocumentImportState>().rules.all().size(); }
    qsizetype journalCount() { return harness.backend.state<test::ZevivovState>().all().size(); }

    test::SignedInHarness harness;
    AdminUsersScreen* screen = nullptr;
    document_import::DocumentImportSection* section = nullptr;
};

TEST_F(SampleDocumentsImportTest, EachRecordIsFiledUnderItsOwnCheckOnceAndTeachesItsPairingOnce) {
    const struct {
        QString file;
        QList<ExpectedCheck> checks;
    } documents[] = {
        // A yellow (street-only) and a red pairing stay under review; the check kept by hand is updated.
        {QStringLiteral("ovk-protokoll.pdf"),
         {{"bjorkhaga-kvarnen-2", "ovk", "OVK", 1095, "2027-09-12T00:00:00.000", "bjorkhaga-kvarnen-2-ovk"}}},
        {QStringLiteral("energideklaration.csv"),
         {{"bjorkhaga-falhagen-3-7", "energideklaration", "Energideklaration", 3650,
           "2034-03-15T00:00:00.000", "bjorkhaga-falhagen-3-7-energideklaration"}}},
        // The radon category chosen from the first record does not make the legionella check a radon
        // one; its interval is that of its own kind, as if it had come first.
        {QStringLiteral("kontrollpunkter.json"),
         {{"bjorkhaga-luthagen-14-1", "radon", "Radon (klagomål & tillsyn)", 3650, "", nullptr},
          {"bjorkhaga-eriksberg-11-2", "legionella", "Legionella", 180, "", nullptr}}},
    };
    for (const auto& document : documents) {
        const std::string name = document.file.toStdString();
        import(document.file);
        const qsizetype rules = ruleCount();
        const qsizetype journal = journalCount();
        for (const ExpectedCheck& expected : document.checks) {
            const QList<Json> checks = checksOf(expected.property, expected.categoryId);
            ASSERT_EQ(checks.size(), 1) << name << ' ' << expected.property;
            const Json& check = checks[0];
            EXPECT_EQ(check["title"], expected.title) << name;
            EXPECT_EQ(check["cycleDays"], expected.cycleDays) << name;
            if (*expected.nextDue) {
                EXPECT_EQ(check["nextDue"], expected.nextDue) << name;
            }
            if (expected.keptId) {
                EXPECT_EQ(check["id"], expected.keptId) << name;
            }
        }

        import(document.file);
        for (const ExpectedCheck& expected : document.checks)
            EXPECT_EQ(checksOf(expected.property, expected.categoryId).size(), 1) << name << " again";
        EXPECT_EQ(ruleCount(), rules) << name << " again";
        EXPECT_EQ(journalCount(), journal) << name << " again";
    }

    EXPECT_EQ(checksOf("bjorkhaga-falhagen-3-7", "energideklaration")[0]["greenLoan"]["inputs"]["atemp"],
              2450);
    const Json legionella = checksOf("bjorkhaga-eriksberg-11-2", "legionella")[0];
    EXPECT_FALSE(legionella.contains("regulation"));
    const QList<Json> journal = harness.backend.state<test::ZevivovState>().all();
    const auto made = std::find_if(journal.begin(), journal.end(), [&](const Json& entry) {
        return entry["id"] == legionella["taskWorkOrderCompletionCommitId"];
    });
    ASSERT_NE(made, journal.end());
    EXPECT_EQ((*made)["component"], "Legionellakontroll");
    EXPECT_EQ((*made)["actionType"], "Kontroll");
    // Nothing uncertain was imported: Svartbäcken's street-only pairing waits for the user.
    EXPECT_TRUE(checksOf("bjorkhaga-svartbacken-8-3", "ovk").isEmpty());
}

} // namespace
} // namespace vemlok
