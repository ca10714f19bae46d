/*
 * Drives the branding sources section of the admin users screen through its widgets, against a
 * fake backend whose stored state and request log the tests can read. Users are signed in and
 * sources seeded before the screen is built, so its first load finds them. From there one path is
 * followed: an address is typed or a row's refresh is clicked, the page is fetched, a preview asks
 * whether to store, a PUT goes out, and the list, the palette and the snack bar change. Results
 * arrive through the event loop, so steps wait for a visible sign. Where something must not
 * happen, the tests pause first and then read the log.
 */
#include "admin_console_test_support.h"
#include "await.h"
#include "branding_test_sites.h"
#include "core/network/api_error.h"
#include "core/time/timestamp.h"
#include "fake_backend/branding_routes.h"
#include "fake_backend/companies_routes.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/admin/users/branding_sources/branding_source_texts.h"
#include "presentation/theming/branding_controller.h"
#include "presentation/widgets/text_field.h"
#include "screenshots.h"
#include "shared/services/branding/branding_source_config.h"
#include "wait_until.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::Fault;
using Json = nlohmann::ordered_json;

// Googletest builds a fresh fixture for each test, so stored sources, the request log, faults and
// the signed-in user do not carry over from one test to the next.
class BrandingSourcesSectionTest : public ::testing::Test {
protected:
    // The pages are served under the fake backend's own address. Page fetches therefore land in
    // the same request log as the API calls and can be given faults in the same way.
    void SetUp() override { test::installBrandingTestSites(harness.backend); }

    // Writes straight into the backend's state, without a request, so call it before show(). The
    // path is relative to the backend's address. A null lastFetched reads as "okänd" in the list.
    // The seeded colour #123456 is not among those found on /webb/rich, which lets a test tell a
    // kept palette from an overwritten one.
    void seedSource(const QString& company, const QString& name, const QString& path, Json lastFetched) {
        harness.backend.state<test::BrandingSourcesState>().put(
            company, Json{{"companyId", company.toStdString()},
                          {"companyName", name.toStdString()},
                          {"websiteUrl", (harness.backend.baseUrl() + path).toStdString()},
                          {"paletteHex", {"#123456"}},
                          {"logoUrl", nullptr},
                          {"lastFetched", std::move(lastFetched)}});
    }
    // Builds the screen and returns once it has started up. The check is an EXPECT because an
    // ASSERT returns without a value, which a function returning a pointer cannot do; a screen
    // that is too slow is thus reported, and the test goes on.
    AdminUsersScreen* show() {
        auto* screen = new AdminUsersScreen(harness.container());
        harness.show(screen);
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->hasStartedUp(); }, 10000));
        return screen;
    }
    // Looked up at each call instead of being kept, since a test may show a second screen.
    ActionRowList* list() { return harness.find<ActionRowList>(QStringLiteral("brandingSourceList")); }
    // Titles come in the order of the rows, so comparing them checks the sorting as well as the
    // content.
    QStringList titles() {
        QStringList shown;
        for (const ActionRow& row : list()->rows())
            shown.append(row.title);
        return shown;
    }
    // Finds the action by its id within the row and clicks the middle of its area in the viewport.
    // An empty rectangle means that the row has no such action. The ASSERT then leaves this helper
    // alone, and the calling test continues with its next statement.
    void clickAction(int row, const QString& action) {
        const QRect rect = list()->actionRect(row, action);
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Replaces whatever the field held and presses the button with the mouse, so the section's own
    // trimming and validation run. A disabled button would ignore the click.
    void fetchFrom(const QString& typed) {
        harness.find<TextField>(QStringLiteral("brandingWebsite"))->setText(typed);
        QTest::mouseClick(harness.find<QPushButton>(QStringLiteral("brandingFetch")), Qt::LeftButton);
    }
    // Exactly the path.
    QList<test::ReceivedRequest> requests(const QString& method, const QString& path) {
        // Drops what the harness returns for other paths, so that a count such as one PUT for acme
        // speaks of that path alone.
        QList<test::ReceivedRequest> found = harness.requestsTo(method, path);
        found.removeIf([&](const test::ReceivedRequest& request) { return request.path != path; });
        return found;
    }
    // Waits for what the fetch found and answers whether to store it.
    void answerPreview(const char* button) {
        // The long limit covers the page fetch that precedes the dialog. The second wait matters
        // as much as the first: if the old dialog were still there, a later call could find its
        // button and answer the wrong preview.
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find<QPushButton>(button) != nullptr; }, 20000));
        harness.find<QPushButton>(button)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("brandingPreviewDialog") == nullptr; }));
    }
    // Compares just the start, for messages that end with a cause or details the test does not
    // fix.
    bool waitForSnackBarStart(const QString& start) {
        return QTest::qWaitFor([&] { return harness.snackBar().startsWith(start); }, 20000);
    }
    // The colours in force in the app's state, as opposed to those stored in the backend; the list
    // is empty when no branding applies.
    QList<QColor> palette() { return harness.container().read(brandingStateProvider).palette; }

    test::SignedInHarness harness;
};

