/*
 * Starts the application with a stored session, or none, and checks what the probe request to the
 * backend makes of it. The session is written encrypted to preferences in a temporary folder, and
 * restore() then drives the asynchronous start-up on a test clock. Afterwards the tests read the
 * published authentication state, the stored preferences and the router's first location. The
 * stored session and the probe's answer have to be set up before restore() is called.
 */
#include "await.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "desktop/app_startup.h"
#include "fake_backend/fake_backend.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/routing/app_router.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"
#include "test_clock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::Reply;

const QString probePath = QStringLiteral("/api/zevivov");

struct StartupFixture : ::testing::Test {
    // Declared before the container, so it exists for as long as the providers do.
    test::TestClock clock;
    test::FakeBackend backend;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    ProviderContainer container{{preferenceStoreProvider.overrideWithValue(preferences),
                                 commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl())}};

    void storeSession(const QString& role) {
        const AuthSession session(QStringLiteral("token-9"), QStringLiteral("u9"),
                                  QStringLiteral("eva@example.se"), QStringLiteral("Eva"), role,
                                  QStringLiteral("c9"), {QStringLiteral("c9")}, {});
        // The token has a preference key of its own beside the session, and each value is
        // encrypted separately. Both must be present for sessionStored() to be true.
        test::awaitResult(preferences->setString(authTokenPreferenceKey, dpapiProtect(session.token())));
        test::awaitResult(preferences->setString(
            authSessionPreferenceKey, dpapiProtect(QString::fromStdString(session.toJson().dump()))));
    }

    void probeAnswers(int status) {
        backend.route("GET", probePath, [status](const test::ReceivedRequest&) {
            // Only 200 carries a body, an empty JSON array; other codes are sent without one.
            return status == 200 ? Reply::json(nlohmann::ordered_json::array()) : Reply::empty(status);
        });
    }

    // Runs the start-up, moving the test clock over the client's retry waits.
    bool restore() {
        // Time on the test clock moves only when advanced, so a retry wait would never end by
        // itself. Each round handles real network events for up to 10 ms, then jumps to the next
        // timer if it is due within 2 s. Timers further off are left alone, so a long one does not
        // fire while a reply is on its way. The 10 s limit is real time and keeps a stuck start-up
        // from hanging the test.
        Task<bool> restoring = restoreSession(container);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!restoring.isReady() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (const auto next = clock.nextTimerIn(); next && *next <= 2s)
                clock.advance(*next);
        }
        return test::awaitResult(std::move(restoring), 1s);
    }

    bool sessionStored() {
        return test::awaitResult(preferences->getString(authSessionPreferenceKey)).has_value() &&
               test::awaitResult(preferences->getString(authTokenPreferenceKey)).has_value();
    }

    QString firstLocation() { return container.read(appRouterProvider)->location(); }
};

TEST_F(StartupFixture, NoStoredSessionSendsNothingAndStartsAtLogin) {
    EXPECT_FALSE(restore());
    EXPECT_EQ(backend.requestCount(), 0);
    EXPECT_FALSE(container.read(authStateProvider));
    EXPECT_EQ(firstLocation(), "/login");
}

TEST_F(StartupFixture, AcceptedSessionIsPublishedWithItsRoleContext) {
    storeSession(QStringLiteral("privatkund"));
    probeAnswers(200);
    EXPECT_TRUE(restore());

    ASSERT_EQ(backend.requestCount(), 1);
    const auto probe = backend.requests().first();
    EXPECT_EQ(probe.path, probePath);
    // The probe asks for one record of the session's own company, under the stored token.
    EXPECT_EQ(probe.queryValue("limit"), "1");
    EXPECT_EQ(probe.queryValue("companyId"), "c9");
    EXPECT_EQ(probe.header("Authorization"), "Bearer token-9");
    EXPECT_TRUE(container.read(authStateProvider));
    ASSERT_NE(container.read(authSessionProvider), nullptr);
    EXPECT_EQ(container.read(authSessionProvider)->email(), "eva@example.se");
    EXPECT_EQ(container.read(rbacProvider)->role, Role::privatkund);
    EXPECT_EQ(container.read(rbacProvider)->companyId, "c9");
    // This role starts at the search page, not at the dashboard.
    EXPECT_EQ(firstLocation(), "/search");
}

TEST_F(StartupFixture, OtherSuccessKeepsTheStoredSessionButStartsSignedOut) {
    storeSession(QStringLiteral("forvaltare"));
    probeAnswers(204);
    // A 204 is no rejection, so the stored session stays, but it is not the expected 200 either,
    // so nothing is published.
    EXPECT_FALSE(restore());
    EXPECT_FALSE(container.read(authStateProvider));
    EXPECT_EQ(container.read(authSessionProvider), nullptr);
    EXPECT_TRUE(sessionStored());
    EXPECT_EQ(firstLocation(), "/login");
}

TEST_F(StartupFixture, RejectedOrFailedProbeRemovesTheStoredSession) {
    const struct {
        const char* name;
        std::optional<int> status; // none: the connection drops
        qsizetype requests;
    } cases[] = {{"401", 401, 1}, {"500", 500, 1}, {"no connection", std::nullopt, 4}};
    // A status answer is final after one request, even a 500. A dropped connection is tried again
    // three times, which makes four requests.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The requests are counted per case, so those of the case before must go.
        backend.clearRequests();
        backend.clearFaults();
        // Stored anew each time because the previous case ended with the session removed.
        storeSession(QStringLiteral("forvaltare"));
        if (c.status)
            probeAnswers(*c.status);
        else
            backend.addFault("GET", probePath, Fault::dropConnection(), 4);
        EXPECT_FALSE(restore());
        EXPECT_EQ(backend.requestCount(), c.requests);
        EXPECT_FALSE(container.read(authStateProvider));
        EXPECT_FALSE(sessionStored());
    }
}

} // namespace
} // namespace vemlok
