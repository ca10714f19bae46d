/*
 * Runs the branding import screen in a window against a fake backend that also serves the web
 * pages to import from. An import starts from the address field and button, shows what it found in
 * a preview dialog, and reaches the backend and the provider state once the user answers with
 * save. The tests therefore compare three places: the tiles on screen, the palette in the provider
 * and the sources the backend holds. Network steps are awaited through the snack bar or a named
 * widget. A last test calls the company and role rules directly, without a screen.
 */
#include "backend_session.h"
#include "../../screen_harness.h"
#include "branding_test_sites.h"
#include "fake_backend/branding_routes.h"
#include "presentation/features/branding/branding_wizard_rules.h"
#include "presentation/features/branding/branding_wizard_screen.h"
#include "presentation/features/branding/color_tile.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/branding_controller.h"
#include "presentation/widgets/text_field.h"
#include "qt_printers.h"
#include "screenshots.h"
#include "shared/services/branding/branding_source_config.h"
#include "wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// The company list holds exactly the given id, even an empty one, so access(role, "") stands for a
// user with no active company.
RbacContextPtr access(Role role, const QString& companyId) {
    return std::make_shared<const RbacContext>(RbacContext{
        .role = role, .companyId = companyId, .companyIds = {companyId}, .permittedPropertyIds = {}});
}

class BrandingWizard : public ::testing::Test {
protected:
    void SetUp() override {
        // Sites and role are in place before the screen is made, so its first build already sees
        // them.
        test::installBrandingTestSites(harness.backend);
        setAccess(Role::admin);
        harness.show(new BrandingWizardScreen(harness.container()), {900, 600});
    }

    // A role lives in two places: the token the backend is given and the context the screen reads.
    // Both are set together, or the screen could offer what the backend judges by another role. It
    // may be called again while the screen is shown.
    void setAccess(Role role) {
        test::storeBackendToken(harness.backend, *harness.preferences,
                                {.userId = "u1", .roleName = roleName(role), .companyId = "acme"});
        harness.container().read(rbacProvider.notifier())->setState(access(role, "acme"));
    }

    // Returns right after the click, while the import is still running, so the caller has to wait
    // for a dialog or a snack bar.
    void importFrom(const QString& path) {
        harness.find<TextField>("brandingUrlField")->setText(harness.backend.baseUrl() + path);
        harness.find<QPushButton>("brandingImportButton")->click();
    }

    // Waits for what the import found and answers the question whether to store it.
    bool answerPreview(const char* button) {
        // The button exists only once the import has found something, so it is looked up by name
        // on each try. False means it never came.
        if (!QTest::qWaitFor([&] { return harness.find<QPushButton>(button) != nullptr; }, 20000))
            return false;
        harness.find<QPushButton>(button)->click();
        // Waiting for the dialog to go keeps a later lookup from finding the old one.
        return QTest::qWaitFor([&] { return harness.find("brandingPreviewDialog") == nullptr; });
    }

    // A failed ASSERT here leaves only this helper, not the calling test, so callers still check
    // the resulting snack bar themselves.
    void importAndSave(const QString& path) {
        importFrom(path);
        ASSERT_TRUE(answerPreview("brandingPreviewSave"));
    }

    bool waitForSnackBar(const QString& text) {
        return QTest::qWaitFor([&] { return harness.snackBar() == text; }, 20000);
    }

    QList<ColorTile*> tiles() {
        // Tiles replaced by a rebuild and given to deleteLater stay children until this event is
        // delivered. Without the flush the old tiles would be counted with the new.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return harness.find<QWidget>("brandingColorTiles")->findChildren<ColorTile*>();
    }

    // Writes each tile as its hex colour with a star on the primary one, so "#0080ff*" checks
    // colour, order and primary mark in one comparison.
    QStringList tileColours() {
        QStringList colours;
        for (const ColorTile* tile : tiles())
            colours += tile->color().name() + (tile->isPrimary() ? "*" : "");
        return colours;
    }

    test::ScreenHarness harness;
};

TEST_F(BrandingWizard, AnEmptyBrandingShowsNoTilesNoHintAndNoTheme) {
    EXPECT_TRUE(tileColours().isEmpty());
    EXPECT_FALSE(harness.find<QLabel>("brandingTileHint")->isVisible());
    EXPECT_FALSE(harness.find<QLabel>("brandingLogoLine")->isVisible());
    EXPECT_FALSE(harness.find<QPushButton>("brandingApplyButton")->isEnabled());
}