// Beta is seeded but not among the allowed companies, so it must be absent. Gamma before Acme is
// the order of seeding; an alphabetical list would start with Acme.
TEST_F(BrandingSourcesSectionTest, ListsTheAllowedCompaniesSourcesWithTheirLastFetch) {
    harness.signInAdmin({QStringLiteral("acme"), QStringLiteral("gamma")});
    seedSource(QStringLiteral("beta"), QStringLiteral("Beta AB"), QStringLiteral("/webb/plain"),
               "2025-03-01T10:00:00.000");
    seedSource(QStringLiteral("gamma"), QStringLiteral("Gamma AB"), QStringLiteral("/webb/plain"), nullptr);
    seedSource(QStringLiteral("acme"), QStringLiteral("Acme AB"), QStringLiteral("/webb/rich"),
               "2025-03-01T14:05:09.876");
    show();
    EXPECT_EQ(titles(), (QStringList{"Gamma AB", "Acme AB"}));
    EXPECT_EQ(list()->rows()[0].subtitle, harness.backend.baseUrl() + "/webb/plain\nSenast hämtad: okänd");
    // The fraction is cut, not rounded: 14:05:09.876 is shown as 14:05:09. The seeded time names
    // no zone and is shown with its hour unchanged.
    EXPECT_EQ(list()->rows()[1].subtitle,
              harness.backend.baseUrl() + "/webb/rich\nSenast hämtad: 2025-03-01 14:05:09");
    EXPECT_FALSE(harness.find(QStringLiteral("noBrandingSources"))->isVisible());
    EXPECT_EQ(harness.find<QLabel>(QStringLiteral("brandingWebsiteExample"))->text(),
              "Exempel: https://www.dittforetag.example");
}

TEST_F(BrandingSourcesSectionTest, AnAddressThatIsNoWebAddressIsRefusedBeforeAnythingIsFetched) {
    harness.signInAdmin();
    show();
    EXPECT_TRUE(harness.find(QStringLiteral("noBrandingSources"))->isVisible());
    // Blank text counts as missing and gets its own message. The ftp address has a host but the
    // wrong scheme, and the www address has no scheme at all; both count as invalid.
    const struct {
        QString typed;
        QString error;
    } cases[] = {{"   ", "URL krävs"},
                 {"ftp://acme.example", "Måste vara en giltig URL"},
                 {"www.acme.example", "Måste vara en giltig URL"}};
    // Building the screen has already sent requests. Without clearing them, the check for an empty
    // log at the end would fail.
    harness.backend.clearRequests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        fetchFrom(c.typed);
        // Read right after the click without a wait, so the refusal has to come within the click
        // itself.
        EXPECT_EQ(harness.find<TextField>(QStringLiteral("brandingWebsite"))->errorText(), c.error);
    }
    test::giveTimeToAppear(); // nothing marks a request that is never sent
    EXPECT_TRUE(harness.backend.requests().isEmpty());
}

