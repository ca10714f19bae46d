#include "../search/commit_search_fixture.h"
#include "core/json/json_reader.h"
#include "fake_backend/fault.h"
#include "fake_backend/properties_routes.h"
#include "presentation/features/compliance/compliance_entry_actions.h"
#include "presentation/features/compliance/compliance_entry_editor.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_inventory_store.h"
#include "stockholm_zone.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

// The entry editor: its rules, and the whole flow through the sheet against the fake backend.
namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

PropertyWebsiteRecord record(const char* fingerprint, const char* payload) {
    PropertyWebsiteRecord r{.companyId = QStringLiteral("c1"),
                            .fingerprint = QString::fromUtf8(fingerprint),
                            .name = QStringLiteral("Eken 1"),
                            .sourceUrl = QStringLiteral("https://example.se")};
    r.rawPayload = makeRawPayload(parseJson(QString::fromUtf8(payload)));
    return r;
}

TEST(ComplianceEditorRules, ANewEntryGetsItsDefaultsAndAnEditedOneKeepsItsKeys) {
    test::StockholmZone zone;
    const Timestamp now = Timestamp::local(2025, 5, 1, 9);
    const ComplianceEntry fresh = buildEditedEntry(std::nullopt,
                                                   {.title = QStringLiteral(" OVK "),
                                                    .warningDays = QStringLiteral("abc"),
                                                    .cycleDays = QStringLiteral("365")},
                                                   1700000000123);
    EXPECT_EQ(fresh.id, "entry_1700000000123");
    EXPECT_EQ(fresh.title, "OVK");
    EXPECT_EQ(fresh.warningDays, 90);
    EXPECT_EQ(fresh.cycleDays, 365);
    EXPECT_EQ(fresh.dataSource, "manual");
    EXPECT_TRUE(fresh.repeatable);
    EXPECT_FALSE(fresh.nextDue.has_value());

    ComplianceEntry web;
    web.id = QStringLiteral("w1");
    web.dataSource = QStringLiteral("web");
    web.uniqueKey = QStringLiteral("web:ovk");
    web.taskWorkOrderId = QStringLiteral("wo1");
    web.repeatable = false;
    const ComplianceEntry edited = buildEditedEntry(web,
                                                    {.title = QStringLiteral("OVK"),
                                                     .nextDue = QStringLiteral("2026-02-03"),
                                                     .warningDays = QStringLiteral("0"),
                                                     .cycleDays = QStringLiteral("30"),
                                                     .linkedCommitId = QStringLiteral("k1")},
                                                    1);
    EXPECT_EQ(edited.id, "w1");
    EXPECT_EQ(edited.dataSource, "manual");
    EXPECT_EQ(edited.uniqueKey, "web:ovk");
    EXPECT_EQ(edited.taskWorkOrderId, "wo1");
    EXPECT_FALSE(edited.repeatable);
    EXPECT_EQ(edited.warningDays, 0);
    EXPECT_EQ(edited.nextDue, Timestamp::local(2026, 2, 3));
    // The link's time was not known and stays so; a known one is kept.
    EXPECT_FALSE(edited.linkedCommitAt.has_value());
    const ComplianceEntry linked = buildEditedEntry(
        web, {.title = QStringLiteral("OVK"), .linkedCommitId = QStringLiteral("k1"), .linkedCommitAt = now},
        1);
    EXPECT_EQ(linked.linkedCommitAt, now);
}

TEST(ComplianceEditorRules, TheAssigneeHintComesFromTheCompanysRules) {
    const auto companyWide =
        record("__company_regelcenter__", R"({"companyRegelcenter":true,"defaultAssigneeRules":{
        "byCategory":{"ovk":{"id":"u1","name":"Olle"}},"byProperty":{"eken":{"id":"u2"}}}})");
    EXPECT_EQ(defaultAssigneeHint(companyWide, QStringLiteral("OVK"), "eken"),
              "Olle (standard för kontrolltypen)");
    EXPECT_EQ(defaultAssigneeHint(companyWide, std::nullopt, "eken"), "u2 (standard för fastigheten)");
    EXPECT_EQ(defaultAssigneeHint(companyWide, std::nullopt, "tallen"), std::nullopt);
    EXPECT_EQ(defaultAssigneeHint(std::nullopt, QStringLiteral("ovk"), "eken"), std::nullopt);
}

