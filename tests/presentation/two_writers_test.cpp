#include "../data/repositories/stored_session.h"
#include "core/error.h"
#include "core/json/json_reader.h"
#include "core/prefs/preference_store_provider.h"
#include "domain/entities/work_order.h"
#include "fake_backend/fault.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "features/search/commit_search_fixture.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/features/compliance/compliance_save_step.h"
#include "presentation/features/search/manual_property_sheets.h"
#include "presentation/features/workorders/workorder_actions.h"
#include "presentation/features/workorders/workorder_completion.h"
#include "presentation/features/workorders/workorder_completion_flow.h"
#include "presentation/features/workorders/workorder_rows.h"
#include "presentation/features/workorders/workorder_vocabulary.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/widgets/text_field.h"
#include "shared/config/server_config.h"
#include "shared/rbac/workorder_rights.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/compliance/compliance_entry_service.h"
#include "shared/services/property/property_inventory_store.h"
#include "shared/services/property/property_models.h"
#include "wait_until.h"

#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Two people of one company, each at a computer of their own, writing the same things on one backend:
// the later writer never undoes the earlier one unseen, and nothing is done twice.
namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// One computer: a window with its own preferences, local database and property store, signed in to
// company c1 as the user named.
class Computer {
public:
    Computer(const char* userId, const char* name, std::optional<QString> backendUrl = std::nullopt)
        : harness(overrides(backendUrl)) {
        harness.signIn(Role::admin, "c1", {"c1"}, {}, QString::fromUtf8(userId));
        harness.container()
            .read(authSessionProvider.notifier())
            ->setState(std::make_shared<const AuthSession>(
                "token", QString::fromUtf8(userId), QString::fromUtf8(userId) + "@b.se",
                QString::fromUtf8(name), "admin", "c1", QStringList{"c1"}, QStringList()));
        page = new QWidget;
        harness.show(page);
    }

    ProviderContainer& container() { return harness.container(); }
    // Clicks the button once the window shows it.
    void press(const char* button) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return harness.find(QString::fromUtf8(button)) != nullptr; }, 10'000))
            << button;
        harness.find<QPushButton>(QString::fromUtf8(button))->click();
    }

    // The session as the sign-in stores it, from which the repositories read the companies.
    test::StoredSession stored;
    test::CommitSearchHarness harness;
    QWidget* page = nullptr;

private:
    std::vector<ProviderOverride> overrides(const std::optional<QString>& backendUrl) const {
        std::vector<ProviderOverride> all{preferenceStoreProvider.overrideWithValue(stored.preferences())};
        if (backendUrl)
            all.push_back(commitApiBaseUrlProvider.overrideWithValue(*backendUrl));
        return all;
    }
};

class TwoWritersTest : public ::testing::Test {
protected:
    TwoWritersTest() {
        // Stored once both computers stand: the key that protects a session lives in the user's data
        // folder, which each sandbox points elsewhere.
        for (Computer* computer : {&astrid, &erik})
            computer->stored.store(
                QStringLiteral("c1"), {},
                test::issueBackendToken(backend(), {.userId = computer->container().read(authSessionProvider)->userId(),
                                                    .roleName = QStringLiteral("admin"),
                                                    .companyId = QStringLiteral("c1")}));
    }

    test::FakeBackend& backend() { return astrid.harness.backend; }
    PropertyWebsiteRecord seed(const PropertyWebsiteRecord& record) {
        backend().state<test::PropertiesState>().put(record.toJson());
        return record;
    }
    PropertyWebsiteRecord held(const QString& fingerprint) {
        for (const Json& json : backend().state<test::PropertiesState>().ofCompany("c1"))
            if (json.value("fingerprint", std::string()) == fingerprint.toStdString())
                return PropertyWebsiteRecord::fromJson(json);
        ADD_FAILURE() << "no record " << fingerprint.toStdString();
        return {};
    }
    QStringList writesSince(qsizetype first) {
        QStringList writes;
        for (const test::ReceivedRequest& request : backend().requests().mid(first))
            if (request.method != u"GET")
                writes.append(request.method + u' ' + request.path);
        return writes;
    }