TEST_F(BrandingSourcesSectionTest, AddingStoresTheTargetCompanysSourceAndReportsWhatWasFound) {
    harness.signInAdmin();
    // The blanks around the address are deliberate: the PUT checked below must carry the address
    // without them.
    show();
    // The unencrypted scheme is accepted too.
    fetchFrom(" " + harness.backend.baseUrl() + "/webb/rich ");
    answerPreview("brandingPreviewSave");
    ASSERT_TRUE(harness.waitForSnackBar("Branding uppdaterad för acme. Färger: 3. Logo hittad.", 20000))
        << harness.snackBar().toStdString();
    const auto puts = requests("PUT", "/api/branding-sources/acme");
    ASSERT_EQ(puts.size(), 1);
    // No company was put into the backend, so the id "acme" also serves as the name that is stored
    // and reported.
    EXPECT_EQ(puts[0].json()["companyName"], "acme");
    EXPECT_EQ(puts[0].json()["websiteUrl"], (harness.backend.baseUrl() + "/webb/rich").toStdString());
    // The field is emptied once the source is stored, which may come after the snack bar, hence a
    // wait of its own.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return harness.find<TextField>(QStringLiteral("brandingWebsite"))->text().isEmpty(); }));
    EXPECT_TRUE(harness.find<QPushButton>(QStringLiteral("brandingFetch"))->isEnabled());
    EXPECT_EQ(titles(), QStringList{"acme"}); // a company the backend does not list goes by its id
    QStringList inForce;
    for (const QColor& colour : palette())
        inForce.append(colour.name());
    // The three colours match "Färger: 3" in the report, and their order is checked too.
    EXPECT_EQ(inForce, QStringList({"#0080ff", "#00aa00", "#e30613"}));
}

// A page's colours become the company's theme only once the user has seen them, for the company
// by its name, and said "Spara"; a page without colours offers nothing to store.
TEST_F(BrandingSourcesSectionTest, NothingIsStoredBeforeSparaAndThePaletteIsNeverEmpty) {
    // With the company known to the backend, the question, the report and the list use its name
    // where the test above got the id.
    harness.backend.state<test::CompaniesState>().put(Json{{"id", "acme"}, {"name", "Acme Fastigheter AB"}});
    harness.signInAdmin();
    show();
    fetchFrom(harness.backend.baseUrl() + "/webb/plain");
    // The plain page answers normally but yields no colours. That ends the fetch with a message,
    // before any dialog is made.
    ASSERT_TRUE(
        harness.waitForSnackBar("Kunde inte hämta färger: Inga färger hittades på webbplatsen.", 20000));
    EXPECT_EQ(harness.find("brandingPreviewDialog"), nullptr);

    fetchFrom(harness.backend.baseUrl() + "/webb/rich");
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("brandingPreviewDialog") != nullptr; }, 20000));
    const auto* dialog = harness.find<QWidget>("brandingPreviewDialog");
    // The question is found by its text among the dialog's labels, so it may sit in any of them.
    EXPECT_TRUE(std::ranges::any_of(dialog->findChildren<QLabel*>(), [](const QLabel* label) {
        return label->text() == "Spara branding för Acme Fastigheter AB?";
    }));
    answerPreview("brandingPreviewCancel");
    test::giveTimeToAppear(); // nothing marks a save that is never sent
    // Cancelling must leave both sides alone: no PUT reached the backend, and the palette in force
    // is still empty.
    EXPECT_TRUE(requests("PUT", "/api/branding-sources/acme").isEmpty());
    EXPECT_TRUE(palette().isEmpty());

    // The same address is fetched once more, which shows that a cancelled preview does not block
    // the next attempt.
    fetchFrom(harness.backend.baseUrl() + "/webb/rich");
    answerPreview("brandingPreviewSave");
    ASSERT_TRUE(harness.waitForSnackBar(
        QStringLiteral("Branding uppdaterad för Acme Fastigheter AB. Färger: 3. Logo hittad."), 20000));
    EXPECT_EQ(titles(), QStringList{"Acme Fastigheter AB"});
}

// Refused writes are never reported as done, and a list that could not be had is not called empty.
TEST_F(BrandingSourcesSectionTest, RefusedWritesAndAFailedListSaySo) {
    harness.signInAdmin();
    seedSource(QStringLiteral("acme"), QStringLiteral("Acme AB"), QStringLiteral("/webb/rich"), nullptr);
    show();
    ASSERT_EQ(titles(), QStringList{"Acme AB"});

    // The page itself can still be fetched, so the preview appears as usual and the failure comes
    // first when the answer is to be stored.
    harness.backend.addFault("PUT", "/api/branding-sources/:companyId", Fault::withStatus(403));
    clickAction(0, QStringLiteral("refresh"));
    answerPreview("brandingPreviewSave");
    ASSERT_TRUE(waitForSnackBarStart("Misslyckades att uppdatera: "));
    // The backend still holds the seeded colour, so the refused PUT changed nothing there.
    EXPECT_EQ((*harness.backend.state<test::BrandingSourcesState>().find("acme"))["paletteHex"],
              Json::array({"#123456"}));
    // value(0) gives an invalid colour for an empty palette, where indexing would be out of
    // bounds. The check therefore passes both for an empty palette and for one with another first
    // colour.
    EXPECT_NE(palette().value(0), QColor("#0080ff"));

    harness.backend.addFault("DELETE", "/api/branding-sources/:companyId", Fault::withStatus(500));
    clickAction(0, QStringLiteral("delete"));
    ASSERT_TRUE(waitForSnackBarStart("Kunde inte ta bort brandingkälla: "));
    // After a failed delete the source must remain in the backend and in the list, so the row may
    // not be removed ahead of the answer.
    EXPECT_TRUE(harness.backend.state<test::BrandingSourcesState>().find("acme"));
    EXPECT_EQ(titles(), QStringList{"Acme AB"});

    harness.backend.addFault("GET", "/api/branding-sources", Fault::withStatus(403), 3);
    // A new screen loads the list again, this time into the fault. The label otherwise used for an
    // empty list then carries the failure text, so the test checks its wording as well as its
    // visibility.
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto* empty = harness.find<QLabel>(QStringLiteral("noBrandingSources"));
        return empty && empty->isVisible() && empty->text().startsWith("Kunde inte hämta brandingkällorna.");
    }));
}