TEST_F(BrandingWizard, ASiteWithoutColoursStoresNothing) {
    importFrom("/webb/plain");
    ASSERT_TRUE(waitForSnackBar("Kunde inte hämta färger: Inga färger hittades på webbplatsen."));
    // With no colours found the import ends before the preview, so there is no question to answer.
    EXPECT_EQ(harness.find("brandingPreviewDialog"), nullptr);
    EXPECT_TRUE(tileColours().isEmpty());
    EXPECT_TRUE(harness.container().read(brandingStateProvider).palette.isEmpty());
    EXPECT_FALSE(harness.backend.state<test::BrandingSourcesState>().find("acme"));
}

TEST_F(BrandingWizard, ImportsColoursAndLogoAndPromotesAClickedTile) {
    importFrom("/webb/rich");
    // The dialog is left unanswered here so that the state between finding and storing can be
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("brandingPreviewDialog") != nullptr; }, 20000));
    // Nothing is stored or shown until the user has seen what was found and for whom.
    EXPECT_TRUE(tileColours().isEmpty());
    EXPECT_FALSE(harness.backend.state<test::BrandingSourcesState>().find("acme"));
    EXPECT_EQ(harness.find<QLabel>("brandingPreviewLogo")->text(),
              "Logotyp: " + harness.backend.baseUrl() + "/logo.png");
    // The preview has tiles of its own, so they are counted under its container and not through
    // tiles(), which looks at the screen behind it.
    EXPECT_EQ(harness.find("brandingPreviewColors")->findChildren<ColorTile*>().size(), 3);
    ASSERT_TRUE(answerPreview("brandingPreviewSave"));
    ASSERT_TRUE(waitForSnackBar("Branding import klar. Färger: 3 Logo hittad."));
    // The last two stand near the logo's image in the page text; of equal scores the first seen leads.
    EXPECT_EQ(tileColours(), QStringList({"#0080ff*", "#00aa00", "#e30613"}));
    EXPECT_EQ(harness.find<QLabel>("brandingLogoLine")->text(),
              "Logo: " + harness.backend.baseUrl() + "/logo.png");
    EXPECT_TRUE(harness.backend.state<test::BrandingSourcesState>().find("acme"));
    if (const test::Screenshots shots; shots.enabled()) {
        QTest::qWait(200); // the new theme and layout settle
        shots.save(harness.window(), "branding_wizard");
    }

    // Index 1 is "#00aa00". Promoting it moves it to the front with the star, and the other two
    // keep their order behind it.
    QTest::mouseClick(tiles()[1], Qt::LeftButton);
    ASSERT_TRUE(waitForSnackBar("Primärfärg uppdaterad."));
    EXPECT_EQ(tileColours(), QStringList({"#00aa00*", "#0080ff", "#e30613"}));
}

// "Avbryt" on what was found, and a backend that refuses to store it, leave the branding as it was
// and say so.
TEST_F(BrandingWizard, ACancelledOrRefusedSaveChangesNothing) {
    importFrom("/webb/rich");
    ASSERT_TRUE(answerPreview("brandingPreviewCancel"));
    ASSERT_TRUE(waitForSnackBar("Importen avbröts."));

    // The fault is used up by one request: the save further down succeeds without its being
    // removed.
    harness.backend.addFault("PUT", "/api/branding-sources/:companyId", test::Fault::withStatus(403));
    importAndSave("/webb/rich");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return harness.snackBar().startsWith("Kunde inte spara branding: "); }));
    EXPECT_TRUE(tileColours().isEmpty());
    EXPECT_TRUE(harness.container().read(brandingStateProvider).palette.isEmpty());
    EXPECT_FALSE(harness.backend.state<test::BrandingSourcesState>().find("acme"));

    // This save must succeed, as the promotion below needs tiles to click and a stored order to
    // fall back to.
    importAndSave("/webb/rich");
    ASSERT_TRUE(waitForSnackBar("Branding import klar. Färger: 3 Logo hittad."));
    harness.backend.addFault("PUT", "/api/branding-sources/:companyId", test::Fault::withStatus(500));
    // Promoting a tile is stored through the same PUT route, so a refusal has to leave the former
    // primary colour in front.
    QTest::mouseClick(tiles()[1], Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return harness.snackBar().startsWith("Kunde inte spara branding: "); }));
    EXPECT_EQ(tileColours(), QStringList({"#0080ff*", "#00aa00", "#e30613"}));
}