    Computer astrid{"u1", "Astrid Lindqvist"};
    Computer erik{"u2", "Erik Sandberg", astrid.harness.backend.baseUrl()};
};

PropertyWebsiteRecord property(const char* payload = "{}") {
    PropertyWebsiteRecord record{.companyId = QStringLiteral("c1"),
                                 .fingerprint = QStringLiteral("p1"),
                                 .name = QStringLiteral("Eriksberg 11:2"),
                                 .sourceUrl = QStringLiteral("https://example.se"),
                                 .imageUrl = QStringLiteral("https://example.se/gammal.jpg"),
                                 .address = PropertyAddress{.street = QStringLiteral("Storgatan 1"),
                                                            .city = QStringLiteral("Uppsala")}};
    record.rawPayload = makeRawPayload(parseJson(QString::fromUtf8(payload)));
    return record;
}

WorkOrder swingOrder() {
    return WorkOrder{.id = UniqueId(QStringLiteral("wo1")),
                     .companyId = UniqueId(QStringLiteral("c1")),
                     .propertyId = UniqueId(QStringLiteral("p1")),
                     .title = QStringLiteral("Laga gungan på gårdens lekplats"),
                     .description = QStringLiteral("Kedjan har gått av"),
                     .status = QStringLiteral("open")};
}

TEST_F(TwoWritersTest, AnOrderCompletedOnOneComputerIsToldOnTheOtherAndNothingIsWrittenTwice) {
    seed(property());
    backend().state<test::WorkOrdersState>().put(Json{{"id", "wo1"},
                                                      {"companyId", "c1"},
                                                      {"propertyId", "p1"},
                                                      {"title", "Laga gungan på gårdens lekplats"},
                                                      {"description", "Kedjan har gått av"},
                                                      {"status", "open"}});
    // Both open the order's completion at once; Erik confirms first, Astrid a moment later.
    Task<bool> late = runWorkorderCompletionFlow(astrid.page, swingOrder(), astrid.container());
    ASSERT_TRUE(QTest::qWaitFor([&] { return astrid.harness.find("completionConfirm") != nullptr; }));
    Task<bool> first = runWorkorderCompletionFlow(erik.page, swingOrder(), erik.container());
    erik.press("completionConfirm");
    ASSERT_TRUE(test::awaitResult(std::move(first), std::chrono::seconds(30)));

    const qsizetype before = backend().requests().size();
    astrid.press("completionConfirm");
    EXPECT_FALSE(test::awaitResult(std::move(late), std::chrono::seconds(30)));

    EXPECT_EQ(writesSince(before), QStringList()) << "no second entry, no second status";
    const QList<Json> entries = backend().state<test::ZevivovState>().all();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_NE(entries[0]["transcript"].get<std::string>().find("Utförd av: Erik Sandberg"),
              std::string::npos);
    const auto date = Timestamp::parse(QString::fromStdString(entries[0]["date"].get<std::string>()));
    ASSERT_TRUE(date);
    EXPECT_EQ(astrid.harness.snackBar(), "Arbetsuppgiften är redan klarmarkerad av Erik Sandberg den " +
                                             fmtDate(*date) + ". Ingenting sparades.");
}

