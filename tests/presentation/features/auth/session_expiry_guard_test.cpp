/*
 * Checks that a report of a rejected token ends the signed-in session once, in a fixed order, and
 * that unrelated reports change nothing. The fixture signs in against a fake backend, publishes
 * the result in the providers and then listens to the four that the guard resets. Tests report a
 * token through SessionExpiry, or have the backend refuse it, and let the event loop run. The
 * recorded writes and the preference store then show what the guard did.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/auth_routes.h"
#include "fake_backend/fake_backend.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/auth/session_expiry_guard.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"
#include "qt_printers.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/session_expiry.h"
#include "shared/services/network/commit_api_dio.h"
#include "user_data_sandbox.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

class SessionExpiryGuardTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the guard already exists when the
    // sign-in takes place.
    SessionExpiryGuardTest() {
        backend.state<test::AccountsState>().addAccount({.userId = "u1",
                                                         .email = "karin@example.se",
                                                         .password = "pw",
                                                         .roleName = "admin",
                                                         .companyId = "c1",
                                                         .permittedCompanyIds = {"c1"}});
        session =
            test::awaitResult(container.read(authProvider)->signInEmailPassword("karin@example.se", "pw"));
        // The sign-in call gives back the session, and the fixture publishes it here itself,
        // together with the signed-in flag and the role.
        container.read(authSessionProvider.notifier())->setState(session);
        container.read(authStateProvider.notifier())->setState(true);
        container.read(rbacProvider.notifier())->setState(signedInContext);
        // Gives the map all four keys from the start, so a provider that is never written shows up
        // as 0 in a comparison.
        for (const char* name : {"notice", "state", "session", "rbac"})
            writes[name] = 0;
        // Listening starts after the sign-in's own writes, so order begins empty and holds only
        // what happens during the test. The vector keeps the subscriptions alive.
        subscriptions.push_back(
            container.listen(sessionExpiredNoticeProvider, [this](bool) { record("notice"); }));
        subscriptions.push_back(container.listen(authStateProvider, [this](bool) { record("state"); }));
        subscriptions.push_back(
            container.listen(authSessionProvider, [this](const AuthSessionPtr&) { record("session"); }));
        subscriptions.push_back(
            container.listen(rbacProvider, [this](const RbacContextPtr&) { record("rbac"); }));
    }

    void record(const char* name) {
        order.append(QString::fromLatin1(name));
        ++writes[name];
    }

    // Both the token and the session entry must be gone; one left behind gives false.
    bool storedSessionIsGone() {
        return !test::awaitResult(preferences->containsKey(authTokenPreferenceKey)) &&
               !test::awaitResult(preferences->containsKey(authSessionPreferenceKey));
    }

    // Runs the event loop until the guard has reset the four providers.
    bool sessionEnded() {
        // Counts writes and not distinct providers, so the tests compare order or writes
        // afterwards to see which ones were reset.
        return test::waitUntil([&] { return order.size() >= 4; });
    }

    // Gives reports that should change nothing the time to show it: nothing marks a sign-out that
    // never starts.
    static void settle() { test::giveTimeToAppear(); }

    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    // The container gets this same store, so the tests look at the very data the sign-in and
    // sign-out work on.
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    // Declared before the container, whose initialiser needs the backend's address.
    test::FakeBackend backend;
    ProviderContainer container{{preferenceStoreProvider.overrideWithValue(preferences),
                                 commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl())}};
    const RbacContextPtr signedInContext =
        std::make_shared<const RbacContext>(RbacContext{Role::admin, "c1", {"c1"}, {}});
    AuthSessionPtr session;
    std::vector<ProviderSubscription> subscriptions;
    QStringList order;
    std::map<std::string, int> writes;
    // The guard becomes this widget's parent and so owns it. The pointer must not be used once the
    // guard is gone.
    QWidget* application = new QWidget;
    // Declared last because it needs the container and the widget, and therefore destroyed first,
    // while the container still exists.
    std::unique_ptr<SessionExpiryGuard> guard = std::make_unique<SessionExpiryGuard>(container, application);
};

TEST_F(SessionExpiryGuardTest, TheSessionsOwnTokenEndsItInOrder) {
    // Gives the session context something to lose, so that the comparison with an empty state
    // below means something.
    container.read(sessionContextProvider.notifier())->setProperty("p1");
    SessionExpiry::reportRejectedToken(session->token());
    ASSERT_TRUE(sessionEnded());

    // The notice is raised before the signed-in flag drops, so whatever reacts to the flag can
    // already see the notice.
    EXPECT_EQ(order, QStringList({"notice", "state", "session", "rbac"}));
    EXPECT_TRUE(container.read(sessionExpiredNoticeProvider));
    EXPECT_FALSE(container.read(authStateProvider));
    EXPECT_FALSE(container.read(authSessionProvider));
    EXPECT_EQ(container.read(rbacProvider), defaultRbacContext());
    EXPECT_TRUE(storedSessionIsGone());
    EXPECT_EQ(container.read(sessionContextProvider), SessionContextState{})
        << "the next user inherits nothing";
    EXPECT_EQ(application->parentWidget(), guard.get());
}

TEST_F(SessionExpiryGuardTest, ThreeRejectionsAtOnceEndTheSessionOnce) {
    // Revoked in the backend only. The app still believes in the token until its requests are
    // refused.
    backend.state<test::SessionTokens>().revoke(session->token());
    auto client = createCommitApiClient(container);
    std::vector<Task<ApiResponse>> requests;
    for (int i = 0; i < 3; ++i)
        requests.push_back(client->fetch({.path = QStringLiteral("/api/users")}));
    // The requests still fail for their callers; ending the session does not hide the error.
    for (auto& request : requests)
        EXPECT_THROW(test::awaitResult(std::move(request)), ApiError);
    ASSERT_TRUE(sessionEnded());
    // sessionEnded() returns at the fourth write. A second sign-out would add more, and this gives
    // it time to do so.
    settle();

    EXPECT_EQ(writes, (std::map<std::string, int>{{"notice", 1}, {"state", 1}, {"session", 1}, {"rbac", 1}}));
    EXPECT_TRUE(storedSessionIsGone());

    SessionExpiry::reportRejectedToken(session->token());
    settle();
    EXPECT_EQ(order.size(), 4) << "a late report finds no session";
}

TEST_F(SessionExpiryGuardTest, OtherTokensAndSignedOutStatesAreLeftAlone) {
    SessionExpiry::reportRejectedToken(QStringLiteral("an-older-token"));
    // The token must match exactly, including upper and lower case.
    SessionExpiry::reportRejectedToken(session->token().toUpper());
    settle();
    EXPECT_TRUE(order.isEmpty());
    EXPECT_FALSE(storedSessionIsGone());

    container.read(authStateProvider.notifier())->setState(false);
    // Lowering the flag was itself recorded as "state" and has to go before the check that nothing
    // is written.
    order.clear();
    SessionExpiry::reportRejectedToken(session->token());
    settle();
    EXPECT_TRUE(order.isEmpty()) << "not signed in";
    EXPECT_FALSE(storedSessionIsGone());
}

TEST_F(SessionExpiryGuardTest, AFailingSignOutEndsTheSessionAllTheSame) {
    // Finishes pending writes first, since a later one could put the file back before the
    // directory takes its name.
    test::awaitResult(preferences->flush());
    QFile::remove(preferences->filePath());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("preferences.json"))); // writes fail from now on

    SessionExpiry::reportRejectedToken(session->token());
    ASSERT_TRUE(sessionEnded());

    // The stored entries are not checked, as the store can no longer write its file. The providers
    // must be reset in the usual order all the same.
    EXPECT_EQ(order, QStringList({"notice", "state", "session", "rbac"}));
}

TEST_F(SessionExpiryGuardTest, AGuardClosedDuringTheSignOutWritesNothing) {
    SessionExpiry::reportRejectedToken(session->token());
    // Deliver the report alone: the guard starts signing out and waits for the preference file.
    QCoreApplication::sendPostedEvents(&SessionExpiry::events(), QEvent::MetaCall);
    // Destroys the guard after its sign-out has begun and before it goes on to the providers.
    guard.reset();
    // The stored session is removed even without the guard; only the steps that would have written
    // the providers fall away.
    EXPECT_TRUE(test::waitUntil([&] { return storedSessionIsGone(); }));
    settle();

    EXPECT_TRUE(order.isEmpty());
    EXPECT_TRUE(storedSessionIsGone());
}

} // namespace
} // namespace vemlok