TEST_F(BrandingSourcesSectionTest, WhileAFetchRunsTheFetchButtonsWaitButDeletingDoesNot) {
    harness.signInAdmin();
    seedSource(QStringLiteral("acme"), QStringLiteral("Acme AB"), QStringLiteral("/webb/plain"), nullptr);
    show();
    // The delay keeps the fetch running while the checks below look at the buttons; a quick answer
    // could otherwise enable them again first. The seeded source uses the other page, so the fault
    // touches the typed address alone.
    harness.backend.addFault("GET", "/webb/rich", Fault::delayed(std::chrono::milliseconds(1500)));
    auto* fetch = harness.find<QPushButton>(QStringLiteral("brandingFetch"));
    fetchFrom(harness.backend.baseUrl() + "/webb/rich");
    EXPECT_FALSE(fetch->isEnabled());
    EXPECT_TRUE(fetch->findChild<QObject*>(QStringLiteral("busyIcon")));
    // Action 0 fetches again and action 1 deletes. The row is a copy, taken while the fetch runs,
    // so the state after the fetch has to be read from the list anew.
    const ActionRow row = list()->rows()[0];
    EXPECT_FALSE(row.actions[0].enabled); // "Hämta igen"
    EXPECT_TRUE(row.actions[1].enabled);
    answerPreview("brandingPreviewSave");
    // The company keeps the name its source has.
    ASSERT_TRUE(harness.waitForSnackBar(
        QStringLiteral("Branding uppdaterad för Acme AB. Färger: 3. Logo hittad."), 20000));
    // No wait here: by the time the success message shows, the button must already be enabled and
    // its busy icon gone.
    EXPECT_TRUE(fetch->isEnabled());
    EXPECT_FALSE(fetch->findChild<QObject*>(QStringLiteral("busyIcon")));
    EXPECT_TRUE(list()->rows()[0].actions[0].enabled);
}

TEST_F(BrandingSourcesSectionTest, AFailedFetchKeepsTheAddressAndSaysWhy) {
    harness.signInAdmin();
    show();
    harness.backend.addFault("GET", "/webb/plain", Fault::withStatus(500));
    const QString address = harness.backend.baseUrl() + "/webb/plain";
    fetchFrom(address);
    ASSERT_TRUE(waitForSnackBarStart("Kunde inte hämta färger: "));
    // A message longer than its fixed start proves that a reason follows it, without tying the
    // test to the wording.
    EXPECT_GT(harness.snackBar().size(), QString("Kunde inte hämta färger: ").size());
    // Success empties the field, but a failure must leave the address in it so that the user can
    // try again without retyping.
    EXPECT_EQ(harness.find<TextField>(QStringLiteral("brandingWebsite"))->text(), address);
    EXPECT_TRUE(harness.find<QPushButton>(QStringLiteral("brandingFetch"))->isEnabled());
    EXPECT_TRUE(requests("PUT", "/api/branding-sources/acme").isEmpty());
}

