/*
 * Drives the navigation shell as a live widget tree. A test first puts a role into the session,
 * rights and sign-in providers, then shows the shell at a location, and from there clicks, presses
 * keys or opens overlays. Results are read from the bar, the quick action, the router and the
 * provider container, which all widgets of a test share. When the location should change for the
 * shell, the test hands it over with setPage. Overlay and layout changes are checked after pending
 * events have been processed or waited for.
 */
#include "await.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "no_branding_store.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/overlay_state_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"
#include "presentation/routing/app_router.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/navigation_bar.h"
#include "presentation/widgets/navigator.h"
#include "presentation/widgets/scaffold_with_nav.h"
#include "presentation/widgets/snack_bar.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// Only the role varies between sessions; the rights are derived from it with rbacFromSession.
AuthSessionPtr sessionFor(const QString& role) {
    return std::make_shared<const AuthSession>(
        QStringLiteral("token-1"), QStringLiteral("u1"), QStringLiteral("anna@example.se"),
        QStringLiteral("Anna"), role, QStringLiteral("c1"), QStringList{QStringLiteral("c1")}, QStringList{});
}

// The shell in a window as the application has it: the scope, the root navigator and the snack bar
// host, for a user signed in with the given role.
struct ShellFixture : ::testing::Test {
    // The order of these members matters: each is built from those above it, and destruction runs
    // in reverse. The widgets under the scope therefore go before the container they read from,
    // and the container before the preferences and their temporary folder.
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    ProviderContainer container{
        {preferenceStoreProvider.overrideWithValue(preferences),
         brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>())}};
    ProviderScope scope{container};
    // Created without a parent and handed to the scope in the constructor below.
    Navigator* root = new Navigator(Navigator::Kind::root);
    SnackBarHost* snackBars = new SnackBarHost(&scope);
    std::shared_ptr<AppRouter> router;
    // Points at the shell of the latest showAt and is null before the first call, so the helpers
    // below need showAt to have run.
    ScaffoldWithNav* shell = nullptr;

    ShellFixture() {
        scope.setChild(root);
        // Wide enough for full labels: five items get 256 pixels each. The test of narrow windows
        // starts from this size.
        scope.resize(1280, 800);
    }

    // Stands in for a login by setting the three states it would leave behind. It may be called
    // again while the shell is shown, to change the role under it.
    void signInAs(const QString& role) {
        const AuthSessionPtr session = sessionFor(role);
        container.read(authSessionProvider.notifier())->setState(session);
        container.read(rbacProvider.notifier())->setState(rbacFromSession(*session));
        container.read(authStateProvider.notifier())->setState(true);
    }

    // Builds a new shell on every call and makes it the root page, so one test can go through
    // several roles and locations.
    void showAt(const QString& location) {
        router = container.read(appRouterProvider);
        router->go(location);
        shell = new ScaffoldWithNav(container, *router, location, new QWidget);
        root->setPage(shell);
        scope.show();
        // Lets the show and layout events take effect before a test reads positions or visibility.
        QCoreApplication::processEvents();
    }

    NavigationBar* bar() const { return shell->findChild<NavigationBar*>(); }
    QPushButton* quickAction() const { return shell->findChild<QPushButton*>("quickActionButton"); }
    // Asks for visibility relative to the shell, so the answer depends on the button and the
    // widgets between them and not on the window being shown.
    bool quickActionShown() const { return quickAction()->isVisibleTo(shell); }

    // Opens the menu through its button, as a user does, and reports object names instead of
    // texts, in menu order. The menu is closed again so that the next call can open it anew.
    QStringList menuEntries() {
        QTest::mouseClick(shell->findChild<QToolButton*>("accountButton"), Qt::LeftButton);
        auto* menu = shell->findChild<QMenu*>("accountMenu");
        QStringList names;
        for (QAction* action : menu->actions())
            names.append(action->objectName());
        menu->close();
        return names;
    }
};

