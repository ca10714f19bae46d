/*
 * Checks how an admin lists, searches, adds and removes a company's properties, and what happens
 * when the backend refuses a write. Tests store records on the fake backend, show the admin users
 * screen and then call the property_manager functions directly with its console. From there they
 * work the dialogs as a user would and compare the list, the title, the snack bar, the requests
 * sent and the records left on the backend. Records must be stored before show(), and console()
 * can be used only after it. The address line is tested by itself, without a screen.
 */
#include "admin_console_test_support.h"
#include "fake_backend/properties_routes.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/admin/users/inventory_import/property_address_line.h"
#include "presentation/features/admin/users/property_manager/property_manager_actions.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/widgets/text_field.h"
#include "screenshots.h"
#include "shared/services/property/property_inventory_store.h"
#include "shared/services/property/property_models.h"
#include "wait_until.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::Fault;
using Json = nlohmann::ordered_json;

// Builds a property as the backend stores it. Without an address the key is left out altogether
// instead of being sent as null, so a plain wire("acme", "al-1", "Almen") has four keys.
Json wire(const char* company, const char* fingerprint, const char* name, Json address = nullptr) {
    Json record{
        {"companyId", company}, {"fingerprint", fingerprint}, {"name", name}, {"sourceUrl", "https://x.se"}};
    if (!address.is_null())
        record["address"] = std::move(address);
    return record;
}

class PropertyManagerTest : public ::testing::Test {
protected:
    // The tests count on the signed-in company being acme; records of "beta" play the part of
    // someone else's.
    void SetUp() override { harness.signInAdmin(); }
    // Stored on the backend; the records as the inventory section hands them over.
    QList<PropertyWebsiteRecord> seed(const QList<Json>& records) {
        // Tests that open the list pass these records on. The others drop them, as the console
        // reads the stored ones by itself.
        QList<PropertyWebsiteRecord> given;
        for (const Json& record : records) {
            harness.backend.state<test::PropertiesState>().put(record);
            given.append(PropertyWebsiteRecord::fromJson(record));
        }
        return given;
    }
    // The screen is remembered before the wait, because console() goes through it. The functions
    // under test may only be called once the start-up is over.
    void show() {
        m_screen = new AdminUsersScreen(harness.container());
        harness.show(m_screen);
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_screen->hasStartedUp(); }, 10000));
    }
    AdminConsole& console() { return m_screen->console(); }
    template <typename T = QWidget>
    T* find(const QString& name) {
        return harness.find<T>(name);
    }
    // Looks the widget up again at each poll, since a dialog may be created late or replaced. A
    // timeout is recorded as a failure, and the result may then be null.
    template <typename T = QWidget>
    T* waitFor(const QString& name) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return find<T>(name) && find<T>(name)->isVisible(); }, 8000))
            << name.toStdString();
        return find<T>(name);
    }
    // A deleted widget and a hidden one both count as gone, so the tests do not depend on when a
    // closed dialog is destroyed.
    bool gone(const QString& name) {
        return QTest::qWaitFor([&] { return !find(name) || !find(name)->isVisible(); }, 8000);
    }
    // Waits for the button first, so it can be called straight after the step that opens its
    // dialog.
    void click(const QString& name) { QTest::mouseClick(waitFor<QPushButton>(name), Qt::LeftButton); }
    // A missing or hidden list gives no titles, which lets a search without matches be compared
    // with an empty list.
    QStringList listed() {
        QStringList titles;
        if (auto* list = find<ActionRowList>(QStringLiteral("propertyManagerList"));
            list && list->isVisible())
            for (const ActionRow& row : list->rows())
                titles.append(row.title);
        return titles;
    }
    // The row is counted in the list as shown, after sorting and searching, and not in the order
    // the records were seeded.
    void clickDelete(int row) {
        auto* list = find<ActionRowList>(QStringLiteral("propertyManagerList"));
        const QRect rect = list->actionRect(row, QStringLiteral("delete"));
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The text must equal the whole text of one label; a part of it does not count.
    static bool shows(const QWidget* dialog, const QString& text) {
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == text)
                return true;
        return false;
    }
    QString title() { return find<QLabel>(QStringLiteral("propertyManagerTitle"))->text(); }
    // Unlike a full comparison, this matches how a path starts: "/api/properties/" also finds the
    // request for a single fingerprint, which is needed where that fingerprint is generated.
    QList<test::ReceivedRequest> requests(const QString& method, const QString& pathStart) {
        return harness.requestsTo(method, pathStart);
    }

    test::SignedInHarness harness;
    AdminUsersScreen* m_screen = nullptr;
};