TEST_F(BrandingSourcesSectionTest, FetchingAgainActsOnlyForAnAllowedCompany) {
    harness.signInAdmin({QStringLiteral("acme"), QStringLiteral("beta")});
    seedSource(QStringLiteral("acme"), QStringLiteral("Acme AB"), QStringLiteral("/webb/rich"), nullptr);
    seedSource(QStringLiteral("beta"), QStringLiteral("Beta AB"), QStringLiteral("/webb/plain"), nullptr);
    show();
    ASSERT_EQ(titles(), (QStringList{"Acme AB", "Beta AB"}));

    clickAction(0, QStringLiteral("refresh"));
    answerPreview("brandingPreviewSave");
    ASSERT_TRUE(harness.waitForSnackBar(
        QStringLiteral("Branding uppdaterad för Acme AB. Färger: 3. Logo hittad."), 20000));
    // The source was seeded without a time, so a line that no longer ends with "okänd" shows that
    // fetching again has recorded one.
    EXPECT_FALSE(list()->rows()[0].subtitle.endsWith("okänd"));

    // The access changes and the list has not been built anew yet when the click comes.
    harness.backend.clearRequests();
    // Takes beta away from the signed-in user directly in the app's state. The click follows at
    // once, while row 1 still is Beta, so the refusal must come from a check made at the click and
    // not from how the row was built.
    harness.container()
        .read(rbacProvider.notifier())
        ->setState(rbacFromSession(
            AuthSession(QString(), "admin-1", "anna@acme.se", "Anna Admin", "admin", "acme", {"acme"}, {})));
    clickAction(1, QStringLiteral("refresh"));
    ASSERT_TRUE(
        harness.waitForSnackBar(QStringLiteral("Du saknar behörighet att uppdatera denna källa."), 20000));
    // The list follows the changed access on its own: Beta's row goes although its source is still
    // stored.
    ASSERT_TRUE(test::waitUntil([&] { return titles() == QStringList{"Acme AB"}; }));
    test::giveTimeToAppear(); // nothing marks a fetch that is never sent
    EXPECT_TRUE(requests("GET", "/webb/plain").isEmpty());
    EXPECT_TRUE(requests("PUT", "/api/branding-sources/beta").isEmpty());

    harness.backend.addFault("GET", "/webb/rich", Fault::withStatus(503));
    clickAction(0, QStringLiteral("refresh"));
    // A failed page fetch from a row is reported as a failed update, while the same failure from
    // the address field reads "Kunde inte hämta färger".
    ASSERT_TRUE(waitForSnackBarStart("Misslyckades att uppdatera: "));
}

TEST_F(BrandingSourcesSectionTest, DeletingTheSourceInForceEmptiesThePalette) {
    harness.signInAdmin();
    show();
    // The source is added through the section instead of being seeded, because saving is what puts
    // its colours in force.
    fetchFrom(harness.backend.baseUrl() + "/webb/rich");
    answerPreview("brandingPreviewSave");
    ASSERT_TRUE(waitForSnackBarStart("Branding uppdaterad för acme."));
    // Guards the check further down: an empty palette after the delete proves something only if it
    // had colours before.
    ASSERT_FALSE(palette().isEmpty());
    clickAction(0, QStringLiteral("delete"));
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Brandingkälla borttagen")));
    EXPECT_TRUE(palette().isEmpty());
    EXPECT_EQ(requests("DELETE", "/api/branding-sources/acme").size(), 1);
    EXPECT_FALSE(harness.backend.state<test::BrandingSourcesState>().find("acme"));
    EXPECT_TRUE(harness.find(QStringLiteral("noBrandingSources"))->isVisible());
}