TEST_F(ShellFixture, ManagerGetsFiveItemsAndTheQuickActionOnDashboardAndSearch) {
    signInAs(QStringLiteral("forvaltare"));
    showAt(QStringLiteral("/dashboard"));
    EXPECT_EQ(bar()->findChildren<QAbstractButton*>().size(), 5);
    EXPECT_EQ(bar()->selectedIndex(), 0);
    EXPECT_TRUE(quickActionShown());
    EXPECT_EQ(quickAction()->text(), "Ny commit");

    // The page change must reach both the selection and the button at once; no events are
    // processed in between. A manager has transfer rights, so on "/search" the action becomes the
    // transfer.
    shell->setPage(QStringLiteral("/search"), new QWidget);
    EXPECT_EQ(bar()->selectedIndex(), 1);
    EXPECT_EQ(quickAction()->text(), "Överföra fastighet");
    for (const char* location : {"/workorders", "/commit", "/documents"}) {
        shell->setPage(QString::fromUtf8(location), new QWidget);
        EXPECT_FALSE(quickActionShown()) << location;
    }
}

TEST_F(ShellFixture, QuickActionFollowsRoleAndTransferRights) {
    const struct {
        const char* role;
        const char* location;
        const char* label; // empty: no button
    } cases[] = {
        {"kundservice", "/search", "Ny commit"}, {"admin", "/search", "Överföra fastighet"},
        {"privatkund", "/search", ""},           {"myndighet", "/search", ""},
        {"fastighetsskotare", "/dashboard", ""}, {"fastighetsskotareSimpel", "/search", ""},
    };
    for (const auto& c : cases) {
        // Names the role in any failure below, since all cases run in one test.
        SCOPED_TRACE(c.role);
        signInAs(QString::fromUtf8(c.role));
        showAt(QString::fromUtf8(c.location));
        EXPECT_EQ(quickActionShown(), *c.label != '\0');
        // The text of a hidden button is of no interest, so it is compared only where a button is
        // expected.
        if (*c.label) {
            EXPECT_EQ(quickAction()->text(), QString::fromUtf8(c.label));
        }
    }
}