TEST_F(PropertyManagerTest, SearchFindsByNameAddressOrFingerprintWhileTheTitleCountsEveryRecord) {
    const auto records =
        seed({wire("acme", "ek-1", "Ekhagen",
                   {{"street", " Storgatan 1 "}, {"postalCode", "123 45"}, {"city", "Umeå"}}),
              wire("acme", "manual_acme_99", "Björken"), wire("acme", "al-1", "almen")});
    show();
    property_manager::openPropertyManager(console(), records, m_screen);
    auto* search = waitFor<TextField>(QStringLiteral("propertyManagerSearch"));
    EXPECT_EQ(title(), "Hantera fastigheter (3)");
    // Sorted by name without regard to case: "almen" comes first despite its small letter, and the
    // seeding order does not matter.
    EXPECT_EQ(listed(), (QStringList{"almen", "Björken", "Ekhagen"}));
    // Row 2 is Ekhagen. Its street was stored with blanks at both ends, and they must be gone from
    // the line.
    EXPECT_EQ(find<ActionRowList>(QStringLiteral("propertyManagerList"))->rows()[2].subtitle,
              "Storgatan 1, 123 45, Umeå\nFingerprint: ek-1");
    // Case and outer blanks are ignored: "EN" is found in almen, Björken and Ekhagen. "storgatan
    // 1, 123" runs across street and postal code, so it matches only if the joined address line is
    // searched. Blanks alone count as no search and bring back the full list.
    const struct {
        QString query;
        QStringList found;
    } cases[] = {
        {"  MANUAL_ACME ", {"Björken"}}, // only in a fingerprint
        {"123 45", {"Ekhagen"}},         // only in a postal code
        {"storgatan 1, 123", {"Ekhagen"}},
        {"EN", {"almen", "Björken", "Ekhagen"}},
        {"zzz", {}},
        {"   ", {"almen", "Björken", "Ekhagen"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        search->setText(c.query);
        EXPECT_EQ(listed(), c.found);
        // The message and the list exclude each other: it shows exactly when nothing was found.
        EXPECT_EQ(find(QStringLiteral("propertyManagerNoMatch"))->isVisible(), c.found.isEmpty());
        EXPECT_EQ(title(), "Hantera fastigheter (3)");
    }
}

TEST_F(PropertyManagerTest, RemovingAsksFirstAndTakesOnlyTheCompanysRecord) {
    const auto records = seed({wire("acme", "ek-1", "Ekhagen"), wire("acme", "al-1", "Almen")});
    // Another company's record under the same fingerprint is not the signed-in user's to remove.
    harness.backend.state<test::PropertiesState>().put(wire("beta", "ek-1", "Betas Ekhagen"));
    show();
    property_manager::openPropertyManager(console(), records, m_screen);
    waitFor(QStringLiteral("propertyManagerList"));
    // Drops the requests made during start-up, so that what follows concerns the removal only.
    harness.backend.clearRequests();

    // Row 1 is Ekhagen, although it was seeded first, because Almen sorts before it.
    clickDelete(1);
    EXPECT_TRUE(shows(waitFor(QStringLiteral("removePropertyDialog")),
                      "Fastigheten \"Ekhagen\" tas bort permanent."));
    click(QStringLiteral("removePropertyDialogCancel"));
    // The first dialog must be gone before the row is clicked again, or the next click could meet
    // the old one.
    ASSERT_TRUE(gone(QStringLiteral("removePropertyDialog")));
    test::giveTimeToAppear(); // nothing marks a removal that is never sent
    EXPECT_TRUE(requests("DELETE", "/api/properties").isEmpty());

    clickDelete(1);
    click(QStringLiteral("removePropertyDialogConfirm"));
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Tog bort Ekhagen.")));
    EXPECT_EQ(requests("DELETE", "/api/properties/ek-1").size(), 1);
    EXPECT_EQ(listed(), QStringList{"Almen"});
    EXPECT_EQ(title(), "Hantera fastigheter (1)");
    // Holds the records of all companies: three were stored and one removed, which leaves Almen
    // and beta's record with the same fingerprint, ek-1.
    const QList<Json> left = harness.backend.state<test::PropertiesState>().all();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0]["companyId"], "acme");
    EXPECT_EQ(left[1]["name"], "Betas Ekhagen");
}