TEST_F(BrandingWizard, ARoleWithoutTheImportRightCannotImportOrPromote) {
    // The import is done as admin first, so that there are tiles to lock when the role changes
    // under the open screen.
    importAndSave("/webb/rich");
    ASSERT_TRUE(waitForSnackBar("Branding import klar. Färger: 3 Logo hittad."));
    setAccess(Role::fastighetsskotare);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !harness.find<QPushButton>("brandingImportButton")->isEnabled(); }));
    // The count is checked first because the loop below would pass with no tiles at all.
    ASSERT_EQ(tiles().size(), 3);
    for (const ColorTile* tile : tiles())
        EXPECT_FALSE(tile->isEnabled());
}

// While an import runs, "Importera" cannot start another and "Avbryt" stops it, storing nothing.
TEST_F(BrandingWizard, AnImportUnderWayCanOnlyBeCancelled) {
    // The delay is longer than the waits in this test, so the import is still under way when it is
    // cancelled.
    harness.backend.addFault("GET", "/webb/rich", test::Fault::delayed(std::chrono::seconds(60)));
    // Counts fetches of the page itself. A second import would show as 2, whatever other requests
    // the screen makes.
    const auto pageRequests = [&] {
        const auto requests = harness.backend.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const auto& request) { return request.path == "/webb/rich"; });
    };
    importFrom("/webb/rich");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRequests() == 1; }));
    auto* import = harness.find<QPushButton>("brandingImportButton");
    auto* cancel = harness.find<QPushButton>("brandingCancelButton");
    EXPECT_FALSE(import->isEnabled());
    EXPECT_TRUE(cancel->isVisible());
    import->click();
    // Return in the address field is another way to start an import, so it has to be blocked as
    // well as the button.
    QTest::keyClick(harness.find<TextField>("brandingUrlField")->lineEdit(), Qt::Key_Return);
    test::giveTimeToAppear(); // nothing marks an import that never starts
    EXPECT_EQ(pageRequests(), 1);

    cancel->click();
    // There is no wait here: the message and the button states must be in place when the click
    // returns.
    EXPECT_EQ(harness.snackBar(), "Importen avbröts.");
    EXPECT_TRUE(import->isEnabled());
    EXPECT_FALSE(cancel->isVisible());
    test::giveTimeToAppear(); // nothing marks a stopped import's colours that never arrive
    EXPECT_EQ(harness.snackBar(), "Importen avbröts.");
    EXPECT_TRUE(tileColours().isEmpty());
}

TEST_F(BrandingWizard, AFailedImportSaysWhyAndAllowsAnother) {
    importFrom("/webb/missing");
    ASSERT_TRUE(waitForSnackBar("Kunde inte hämta färger: servern svarade med ett fel (status 404)"));
    EXPECT_TRUE(harness.find<QPushButton>("brandingImportButton")->isEnabled());
    EXPECT_FALSE(harness.find<QPushButton>("brandingCancelButton")->isVisible());

    // This address is typed directly because importFrom would put the backend's address in front
    // of it. The space in the host and "%zz", which is no valid percent escape, make it
    // unreadable.
    harness.find<TextField>("brandingUrlField")->setText("http://exa mple.com/%zz");
    harness.find<QPushButton>("brandingImportButton")->click();
    ASSERT_TRUE(waitForSnackBar("Kunde inte hämta färger: adressen gick inte att läsa"));
    importAndSave("/webb/rich");
    ASSERT_TRUE(waitForSnackBar("Branding import klar. Färger: 3 Logo hittad."));
}

// The user's own company wins, then the one the branding belongs to, then "demo_company". With
// "acme" active and "brand" in the state the target is "acme"; with no active company it is
// "brand".
TEST(BrandingWizardRules, TargetCompanyAndName) {
    const BrandingState none;
    const BrandingState other{.palette = {}, .logoUrl = std::nullopt, .companyId = QString("brand")};
    EXPECT_EQ(brandingTargetCompanyId(*access(Role::admin, "acme"), other), "acme");
    EXPECT_EQ(brandingTargetCompanyId(*access(Role::admin, ""), other), "brand");
    EXPECT_EQ(brandingTargetCompanyId(*access(Role::admin, ""), none), "demo_company");
    EXPECT_EQ(brandingImportCompanyName(*access(Role::admin, "")), "Demoimport");
    // An active company keeps the name it has.
    EXPECT_EQ(brandingImportCompanyName(*access(Role::admin, "acme")), "");
    // Company and branding are the same in both calls, so the role alone decides.
    EXPECT_TRUE(mayImportBranding(*access(Role::dsoIt, "acme"), none));
    EXPECT_FALSE(mayImportBranding(*access(Role::revisor, "acme"), none));
}

} // namespace
} // namespace vemlok