// Astrid's list still shows the order open when she chooses "Pågår" in its row menu; Erik has
// completed it meanwhile. She is asked, and only her answer decides.
TEST_F(TwoWritersTest, AStatusChosenOverAColleaguesNewerStatusAsksFirst) {
    seed(property());
    const struct {
        const char* answer;
        const char* storedStatus;
    } cases[] = {{"workorderStatusConflictDialogCancel", "completed"},
                 {"workorderStatusConflictDialogConfirm", "in_progress"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        backend().state<test::WorkOrdersState>().put(Json{{"id", "wo1"},
                                                          {"companyId", "c1"},
                                                          {"propertyId", "p1"},
                                                          {"title", "Laga gungan på gårdens lekplats"},
                                                          {"status", "completed"}});
        const WorkOrder shown = swingOrder();
        const RbacContextPtr access = astrid.container().read(rbacProvider);
        const WorkorderRow row = makeWorkorderRow(
            shown,
            {.isAdmin = true, .userId = QStringLiteral("u1"), .rights = workorderRights(*access, shown)},
            currentPropertyIndex(astrid.container()), currentUserLookup(astrid.container()),
            Timestamp::now());
        const qsizetype before = backend().requests().size();
        Task<void> choosing =
            chooseWorkorderMenuValue(astrid.page, astrid.container(), row, QStringLiteral("pågår"));
        astrid.press(c.answer);
        test::awaitResult(std::move(choosing), std::chrono::seconds(10));
        EXPECT_EQ(backend().state<test::WorkOrdersState>().find("wo1")->value("status", ""), c.storedStatus);
        EXPECT_EQ(writesSince(before).size(), std::string_view(c.storedStatus) == "completed" ? 0 : 1);
    }
}

// Opens "Redigera fastighet" on the computer for the record as its window shows it; the outcome is
// filled in when the sheet closes.
struct EditOutcome {
    std::optional<PropertyWebsiteRecord> saved;
    bool closed = false;
};

std::shared_ptr<EditOutcome> openPropertyEdit(Computer& computer, const PropertyWebsiteRecord& shown) {
    auto outcome = std::make_shared<EditOutcome>();
    [](const QWidget* page, PropertyWebsiteRecord shown,
       std::shared_ptr<EditOutcome> outcome) -> Task<void> {
        auto editing = startPropertyEdit(page, shown);
        outcome->saved = co_await std::move(editing);
        outcome->closed = true;
    }(computer.page, shown, outcome)
                                                    .detach();
    EXPECT_TRUE(QTest::qWaitFor([&] { return computer.harness.find("editPropertySheet") != nullptr; }));
    return outcome;
}

TEST_F(TwoWritersTest, TwoEditsOfAPropertysDifferentFieldsAreBothKept) {
    const PropertyWebsiteRecord shown = seed(property());
    const auto astridsEdit = openPropertyEdit(astrid, shown);
    // While Astrid's sheet is open, Erik changes the picture.
    const auto eriksEdit = openPropertyEdit(erik, shown);
    erik.harness.find<TextField>("editPropertyImage")->setText(QStringLiteral("https://example.se/ny.jpg"));
    erik.press("editPropertySave");
    ASSERT_TRUE(QTest::qWaitFor([&] { return eriksEdit->closed; }, 10'000));

    astrid.harness.find<TextField>("editPropertyStreet")->setText(QStringLiteral("Storgatan 3"));
    astrid.press("editPropertySave");
    ASSERT_TRUE(QTest::qWaitFor([&] { return astridsEdit->closed; }, 10'000));

    const PropertyWebsiteRecord stored = held("p1");
    EXPECT_EQ(stored.imageUrl, "https://example.se/ny.jpg");
    ASSERT_TRUE(stored.address);
    EXPECT_EQ(stored.address->street, "Storgatan 3");
    EXPECT_EQ(stored.address->city, "Uppsala");
    // The sheet hands back the record as stored, Erik's picture included.
    ASSERT_TRUE(astridsEdit->saved);
    EXPECT_EQ(astridsEdit->saved->imageUrl, "https://example.se/ny.jpg");
}

// Both change the street; Astrid, saving second, is asked. Her change of the city is not in
// question and stays in her form either way.
TEST_F(TwoWritersTest, TwoEditsOfAPropertysSameFieldAskTheLaterWriter) {
    const struct {
        const char* name;
        const char* answer;
        const char* storedStreet;
        bool sheetStaysOpen;
    } cases[] = {{"her value replaces his", "propertyConflictDialogConfirm", "Storgatan 3", false},
                 {"his stays and her form shows it", "propertyConflictDialogCancel", "Storgatan 5", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyWebsiteRecord shown = seed(property());
        const auto astridsEdit = openPropertyEdit(astrid, shown);
        const auto eriksEdit = openPropertyEdit(erik, shown);
        erik.harness.find<TextField>("editPropertyStreet")->setText(QStringLiteral("Storgatan 5"));
        erik.press("editPropertySave");
        ASSERT_TRUE(QTest::qWaitFor([&] { return eriksEdit->closed; }, 10'000));

        astrid.harness.find<TextField>("editPropertyStreet")->setText(QStringLiteral("Storgatan 3"));
        astrid.harness.find<TextField>("editPropertyCity")->setText(QStringLiteral("Enköping"));
        astrid.press("editPropertySave");
        astrid.press(c.answer);
        if (c.sheetStaysOpen) {
            // Her form takes his street once the answer is in.
            EXPECT_TRUE(test::waitUntil([&] {
                return astrid.harness.find<TextField>("editPropertyStreet")->text() == "Storgatan 5";
            }));
            EXPECT_FALSE(astridsEdit->closed);
            EXPECT_EQ(astrid.harness.find<TextField>("editPropertyStreet")->text(), "Storgatan 5");
            EXPECT_EQ(astrid.harness.find<TextField>("editPropertyCity")->text(), "Enköping");
            EXPECT_EQ(held("p1").address->city, "Uppsala") << "nothing was saved";
            // Saved again, her other change goes through onto his street.
            astrid.press("editPropertySave");
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return astridsEdit->closed; }, 10'000));
        const PropertyWebsiteRecord stored = held("p1");
        ASSERT_TRUE(stored.address);
        EXPECT_EQ(stored.address->street, QString::fromUtf8(c.storedStreet));
        EXPECT_EQ(stored.address->city, "Enköping");
    }
}

TEST_F(TwoWritersTest, ACheckAddedToAPropertyKeepsWhatAColleagueSavedInItMeanwhile) {
    // Astrid's window still shows the property as it was.
    const PropertyWebsiteRecord shown = seed(property(
        R"({"notes":"Nyckel i receptionen","complianceEntries":[{"id":"e1","title":"Takinspektion"}]})"));
    // Erik notes something on the roof check from his computer.
    test::awaitResult(ComplianceSaveStep::forContainer(erik.container())
                          ->persistEntries(shown, [](QList<ComplianceEntry>& entries) {
                              entries[0].notes = QStringLiteral("Takpappen lagad");
                          }));

    // From a journal entry Astrid adds a check to the same property.
    const auto service = astrid.container().read(complianceEntryServiceProvider);
    test::awaitResult(
        service->addFreeformNote(shown, {.title = QStringLiteral("OVK"), .dataSource = "manual"}));

    const PropertyWebsiteRecord stored = held("p1");
    const QList<ComplianceEntry> entries = extractComplianceEntries(stored);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].notes, "Takpappen lagad");
    EXPECT_EQ(entries[1].title, "OVK");
    EXPECT_EQ(stored.rawPayload->value("notes", std::string()), "Nyckel i receptionen");
}

TEST_F(TwoWritersTest, ACheckTheBackendDidNotTakeIsToldAndNotKept) {
    const PropertyWebsiteRecord shown = seed(property(R"({"complianceEntries":[]})"));
    backend().addFault("PUT", "/api/properties/p1", test::Fault::withStatus(503), 10);
    const auto service = astrid.container().read(complianceEntryServiceProvider);
    EXPECT_THROW(test::awaitResult(service->addFreeformNote(
                     shown, {.title = QStringLiteral("OVK"), .dataSource = "manual"})),
                 Error);
    EXPECT_TRUE(extractComplianceEntries(held("p1")).isEmpty());
    const auto cached =
        test::awaitResult(astrid.container().read(propertyInventoryStoreProvider)->cachedRecords("c1"));
    EXPECT_TRUE(!cached || cached->isEmpty() || extractComplianceEntries(cached->at(0)).isEmpty());
}

} // namespace
} // namespace vemlok