TEST_F(PropertyManagerTest, ARemovalTheBackendRefusesKeepsTheRecord) {
    const auto records = seed({wire("acme", "ek-1", "Ekhagen")});
    show();
    property_manager::openPropertyManager(console(), records, m_screen);
    waitFor(QStringLiteral("propertyManagerList"));
    // The fault is set on the route's pattern, so it applies whichever fingerprint the path
    // carries.
    harness.backend.addFault("DELETE", "/api/properties/:fingerprint", Fault::withStatus(500));
    clickDelete(0);
    click(QStringLiteral("removePropertyDialogConfirm"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return harness.snackBar().startsWith("Kunde inte ta bort fastighet: "); }, 8000));
    EXPECT_EQ(listed(), QStringList{"Ekhagen"});
    EXPECT_EQ(title(), "Hantera fastigheter (1)");
    const ActionRow row = find<ActionRowList>(QStringLiteral("propertyManagerList"))->rows()[0];
    // The action must be usable again after the failure, so that the removal can be tried once
    // more.
    EXPECT_TRUE(row.actions[0].enabled);
    EXPECT_EQ(harness.backend.state<test::PropertiesState>().ofCompany("acme").size(), 1);
}

TEST_F(PropertyManagerTest, TheManualDialogSavesAPropertyMadeByHand) {
    show();
    property_manager::showManualPropertyDialog(console(), m_screen);
    auto* fingerprint = waitFor<TextField>(QStringLiteral("manualPropertyFingerprint"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("manualPropertyCompany"))->text(), "Företag: acme");
    // Kept from before the save, because part of it is generated; the path and the source address
    // are compared with it below.
    const QString prefilled = fingerprint->text();
    EXPECT_TRUE(prefilled.startsWith("manual_acme_")) << prefilled.toStdString();

    // A name of blanks only counts as missing. The single PUT found later shows that this attempt
    // was not sent.
    find<TextField>(QStringLiteral("manualPropertyName"))->setText(QStringLiteral("   "));
    click(QStringLiteral("manualPropertySave"));
    EXPECT_EQ(find<TextField>(QStringLiteral("manualPropertyName"))->errorText(), "Namn krävs");

    find<TextField>(QStringLiteral("manualPropertyName"))->setText(QStringLiteral(" Ekhagen "));
    find<TextField>(QStringLiteral("manualPropertyCity"))->setText(QStringLiteral(" Umeå "));
    find<QPlainTextEdit>(QStringLiteral("manualPropertyNotes"))->setPlainText(QStringLiteral("  "));
    click(QStringLiteral("manualPropertySave"));
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Fastighet sparad.")));
    EXPECT_TRUE(gone(QStringLiteral("manualPropertyDialog")));
    const auto puts = requests("PUT", "/api/properties/");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].path, "/api/properties/" + prefilled);
    const Json sent = puts[0].json();
    EXPECT_EQ(sent["companyId"], "acme");
    EXPECT_EQ(sent["name"], "Ekhagen");
    EXPECT_EQ(sent["aliases"], Json::array());
    // No source was typed, so one is made from the company and the fingerprint.
    EXPECT_EQ(sent["sourceUrl"], ("manual://acme/" + prefilled).toStdString());
    // Only the city was filled in: the empty street and postal code are left out instead of being
    // sent as blanks.
    EXPECT_EQ(sent["address"], (Json{{"city", "Umeå"}}));
    EXPECT_EQ(sent["rawPayload"], (Json{{"createdManually", true}, {"createdFromAdmin", true}}));
}

