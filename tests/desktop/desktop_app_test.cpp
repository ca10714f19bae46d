/*
 * Drives the complete window through real widgets: it types into the login form, clicks, and
 * follows the router from page to page. The fixture builds the widgets over a provider container
 * whose preferences, backend address and branding store are replaced for the test. Accounts and
 * records are put into the fake backend before signing in. Replies arrive through the event loop,
 * so each step that depends on one waits for a visible result before the next check.
 */
#include "core/async/task.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "desktop/app_startup.h"
#include "desktop/desktop_app.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "no_branding_store.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/auth/login_screen.h"
#include "presentation/routing/app_router.h"
#include "presentation/routing/router_view.h"
#include "presentation/widgets/scaffold_with_nav.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "shared/config/server_config.h"
#include "wait_until.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// The whole window as start-up builds it, against the fake backend.
struct DesktopAppFixture : ::testing::Test {
    test::FakeBackend backend;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    // The preferences live in a new temporary folder, so no session is stored and the window opens
    // at the login page. The replaced branding store leaves the default branding in force.
    ProviderContainer container{
        {preferenceStoreProvider.overrideWithValue(preferences),
         commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl()),
         brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>())}};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    DesktopAppFixture() {
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the root widget to the layout makes the window its parent, so deleting the window
        // deletes the whole tree.
        layout->addWidget(makeRootWidgets(container));
        window->resize(1280, 800);
        window->show();
    }
    ~DesktopAppFixture() override {
        // The widgets go first, while the container they were built on still exists and before the
        // application's style changes under them.
        window.reset();
        // Style sheet and palette belong to the QApplication, which outlives the test; left in
        // place, they would carry over into the next one.
        qApp->setStyleSheet({});
        qApp->setPalette(QPalette());
    }

    // Looked up on each call, and valid only while the window exists, since the result of
    // findChild is used unchecked.
    RouterView* routerView() const { return window->findChild<DesktopApp*>()->routerView(); }
    QString pageTitle() const {
        auto* title = routerView()->page()->findChild<QLabel*>("pageTitle");
        // A page without such a label gives an empty title, so a comparison fails cleanly instead
        // of crashing.
        return title ? title->text() : QString();
    }
};

TEST_F(DesktopAppFixture, SignInLeadsIntoTheShellAndSignOutBackToLoginWithANotice) {
    backend.state<test::AccountsState>().addAccount({.email = QStringLiteral("erik@example.se"),
                                                     .password = QStringLiteral("hemligt"),
                                                     .displayName = QStringLiteral("Erik"),
                                                     .roleName = QStringLiteral("forvaltare"),
                                                     .companyId = QStringLiteral("c1"),
                                                     .permittedCompanyIds = {QStringLiteral("c1")}});
    ASSERT_NE(qobject_cast<LoginScreen*>(routerView()->page()), nullptr);
    EXPECT_EQ(routerView()->router().location(), "/login");
    // The light theme of the default branding is in force.
    EXPECT_EQ(qApp->palette().color(QPalette::Highlight), QColor::fromRgba(0xFFFF5722));

    auto* login = routerView()->page();
    login->findChild<TextField*>("loginEmail")->setText(QStringLiteral("erik@example.se"));
    login->findChild<TextField*>("loginPassword")->setText(QStringLiteral("hemligt"));
    QTest::mouseClick(login->findChild<QPushButton*>("loginSubmit"), Qt::LeftButton);
    // The sign-in reply is handled in the event loop, which qWaitFor keeps running. Once the shell
    // is there the login page has been replaced, so its pointer must not be used from here on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return routerView()->shell() != nullptr; }));
    EXPECT_EQ(routerView()->router().location(), "/dashboard");
    EXPECT_EQ(pageTitle(), "Översikt");

    ScaffoldWithNav* shell = routerView()->shell();
    QTest::mouseClick(shell->findChild<QToolButton*>("accountButton"), Qt::LeftButton);
    shell->findChild<QMenu*>("accountMenu")->findChild<QAction*>("accountMenuSignOut")->trigger();
    // Signing out is asynchronous too; the cast succeeds only once the router view shows a login
    // page again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<LoginScreen*>(routerView()->page()) != nullptr; }));
    EXPECT_EQ(routerView()->router().location(), "/login");
    // Searched from the window and not from the page, because the notice has to survive the change
    // from the shell to the login page.
    auto* notice = window->findChild<SnackBarHost*>();
    EXPECT_EQ(notice->currentMessage(), "Utloggad");
    EXPECT_EQ(notice->findChild<QLabel*>("snackBarText")->font().family(), "Roboto");
    // The navigation bar has gone, so the notice sits at the bottom of the window.
    EXPECT_GT(notice->geometry().bottom(), window->height() - 40);
    EXPECT_FALSE(container.read(authStateProvider));
}