class ComplianceEditorFlowTest : public ::testing::Test {
protected:
    explicit ComplianceEditorFlowTest(QList<AuthUserRecord> users = {})
        : harness({assignableUsersProvider.overrideWith([users](Ref&) { return makeReadyTask(users); })}) {
        harness.signIn(Role::admin, "c1", {"c1"});
        page = new QWidget;
        harness.show(page, {900, 800});
        // A save still queued when the test ends would otherwise free the store from inside its own
        // queue; the stores of these tests stay for the run.
        static auto* stores = new std::vector<std::shared_ptr<PropertyInventoryStore>>;
        stores->push_back(harness.container().read(propertyInventoryStoreProvider));
    }

    PropertyWebsiteRecord seed(const PropertyWebsiteRecord& r) {
        harness.backend.state<test::PropertiesState>().put(r.toJson());
        return r;
    }
    QList<ComplianceEntry> stored(const char* fingerprint) {
        for (const Json& json : harness.backend.state<test::PropertiesState>().ofCompany("c1"))
            if (json.value("fingerprint", std::string()) == fingerprint)
                return extractComplianceEntries(PropertyWebsiteRecord::fromJson(json));
        return {};
    }
    // Opens the editor, fills the form with `fill` and presses the button.
    void runEditor(const PropertyWebsiteRecord& r, std::optional<ComplianceEntry> existing,
                   const std::function<void()>& fill, const char* button = "editorSave") {
        Task<void> flow =
            openEntryEditor(ComplianceActionEnv::forScreen(harness.container(), page), r, existing);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return harness.find("complianceEntryEditor") != nullptr; }, 10'000));
        fill();
        harness.find<QPushButton>(QString::fromLatin1(button))->click();
        test::awaitResult(std::move(flow));
    }

    test::StockholmZone zone;
    test::CommitSearchHarness harness;
    QWidget* page;
};

TEST_F(ComplianceEditorFlowTest, ANewOvkIsStoredAndItsJournalEntryLinkedBack) {
    const auto r = seed(record("eken", R"({"complianceEntries":[]})"));
    runEditor(r, std::nullopt,
              [&] { harness.find<QLineEdit>("editorTitle")->setText(QStringLiteral("OVK")); });

    const QList<ComplianceEntry> entries = stored("eken");
    ASSERT_EQ(entries.size(), 1);
    const ComplianceEntry& entry = entries[0];
    EXPECT_TRUE(entry.id.startsWith(QStringLiteral("entry_")));
    bool digits = false;
    entry.id.mid(6).toLongLong(&digits);
    EXPECT_TRUE(digits) << entry.id.toStdString();
    EXPECT_EQ(entry.warningDays, 90);
    EXPECT_EQ(entry.cycleDays, 365);
    EXPECT_EQ(entry.dataSource, "manual");
    EXPECT_TRUE(entry.repeatable);
    ASSERT_TRUE(entry.taskWorkOrderCompletionCommitId.has_value());
    bool published = false;
    for (const test::ReceivedRequest& request : harness.backend.requests())
        if (request.method == "POST" && request.path == "/api/zevivov")
            published = QString::fromStdString(request.json()["id"].get<std::string>()) ==
                        *entry.taskWorkOrderCompletionCommitId;
    EXPECT_TRUE(published);
}

TEST_F(ComplianceEditorFlowTest, ABlankTitleCannotBeSaved) {
    const auto r = seed(record("eken", R"({"complianceEntries":[]})"));
    Task<void> flow =
        openEntryEditor(ComplianceActionEnv::forScreen(harness.container(), page), r, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("complianceEntryEditor") != nullptr; }, 10'000));
    harness.find<QLineEdit>("editorTitle")->setText(QStringLiteral("   "));
    harness.find<QPushButton>("editorSave")->click();
    EXPECT_TRUE(harness.find("titleError")->isVisible());
    harness.find<QPushButton>("editorCancel")->click();
    test::awaitResult(std::move(flow));
    EXPECT_TRUE(stored("eken").isEmpty());
}

TEST_F(ComplianceEditorFlowTest, AStoredAssigneeStaysWhenNobodyCanBeAssigned) {
    const auto r = seed(record("eken", R"({"complianceEntries":[{"id":"e1","title":"OVK",
        "taskWorkOrderAssigneeId":"u9","taskWorkOrderAssigneeName":"Nils"}]})"));
    runEditor(r, extractComplianceEntries(r).at(0), [] {});
    EXPECT_EQ(stored("eken").at(0).taskWorkOrderAssigneeId, "u9");
}