TEST_F(ShellFixture, OpenDialogHidesTheQuickActionAndSilencesItsShortcuts) {
    signInAs(QStringLiteral("forvaltare"));
    showAt(QStringLiteral("/dashboard"));
    // Filled when the builder runs. The route is kept because it is what closes the dialog later;
    // reading it before the dialog has been built would be an error.
    std::optional<OverlayRoute<void>> dialogRoute;
    auto dialog = showAppDialog<void>(shell->child(), {.builder = [&](const OverlayRoute<void>& route) {
                                          dialogRoute = route;
                                          return new QWidget;
                                      }});
    QCoreApplication::processEvents();
    EXPECT_FALSE(quickActionShown());
    // Control, Shift and the equals key is how plus is typed on many keyboards. With the dialog
    // open it must leave the location alone.
    QTest::keyClick(shell->child(), Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(router->location(), "/dashboard");

    dialogRoute->pop();
    // Waits for the dialog's task to finish; the events after it let the button return.
    test::awaitResult(std::move(dialog));
    QCoreApplication::processEvents();
    EXPECT_TRUE(quickActionShown());
    // Key presses reach shortcuts only in an active window, and the focus has to be back on the
    // page after the dialog.
    scope.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scope));
    shell->child()->setFocus();
    // The plus of the numeric keypad is a separate form of the shortcut and now leads to the
    // commit page.
    QTest::keyClick(shell->child(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(router->location(), "/commit");
}

TEST_F(ShellFixture, AnOpenSheetCoversTheAccountButton) {
    signInAs(QStringLiteral("forvaltare"));
    showAt(QStringLiteral("/search"));
    // Looks the button up on each call, so every check sees its present state.
    const auto accountShown = [&] {
        return shell->findChild<QToolButton*>("accountButton")->isVisibleTo(shell);
    };
    EXPECT_TRUE(accountShown());
    // Kept from the builder, as the way to close the sheet from outside.
    std::optional<OverlayRoute<void>> sheetRoute;
    auto sheet =
        showAppModalBottomSheet<void>(shell->child(), {.builder = [&](const OverlayRoute<void>& route) {
                                          sheetRoute = route;
                                          return new QWidget;
                                      }});
    QCoreApplication::processEvents();
    EXPECT_FALSE(accountShown());
    EXPECT_FALSE(quickActionShown());
    sheetRoute->pop();
    test::awaitResult(std::move(sheet));
    QCoreApplication::processEvents();
    EXPECT_TRUE(accountShown());
}

TEST_F(ShellFixture, AnOpenSheetDimsTheNavigationBarAndKeepsItFromBeingUsed) {
    signInAs(QStringLiteral("forvaltare"));
    // This location selects the first item without being its path, so a tap on that item would
    // show as a move to "/dashboard". Starting there would hide whether the tap had been stopped.
    showAt(QStringLiteral("/energy"));
    auto* scrim = shell->findChild<QWidget*>("navigationBarScrim");
    // The pointer is used right away, so the test must end here if the scrim is missing.
    ASSERT_NE(scrim, nullptr);
    EXPECT_FALSE(scrim->isVisibleTo(shell));
    std::optional<OverlayRoute<void>> sheetRoute;
    auto sheet =
        showAppModalBottomSheet<void>(shell->child(), {.builder = [&](const OverlayRoute<void>& route) {
                                          sheetRoute = route;
                                          auto* body = new QWidget;
                                          // Taller than the 800 pixels of the window, so the sheet
                                          // takes all the height it is allowed and shows where its
                                          // limit lies.
                                          body->setMinimumHeight(2000);
                                          return body;
                                      }});
    QCoreApplication::processEvents();
    EXPECT_TRUE(scrim->isVisibleTo(shell));
    EXPECT_EQ(scrim->geometry(), bar()->geometry());
    auto* sheetFrame = shell->findChild<QWidget*>("bottomSheet");
    ASSERT_NE(sheetFrame, nullptr);
    // Brings the frame's position into the shell's coordinates. The bottom of a QRect is its last
    // row inside, so above a bar beginning at 720 a touching sheet ends at 719.
    const QRect sheetArea(sheetFrame->mapTo(shell, QPoint()), sheetFrame->size());
    EXPECT_LE(sheetArea.bottom(), bar()->geometry().top()) << "the sheet's lower edge lies under the bar";
    QTest::mouseClick(bar()->findChild<QAbstractButton*>("navItem/dashboard"), Qt::LeftButton);
    EXPECT_EQ(router->location(), "/energy");

    sheetRoute->pop();
    test::awaitResult(std::move(sheet));
    QCoreApplication::processEvents();
    EXPECT_FALSE(scrim->isVisibleTo(shell));
    // The same tap as before now works, which shows that the open sheet was what stopped it.
    QTest::mouseClick(bar()->findChild<QAbstractButton*>("navItem/dashboard"), Qt::LeftButton);
    EXPECT_EQ(router->location(), "/dashboard");
}

TEST_F(ShellFixture, TheTransferQuickActionOpensItsSheetAboveTheNavigationBar) {
    signInAs(QStringLiteral("admin"));
    showAt(QStringLiteral("/search"));
    ASSERT_TRUE(quickActionShown());
    quickAction()->click();
    QWidget* slide = nullptr;
    // The sheet appears some time after the click. The condition stores the widget it finds, so
    // the pointer is set once the wait succeeds.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (slide = scope.findChild<QWidget*>("transferSlide")) != nullptr; }));
    // Both rectangles are mapped to the scope, the common ancestor, because positions in different
    // parents cannot be compared.
    const QRect sheet(slide->mapTo(&scope, QPoint()), slide->size());
    const QRect barArea(bar()->mapTo(&scope, QPoint()), bar()->size());
    EXPECT_LE(sheet.bottom(), barArea.top()) << "the sheet must not cover the navigation bar";
    // Closes the sheet through the barrier behind it.
    scope.findChild<ModalBarrier*>()->close();
    // The slide's task ends, and lowers the overlay count, while the container stands.
    EXPECT_TRUE(QTest::qWaitFor([&] { return container.read(globalOverlayCountProvider) == 0; }));
}

TEST_F(ShellFixture, TappingAnItemGoesToItsPathUnlessAlreadyThere) {
    signInAs(QStringLiteral("forvaltare"));
    showAt(QStringLiteral("/energy"));
    // The item is highlighted although the location is not its path; what decides about moving is
    // the location, not the highlight.
    EXPECT_EQ(bar()->selectedIndex(), 0);
    // Set up after showAt, so the move made there is not counted.
    QSignalSpy moved(router.get(), &AppRouter::locationChanged);
    QTest::mouseClick(bar()->findChild<QAbstractButton*>("navItem/dashboard"), Qt::LeftButton);
    EXPECT_EQ(router->location(), "/dashboard");
    EXPECT_EQ(moved.count(), 1);

    // Gives the shell the location the router has reached. A second tap then finds itself already
    // there, and the count stays at one.
    shell->setPage(QStringLiteral("/dashboard"), new QWidget);
    QCoreApplication::processEvents();
    QTest::mouseClick(bar()->findChild<QAbstractButton*>("navItem/dashboard"), Qt::LeftButton);
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(ShellFixture, NarrowWindowShortensLabels) {
    signInAs(QStringLiteral("forvaltare"));
    showAt(QStringLiteral("/dashboard"));
    EXPECT_EQ(bar()->shownLabel(4), "Zezavovazar");
    // Leaves 64 pixels for each of the five items: too little for the longest label, while Sök
    // looks the same either way.
    scope.resize(320, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar()->shownLabel(4), "Regel...");
    EXPECT_EQ(bar()->shownLabel(1), "Sök");
}

TEST_F(ShellFixture, AccountMenuEntriesPerRole) {
    signInAs(QStringLiteral("kundservice"));
    showAt(QStringLiteral("/dashboard"));
    EXPECT_EQ(shell->findChild<QToolButton*>("accountButton")->toolTip(), "Konto");
    EXPECT_EQ(menuEntries(), (QStringList{"accountMenuNotifications", "accountMenuSignOut"}));
    // The shell is not rebuilt for these roles, so the entries must follow the rights at the
    // moment the menu is opened.
    for (const char* role : {"admin", "forvaltare", "dsoIt"}) {
        signInAs(QString::fromUtf8(role));
        EXPECT_EQ(menuEntries(),
                  (QStringList{"accountMenuAdminUsers", "accountMenuNotifications", "accountMenuSignOut"}))
            << role;
    }
}

TEST_F(ShellFixture, SignOutClearsTheSessionAndReturnsToLoginWithANotice) {
    signInAs(QStringLiteral("forvaltare"));
    // Stores a protected token and session and selects a property, so that there is something for
    // the sign-out to clear.
    test::awaitResult(
        preferences->setString(authTokenPreferenceKey, dpapiProtect(QStringLiteral("token-1"))));
    test::awaitResult(preferences->setString(authSessionPreferenceKey, dpapiProtect(QStringLiteral("{}"))));
    container.read(sessionContextProvider.notifier())->setProperty(QStringLiteral("p1"));
    showAt(QStringLiteral("/dashboard"));

    QTest::mouseClick(shell->findChild<QToolButton*>("accountButton"), Qt::LeftButton);
    // Triggers the action directly; the open menu is needed only for finding it.
    shell->findChild<QMenu*>("accountMenu")->findChild<QAction*>("accountMenuSignOut")->trigger();
    // Signing out goes on after the trigger returns. The notice marks its end, and everything
    // below relies on that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snackBars->currentMessage().isEmpty(); }));

    EXPECT_EQ(snackBars->currentMessage(), "Utloggad");
    // Reads the router from the container again, so the check concerns the one in use after the
    // sign-out.
    EXPECT_EQ(container.read(appRouterProvider)->location(), "/login");
    EXPECT_FALSE(container.read(authStateProvider));
    EXPECT_EQ(container.read(authSessionProvider), nullptr);
    // The rights go back to the default context, while the session itself becomes null.
    EXPECT_EQ(container.read(rbacProvider), defaultRbacContext());
    EXPECT_EQ(container.read(sessionContextProvider).propertyId, std::nullopt);
    // A missing value, not an empty one, shows that the key was removed from the store.
    EXPECT_EQ(test::awaitResult(preferences->getString(authTokenPreferenceKey)), std::nullopt);
    EXPECT_EQ(test::awaitResult(preferences->getString(authSessionPreferenceKey)), std::nullopt);
}

} // namespace
} // namespace vemlok