TEST_F(DesktopAppFixture, WrongPasswordShowsTheServiceMessageAndStaysOnLogin) {
    // No account is added in this test, so the backend has to turn down whatever is typed.
    auto* login = routerView()->page();
    login->findChild<TextField*>("loginEmail")->setText(QStringLiteral("ingen@example.se"));
    login->findChild<TextField*>("loginPassword")->setText(QStringLiteral("felaktigt"));
    QTest::mouseClick(login->findChild<QPushButton*>("loginSubmit"), Qt::LeftButton);
    // The host exists before there is a message, so it can be fetched once and then polled until
    // its text is no longer empty.
    auto* notice = window->findChild<SnackBarHost*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notice->currentMessage().isEmpty(); }));
    EXPECT_EQ(notice->currentMessage(), "Fel e-post eller lösenord");
    // Compares pointers: the same page object must still be there, not a newly built login page.
    EXPECT_EQ(routerView()->page(), login);
}

TEST_F(DesktopAppFixture, AtEightHundredBySixHundredTheWorkOrderListShowsSeveralRows) {
    // The account is kept because the backend assigns its user id, which the work orders below
    // need as their assignee.
    const test::Account anna =
        backend.state<test::AccountsState>().addAccount({.email = QStringLiteral("anna@example.se"),
                                                         .password = QStringLiteral("hemligt"),
                                                         .displayName = QStringLiteral("Anna"),
                                                         .roleName = QStringLiteral("admin"),
                                                         .companyId = QStringLiteral("c1"),
                                                         .permittedCompanyIds = {QStringLiteral("c1")}});
    // The fingerprint is what the orders refer to in their propertyId.
    backend.state<test::PropertiesState>().put(nlohmann::ordered_json{{"companyId", "c1"},
                                                                      {"fingerprint", "tallen"},
                                                                      {"name", "Tallen 3"},
                                                                      {"sourceUrl", "https://example.se"}});
    // The administrator's own orders: the list opens filtered to them.
    for (int i = 0; i < 8; ++i)
        backend.state<test::WorkOrdersState>().put(
            nlohmann::ordered_json{{"id", "w" + std::to_string(i)},
                                   {"companyId", "c1"},
                                   {"propertyId", "tallen"},
                                   {"assigneeId", anna.userId.toStdString()},
                                   {"title", "Byt filter " + std::to_string(i)},
                                   {"status", "open"}});
    auto* login = routerView()->page();
    login->findChild<TextField*>("loginEmail")->setText(QStringLiteral("anna@example.se"));
    login->findChild<TextField*>("loginPassword")->setText(QStringLiteral("hemligt"));
    QTest::mouseClick(login->findChild<QPushButton*>("loginSubmit"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return routerView()->shell() != nullptr; }));
    // Waiting for the shell comes first, so that the sign-in's own move to the dashboard does not
    // override this one.
    routerView()->router().go(QStringLiteral("/workorders"));
    // Shrinks the window after it was laid out at 1280 by 800, so the list needs further layout
    // passes before its rows can be measured.
    window->resize(800, 600);
    QListView* list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Searched again on every pass, since the list appears only after the page is built.
            // Eight rows mean that all the orders have arrived, and the pointer found last is used
            // below.
            list = window->findChild<QListView*>("workorderList");
            return list && list->isVisible() && list->model()->rowCount() == 8;
        },
        10000));
    // Rows seen whole from top to bottom (the table may be wider than the window and scroll sideways),
    // once the window's layout has settled.
    const auto wholeRows = [&] {
        // Row rectangles are relative to the viewport, so its height is the limit, not that of the
        // list widget.
        const int viewHeight = list->viewport()->height();
        int whole = 0;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QRect shown = list->visualRect(list->model()->index(row, 0));
            // QRect::bottom() is the last pixel inside, hence the strict comparison. In a viewport
            // 100 high with rows of 40, the rows at 0 to 39 and 40 to 79 count, and the one at 80
            // to 119 does not.
            whole += shown.top() >= 0 && shown.bottom() < viewHeight ? 1 : 0;
        }
        return whole;
    };
    // Measures repeatedly, because a single reading could catch the list before the resize has
    // reached it.
    EXPECT_TRUE(test::waitUntil([&] { return wholeRows() >= 2; }))
        << "the list is " << list->height() << " pixels high";
}

} // namespace
} // namespace vemlok