TEST_F(ComplianceEditorFlowTest, ASaveTheBackendRefusesIsReportedAndTheFormComesBackWithTheInput) {
    const auto r = seed(record("eken", R"({"complianceEntries":[{"id":"e1","title":"OVK"}]})"));
    harness.backend.addFault("PUT", "/api/properties/eken", test::Fault::withStatus(503), 20);
    Task<void> flow = openEntryEditor(ComplianceActionEnv::forScreen(harness.container(), page), r,
                                      extractComplianceEntries(r).at(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("complianceEntryEditor") != nullptr; }, 10'000));
    harness.find<QLineEdit>("editorTitle")->setText(QStringLiteral("OVK med anmärkning"));
    harness.find<QPushButton>("editorSave")->click();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.snackBar().isEmpty(); }, 10'000));
    EXPECT_TRUE(harness.snackBar().startsWith(QStringLiteral("Compliance-posten är inte sparad")))
        << harness.snackBar().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("complianceEntryEditor") != nullptr; }, 10'000));
    EXPECT_EQ(harness.find<QLineEdit>("editorTitle")->text(), "OVK med anmärkning");
    EXPECT_EQ(stored("eken").at(0).title, "OVK");

    // Once the backend answers again, the same input is saved.
    harness.backend.clearFaults();
    harness.find<QPushButton>("editorSave")->click();
    test::awaitResult(std::move(flow));
    EXPECT_EQ(stored("eken").at(0).title, "OVK med anmärkning");
}

class ComplianceEditorWithUsersTest : public ComplianceEditorFlowTest {
protected:
    ComplianceEditorWithUsersTest()
        : ComplianceEditorFlowTest(
              {AuthUserRecord("u1", "a@b.se", QStringLiteral("Anna"), "admin", "c1", {}, {})}) {}
};

TEST_F(ComplianceEditorWithUsersTest, AnAssigneeNoLongerAssignableIsCleared) {
    const auto r = seed(record("eken", R"({"complianceEntries":[{"id":"e1","title":"OVK",
        "taskWorkOrderAssigneeId":"u9","taskWorkOrderAssigneeName":"Nils"}]})"));
    runEditor(r, extractComplianceEntries(r).at(0), [] {});
    EXPECT_FALSE(stored("eken").at(0).taskWorkOrderAssigneeId.has_value());
}

class ComplianceEditorWithColleaguesTest : public ComplianceEditorFlowTest {
protected:
    ComplianceEditorWithColleaguesTest()
        : ComplianceEditorFlowTest(
              {AuthUserRecord("karin", "k@b.se", QStringLiteral("Karin"), "fastighetsskotare", "c1", {}, {}),
               AuthUserRecord("johan", "j@b.se", QStringLiteral("Johan"), "drifttekniker", "c1", {}, {}),
               AuthUserRecord("sara", "s@b.se", QStringLiteral("Sara"), "forvaltare", "c2", {}, {})}) {}

    QStringList offered() const {
        QStringList names;
        auto* box = harness.find<QComboBox>("editorAssignee");
        for (int i = 1; box && i < box->count(); ++i)
            names.append(box->itemText(i));
        return names;
    }
};

// Offered are only those who would see the check's orders and may complete them; and who may not
// change orders may not give them to anybody either.
TEST_F(ComplianceEditorWithColleaguesTest, TheAssigneeFieldFollowsThePermissionTable) {
    const auto r = seed(record("eken", R"({"complianceEntries":[{"id":"e1","title":"OVK",
        "taskWorkOrderId":"wo1","taskWorkOrderStatus":"open"}]})"));
    const struct {
        Role role;
        bool mayAssign;
    } cases[] = {{Role::admin, true}, {Role::forvaltare, true}, {Role::drifttekniker, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role).toStdString());
        harness.signIn(c.role, "c1", {"c1"});
        runEditor(r, extractComplianceEntries(r).at(0), [&] {
            EXPECT_EQ(offered(), QStringList{"Karin"});
            EXPECT_EQ(harness.find<QComboBox>("editorAssignee")->isEnabled(), c.mayAssign);
        });
    }
}

} // namespace
} // namespace vemlok