// What the section offers each role is what the backend then takes: the branding is the whole
// company's, so a user limited to some of its properties is offered neither adding nor changing it.
TEST_F(BrandingSourcesSectionTest, EachRoleIsOfferedWhatTheBackendTakes) {
    // An empty property list means no limit. The two "forvaltare" cases differ in nothing else, so
    // the last one shows that the limit, not the role, takes the offer away.
    const struct {
        const char* role;
        QStringList properties;
        bool offered;
    } cases[] = {{"admin", {}, true},
                 {"forvaltare", {}, true},
                 {"dsoIt", {}, true},
                 {"forvaltare", {"acme-kvarnen"}, false}};
    int caller = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + (c.properties.isEmpty() ? "" : " limited"));
        // Each round gets its own backend and sign-in, so a source saved by one role cannot affect
        // the next.
        test::SignedInHarness each;
        each.signIn({.userId = QStringLiteral("user-%1").arg(++caller),
                     .email = QStringLiteral("user%1@acme.se").arg(caller),
                     .password = QStringLiteral("hemligt"),
                     .roleName = QString::fromLatin1(c.role),
                     .companyId = QStringLiteral("acme"),
                     .permittedCompanyIds = {QStringLiteral("acme")},
                     .permittedPropertyIds = c.properties});
        const BrandingSourceConfig source{.companyId = "acme",
                                          .companyName = "Acme AB",
                                          .websiteUrl = each.backend.baseUrl() + "/webb/plain",
                                          .paletteHex = {"#123456"}};
        each.backend.state<test::BrandingSourcesState>().put("acme", source.toJson());
        auto* screen = new AdminUsersScreen(each.container());
        each.show(screen);
        ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->hasStartedUp(); }, 10000));
        auto* sources = each.find<ActionRowList>(QStringLiteral("brandingSourceList"));
        // The row is waited for in every case, also the limited one: such a user still sees the
        // source but gets a row without actions.
        ASSERT_TRUE(test::waitUntil([&] { return sources->rows().size() == 1; }));
        EXPECT_EQ(each.find<QPushButton>(QStringLiteral("brandingFetch"))->isVisible(), c.offered);
        EXPECT_EQ(sources->rows()[0].actions.isEmpty(), !c.offered);

        // Saves past the widgets, so the backend's own rule decides. A refusal arrives as an
        // ApiError thrown from the wait. Were the button hidden but the save accepted, taken would
        // stay true and the comparison with offered would fail.
        bool taken = true;
        try {
            test::awaitResult(each.container().read(brandingStateProvider.notifier())->saveSource(source));
        } catch (const ApiError& refused) {
            EXPECT_EQ(refused.statusCode(), 403);
            taken = false;
        }
        EXPECT_EQ(taken, c.offered);
    }
}

// Checks the texts on their own, without a screen or a backend.
TEST(BrandingSourceTexts, SuccessMessageAndLastFetch) {
    const BrandingSourceConfig bare{
        .companyId = "acme", .companyName = "acme", .websiteUrl = "https://a.example"};
    BrandingSourceConfig full = bare;
    full.paletteHex = {"#111111", "#222222"};
    full.logoUrl = "https://a.example/logo.png";
    BrandingSourceConfig emptyLogo = full;
    emptyLogo.logoUrl = QString();
    // With neither colours nor logo, both of those sentences are left out instead of reporting
    // zero.
    EXPECT_EQ(branding_sources::successMessage("Acme", bare), "Branding uppdaterad för Acme.");
    EXPECT_EQ(branding_sources::successMessage("Acme", full),
              "Branding uppdaterad för Acme. Färger: 2. Logo hittad.");
    // A logo address that is set but empty counts as no logo, so the colours are reported alone.
    EXPECT_EQ(branding_sources::successMessage("Acme", emptyLogo),
              "Branding uppdaterad för Acme. Färger: 2.");
    // A time kept in UTC is shown in local time.
    const Timestamp utc = Timestamp::utc(2025, 3, 1, 13, 5, 9, 999);
    // The expected text goes through the same conversion to local time, so the test holds in any
    // zone. An hour ahead of UTC it reads 14:05:09, and the 999 milliseconds are dropped.
    EXPECT_EQ(branding_sources::lastFetchedLine(utc),
              "Senast hämtad: " + utc.toDateTime().toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(branding_sources::lastFetchedLine(std::nullopt), "Senast hämtad: okänd");
}

// Makes a picture and asserts nothing about it; it is skipped unless screenshots are enabled.
TEST_F(BrandingSourcesSectionTest, Screenshot) {
    test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << shots.skipReason();
    harness.signInAdmin({QStringLiteral("acme"), QStringLiteral("gamma")});
    seedSource(QStringLiteral("acme"), QStringLiteral("Acme Fastigheter AB"), QStringLiteral("/webb/rich"),
               "2025-03-01T14:05:09.000");
    seedSource(QStringLiteral("gamma"), QStringLiteral("Gamma Bostäder"), QStringLiteral("/webb/plain"),
               nullptr);
    show();
    // An address that is refused, so that the picture also shows the field with its error.
    harness.find<TextField>(QStringLiteral("brandingWebsite"))->setText(QStringLiteral("ftp://fel"));
    QTest::mouseClick(harness.find<QPushButton>(QStringLiteral("brandingFetch")), Qt::LeftButton);
    QTest::qWait(200);
    shots.save(harness.find(QStringLiteral("brandingSourcesSection")),
               QStringLiteral("branding_sources_section"));
}

} // namespace
} // namespace vemlok
