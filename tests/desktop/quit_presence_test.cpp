/*
 * Runs the application's interface against a fake backend and checks that the backend hears of its
 * end, once by closing the window and once by signing out. Both tests begin with a sign-in that
 * lasts until the first presence report, which proves that session and reporting are at work.
 * After that one test runs the event loop until it returns, while the other goes through the
 * account menu back to the login screen. The results come from the backend's recorded requests and
 * its list of presence reports.
 */
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "desktop/app_startup.h"
#include "desktop/desktop_app.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/notifications_routes.h"
#include "no_branding_store.h"
#include "presentation/features/auth/login_screen.h"
#include "presentation/routing/router_view.h"
#include "presentation/widgets/scaffold_with_nav.h"
#include "presentation/widgets/text_field.h"
#include "shared/config/server_config.h"
#include "user_data_sandbox.h"
#include "wait_until.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// The application's root widgets in a window, against the fake backend, with one user signed in
// through the login screen until the first presence report arrived.
class QuitPresenceTest : public ::testing::Test {
protected:
    QuitPresenceTest() {
        backend.state<test::AccountsState>().addAccount({.userId = QStringLiteral("u1"),
                                                         .email = QStringLiteral("erik@example.se"),
                                                         .password = QStringLiteral("hemligt"),
                                                         .roleName = QStringLiteral("forvaltare"),
                                                         .companyId = QStringLiteral("c1"),
                                                         .permittedCompanyIds = {QStringLiteral("c1")}});
        // The window owns the root widgets and is declared after the container, so a test that
        // ends early still destroys the widgets before the providers they were built with.
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(makeRootWidgets(container));
        window->resize(1024, 700);
        window->show();
    }

    RouterView* router() const { return window->findChild<DesktopApp*>()->routerView(); }

    void signIn() {
        auto* login = router()->page();
        login->findChild<TextField*>("loginEmail")->setText(QStringLiteral("erik@example.se"));
        login->findChild<TextField*>("loginPassword")->setText(QStringLiteral("hemligt"));
        QTest::mouseClick(login->findChild<QPushButton*>("loginSubmit"), Qt::LeftButton);
        // A failed assertion leaves only this helper, which is why the tests call it inside
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.presenceReports("u1").isEmpty(); }, 20'000));
    }

    test::UserDataSandbox sandbox;
    test::FakeBackend backend;
    test::NotificationsState& notifications = backend.state<test::NotificationsState>();
    QTemporaryDir folder;
    ProviderContainer container{
        {preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(folder.path())),
         commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl()),
         brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>())}};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

TEST_F(QuitPresenceTest, ClosingTheWindowReportsTheApplicationClosedBeforeTheLoopEnds) {
    quitAfterClosedReport(*window);
    ASSERT_NO_FATAL_FAILURE(signIn());

    // The real end of a run: the last window closes and the event loop returns.
    bool gaveUp = false;
    // exec() would not return if the application failed to quit, so after 15 seconds the watchdog
    // ends the loop and gaveUp turns the hang into a failed test.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        gaveUp = true;
        QCoreApplication::quit();
    });
    watchdog.start(15'000);
    // Queued and not called directly, because the window has to close while the loop runs; a quit
    // before exec() would have no effect.
    QTimer::singleShot(0, window.get(), &QWidget::close);
    QCoreApplication::exec();
    // This setting belongs to the whole process, so it goes back to Qt's default for the tests
    // that follow.
    QGuiApplication::setQuitOnLastWindowClosed(true);

    EXPECT_FALSE(gaveUp);
    const QList<Json> reports = notifications.presenceReports("u1");
    ASSERT_GE(reports.size(), 2);
    // The fallback is true, so a report without the key counts as open and fails the check.
    EXPECT_EQ(reports.last().value("appOpen", true), false);
    // Nothing is sent again when the window goes.
    window.reset();
    test::giveTimeToAppear(); // nothing marks a report that is never sent
    // reports was copied before the window went, so equal sizes mean that destroying it sent
    // nothing more.
    EXPECT_EQ(notifications.presenceReports("u1").size(), reports.size());
}

TEST_F(QuitPresenceTest, SigningOutReportsTheApplicationClosedBeforeTheTokenGoes) {
    ASSERT_NO_FATAL_FAILURE(signIn());

    // The first presence report says nothing about the shell being built, so this waits for the
    // shell itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return router()->shell() != nullptr; }, 20'000));
    ScaffoldWithNav* shell = router()->shell();
    QTest::mouseClick(shell->findChild<QToolButton*>("accountButton"), Qt::LeftButton);
    shell->findChild<QMenu*>("accountMenu")->findChild<QAction*>("accountMenuSignOut")->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return qobject_cast<LoginScreen*>(router()->page()) != nullptr; }, 20'000));

    QList<test::ReceivedRequest> closedReports;
    const auto reportsOfClosing = [&] {
        // The function runs again on each poll and gathers from the start, so without clearing,
        // the same request would be counted once per poll.
        closedReports.clear();
        for (const auto& request : backend.requests())
            if (request.path == QLatin1String("/api/notifications/me/devices/presence") &&
                request.json().value("appOpen", true) == false)
                closedReports.append(request);
        return closedReports.size();
    };
    ASSERT_TRUE(test::waitUntil([&] { return reportsOfClosing() > 0; }));
    test::giveTimeToAppear(); // nothing marks a second report that is never sent
    ASSERT_EQ(reportsOfClosing(), 1);
    // The report still carried a token, so it was sent before signing out took the token away.
    EXPECT_TRUE(closedReports.first().header("Authorization").startsWith("Bearer "));
    EXPECT_EQ(notifications.presenceReports("u1").last().value("appOpen", true), false);
}

} // namespace
} // namespace vemlok