TEST_F(PropertyManagerTest, AFingerprintTheCompanyHasIsRefusedUnderTheField) {
    seed({wire("acme", "ek-1", "Ekhagen", {{"street", "Storgatan 1"}})});
    show();
    property_manager::showManualPropertyDialog(console(), m_screen);
    auto* fingerprint = waitFor<TextField>(QStringLiteral("manualPropertyFingerprint"));
    find<TextField>(QStringLiteral("manualPropertyName"))->setText(QStringLiteral("Nya huset"));
    // Typed with blanks to show that the fingerprint is trimmed before it is compared; otherwise "
    // ek-1 " would pass as new.
    fingerprint->setText(QStringLiteral(" ek-1 "));
    harness.backend.clearRequests();
    click(QStringLiteral("manualPropertySave"));
    // The message is waited for, since it need not be there as soon as the click returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fingerprint->errorText().isEmpty(); }, 8000));
    EXPECT_EQ(fingerprint->errorText(), "Det finns redan en fastighet med detta fingerprint.");
    // After the refusal the same dialog must allow another try, and the second half of the test
    // makes one.
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("manualPropertySave"))->isEnabled());
    EXPECT_TRUE(requests("PUT", "/api/properties/").isEmpty());
    EXPECT_EQ(harness.backend.state<test::PropertiesState>().ofCompany("acme")[0]["name"], "Ekhagen");

    // Left blank, a fingerprint is made at the moment of saving.
    fingerprint->setText(QString());
    find<TextField>(QStringLiteral("manualPropertySource"))->setText(QStringLiteral(" https://nya.example "));
    click(QStringLiteral("manualPropertySave"));
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Fastighet sparad.")));
    const auto puts = requests("PUT", "/api/properties/");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_TRUE(puts[0].path.startsWith("/api/properties/manual_acme_")) << puts[0].path.toStdString();
    EXPECT_EQ(puts[0].json()["sourceUrl"], "https://nya.example");
    // With no address field filled in, the key itself is missing from the payload; an empty object
    // would fail here.
    EXPECT_FALSE(puts[0].json().contains("address"));
}

TEST_F(PropertyManagerTest, RemovingAllAsksFirstAndLeavesTheUnitsAlone) {
    seed({wire("acme", "ek-1", "Ekhagen"), wire("acme", "al-1", "Almen"), wire("beta", "be-1", "Betas hus")});
    // A unit of the same company, which must still be there when all its properties are gone.
    harness.backend.state<test::UnitsState>().put(
        Json{{"companyId", "acme"}, {"fingerprint", "u-1"}, {"unitIdentifier", "1001"}});
    show();
    // Cancel has to come first: confirming empties the company and would leave the other case
    // nothing to keep.
    const struct {
        const char* answer;
        bool removes;
    } cases[] = {{"clearInventoryDialogCancel", false}, {"clearInventoryDialogConfirm", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Cleared in each round, so the counts below belong to that round's answer alone.
        harness.backend.clearRequests();
        // The task ends only after the dialog is answered. It is therefore started first and
        // awaited after the click; awaiting it here would wait for an answer that nobody gives.
        Task<void> clearing = property_manager::clearPropertyInventory(console(), m_screen);
        EXPECT_TRUE(shows(waitFor(QStringLiteral("clearInventoryDialog")),
                          "Alla importerade fastigheter för acme tas bort permanent."));
        click(QString::fromLatin1(c.answer));
        test::awaitResult(std::move(clearing), std::chrono::seconds(10));
        EXPECT_EQ(requests("PUT", "/api/properties/sync").size(), c.removes ? 1 : 0);
        EXPECT_EQ(harness.backend.state<test::PropertiesState>().ofCompany("acme").isEmpty(), c.removes);
    }
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Alla fastigheter för acme togs bort.")));
    // The whole inventory goes in one request: replace together with an empty list of records
    // leaves the company with none. Index 0 is the confirmed round, as the requests were cleared
    // before it.
    EXPECT_EQ(requests("PUT", "/api/properties/sync")[0].json(),
              (Json{{"companyId", "acme"}, {"replace", true}, {"records", Json::array()}}));
    EXPECT_EQ(harness.backend.state<test::PropertiesState>().ofCompany("beta").size(), 1);
    EXPECT_EQ(harness.backend.state<test::UnitsState>().ofCompany("acme").size(), 1);
    // Reading units is allowed; any other method on a units path fails the test.
    for (const auto& request : harness.backend.requests())
        EXPECT_FALSE(request.path.contains("units") && request.method != "GET") << request.path.toStdString();
}

// A refused write is reported, and the console keeps showing what the backend holds: the
// properties stay after a refused "Ta bort alla", and a refused new property is not kept locally.
TEST_F(PropertyManagerTest, WritesTheBackendRefusesAreReportedAndLeaveTheBackendsCopy) {
    seed({wire("acme", "ek-1", "Ekhagen")});
    show();
    // The console must have taken in the stored property first, or there would be nothing for the
    // refused removal to keep.
    ASSERT_TRUE(QTest::qWaitFor([this] { return console().inventory().size() == 1; }, 8000));
    harness.backend.addFault("PUT", "/api/properties/sync", Fault::withStatus(503));
    Task<void> clearing = property_manager::clearPropertyInventory(console(), m_screen);
    click(QStringLiteral("clearInventoryDialogConfirm"));
    test::awaitResult(std::move(clearing), std::chrono::seconds(10));
    EXPECT_TRUE(harness.snackBar().startsWith("Kunde inte ta bort inventeringen: "))
        << harness.snackBar().toStdString();
    const auto store = harness.container().read(propertyInventoryStoreProvider);
    // The fault is added inside the lambda, so that each call meets a failing read. Reading from
    // the backend would only show its own data and not what the store kept locally.
    const auto localCopy = [&] {
        // With the backend away the local copy answers.
        harness.backend.addFault("GET", "/api/properties", Fault::withStatus(503));
        QStringList fingerprints;
        for (const PropertyWebsiteRecord& record : test::awaitResult(store->load(QStringLiteral("acme"))))
            fingerprints += record.fingerprint;
        return fingerprints;
    };
    EXPECT_EQ(localCopy(), QStringList{"ek-1"});

    property_manager::showManualPropertyDialog(console(), m_screen);
    auto* fingerprint = waitFor<TextField>(QStringLiteral("manualPropertyFingerprint"));
    find<TextField>(QStringLiteral("manualPropertyName"))->setText(QStringLiteral("Nya huset"));
    // Added just before the save and on the single-property route; the earlier fault concerned the
    // sync route.
    harness.backend.addFault("PUT", "/api/properties/:fingerprint", Fault::withStatus(503));
    click(QStringLiteral("manualPropertySave"));
    ASSERT_TRUE(harness.waitForSnackBar(
        QStringLiteral("Kunde inte spara fastighet: servern tog inte emot fastigheten.")));
    // The dialog stays open with the button enabled and the name as typed, so the user can try
    // again without filling it in anew.
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("manualPropertySave"))->isEnabled());
    EXPECT_EQ(find<TextField>(QStringLiteral("manualPropertyName"))->text(), "Nya huset");
    EXPECT_EQ(localCopy(), QStringList{"ek-1"}) << fingerprint->text().toStdString();
}

// A plain TEST: the function needs only a record, so no harness or screen is set up.
TEST(PropertyManagerAddressLine, JoinsTheTrimmedStreetPostalCodeAndCity) {
    // No address and an empty one both give an empty line. The region is never shown. In the last
    // case the blank street is skipped together with its comma, so the line is "Umeå" and not ",
    // Umeå".
    const struct {
        Json address;
        QString line;
    } cases[] = {
        {nullptr, ""},
        {Json::object(), ""},
        {{{"street", " Storgatan 1 "},
          {"postalCode", "123 45"},
          {"city", "Umeå"},
          {"region", "Västerbotten"}},
         "Storgatan 1, 123 45, Umeå"},
        {{{"street", "  "}, {"city", " Umeå "}}, "Umeå"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.dump());
        EXPECT_EQ(inventory_import::formatPropertyAddress(
                      PropertyWebsiteRecord::fromJson(wire("acme", "fp", "Hus", c.address))),
                  c.line);
    }
}

TEST_F(PropertyManagerTest, Screenshot) {
    test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << shots.skipReason();
    // The records differ in length on purpose: a full address, none at all, and a name too long
    // for one row.
    const auto records =
        seed({wire("acme", "ek-1", "Ekhagen",
                   {{"street", "Storgatan 1"}, {"postalCode", "123 45"}, {"city", "Umeå"}}),
              wire("acme", "manual_acme_1734264000000", "Björken"),
              wire("acme", "al-1",
                   "Almen med ett mycket långt namn som inte får plats på en rad i listan över fastigheter",
                   {{"city", "Luleå"}})});
    show();
    property_manager::openPropertyManager(console(), records, m_screen);
    waitFor(QStringLiteral("propertyManagerList"));
    // waitFor() returns as soon as the list is visible; the pause gives the sheet time to finish
    // drawing before it is captured.
    QTest::qWait(400);
    shots.save(harness.window(), QStringLiteral("property_manager_sheet"));
    QTest::keyClick(find(QStringLiteral("propertyManagerSheet")), Qt::Key_Escape);
    // The sheet has to be gone before the dialog opens, or it would be in the second picture too.
    ASSERT_TRUE(gone(QStringLiteral("propertyManagerSheet")));
    property_manager::showManualPropertyDialog(console(), m_screen);
    waitFor(QStringLiteral("manualPropertyDialog"));
    QTest::qWait(400);
    shots.save(harness.window(), QStringLiteral("manual_property_dialog"));
}

} // namespace
} // namespace vemlok
