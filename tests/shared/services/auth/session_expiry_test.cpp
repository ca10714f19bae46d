/*
 * Checks that a session token the backend turns away is announced to the rest of the program. It
 * goes from the parts to the whole: picking a bearer token out of request headers, announcing it
 * through the shared SessionExpiry events object, and then letting a commit API client run into
 * failures of a fake backend. Announcements arrive through the event loop, so a test has to listen
 * before it acts and run the loop before it counts. The fixture drives the client with a test
 * clock, so that a retry's pause costs no real time.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/http_headers.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/fake_backend.h"
#include "qt_printers.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/session_expiry.h"
#include "shared/services/auth/windows_dpapi.h"
#include "shared/services/network/commit_api_dio.h"
#include "test_clock.h"
#include "user_data_sandbox.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::ReceivedRequest;
using test::Reply;

// Takes the first signal argument of each emission as text, in the order of emission. Repeated
// tokens stay repeated, which the retry test relies on.
QStringList reported(const QSignalSpy& spy) {
    QStringList tokens;
    for (const QList<QVariant>& arguments : spy)
        tokens.append(arguments.at(0).toString());
    return tokens;
}

TEST(BearerTokenFromHeaders, FindsTheTokenOfTheFirstBearerAuthorization) {
    struct Case {
        const char* name;
        HttpHeaders headers;
        std::optional<QString> token;
    };
    const Case cases[] = {
        {"plain", {{"Authorization", "Bearer abc"}}, "abc"},
        {"any letter case, own case kept", {{"aUTHORIZATION", "  bEaReR   AbC  "}}, "AbC"},
        {"scheme word alone", {{"Authorization", "Bearer"}}, std::nullopt},
        {"scheme word and spaces", {{"Authorization", "Bearer    "}}, std::nullopt},
        {"another scheme", {{"Authorization", "Basic abc"}}, std::nullopt},
        {"empty value", {{"Authorization", ""}}, std::nullopt},
        {"no such header", {{"Accept", "application/json"}}, std::nullopt},
        {"goes on past other fields",
         HttpHeaders(QList<HttpHeaders::Field>{
             {"X-Bearer", "Bearer nope"}, {"Authorization", "Basic x"}, {"authorization", "Bearer t2"}}),
         "t2"},
    };
    // The name is printed on failure, as the table gives no other hint of which headers went
    // wrong.
    for (const Case& c : cases)
        EXPECT_EQ(bearerTokenFromHeaders(c.headers), c.token) << c.name;
}

TEST(SessionExpiryHub, DeliversTrimmedTokensAfterTheReporterReturned) {
    QSignalSpy spy(&SessionExpiry::events(), &SessionExpiry::tokenRejected);

    SessionExpiry::reportRejectedToken(QStringLiteral("  t1 "));
    EXPECT_EQ(spy.count(), 0) << "delivered inside the report";
    SessionExpiry::reportRejectedToken(std::nullopt);
    SessionExpiry::reportRejectedToken(QStringLiteral("   "));
    // A token alone is not enough, and neither is a 401 alone: this 403 carries t2 and the next
    // 401 has no Authorization, so t3 is the first status report to get through.
    SessionExpiry::reportStatus(403, {{"Authorization", "Bearer t2"}});
    SessionExpiry::reportStatus(401, {{"Accept", "*/*"}});
    SessionExpiry::reportStatus(401, {{"Authorization", "Bearer t3"}});
    // Runs the event loop once so that the queued signals are delivered; without it the spy would
    // still be empty.
    QTest::qWait(0);

    EXPECT_EQ(reported(spy), QStringList({"t1", "t3"}));
}

class SessionExpiryReportTest : public ::testing::Test {
protected:
    SessionExpiryReportTest() {
        // Both routes succeed by default, so a request fails just where a test has added a fault.
        for (const char* method : {"GET", "POST"})
            backend.route(method, "/api/things", [](const ReceivedRequest&) {
                return Reply::json({{"ok", true}});
            });
    }

    // The tokens reported while the request ran to its failure.
    QStringList reportsOf(const QByteArray& method) {
        // The spy must exist before the request starts, or an early report would be missed.
        QSignalSpy spy(&SessionExpiry::events(), &SessionExpiry::tokenRejected);
        auto task = client->fetch({.method = method, .path = QStringLiteral("/api/things")});
        // A retry waits on the test clock; let it go as soon as it waits.
        const QDeadlineTimer deadline(5s);
        // The real-time deadline keeps a request that does not finish from hanging the test; the
        // clock moves on when the next timer is exactly 300 ms away, so timers of other lengths do
        // not trigger it.
        while (!task.isReady() && !deadline.hasExpired()) {
            QTest::qWait(1);
            if (clock.nextTimerIn() == 300ms)
                clock.advance(300ms);
        }
        EXPECT_THROW(test::awaitResult(std::move(task), 1s), ApiError);
        // A report made together with the final failure may still be queued, so the loop gets one
        // more turn before the spy is read.
        QTest::qWait(0);
        return reported(spy);
    }

    // The token is stored in its protected form, under the preference key it is kept by, because
    // the client shares this preference store.
    void storeToken(const QString& token) {
        test::awaitResult(preferences->setString(authTokenPreferenceKey, dpapiProtect(token)));
    }

    // Members are built from top to bottom: the preferences need the folder, and the client needs
    // both the preferences and the backend's address.
    test::UserDataSandbox sandbox;
    test::TestClock clock;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
    std::shared_ptr<ApiClient> client = createCommitApiClient(preferences, backend.baseUrl());
};

TEST_F(SessionExpiryReportTest, A401IsReportedWithTheRequestsTokenAndNotRetried) {
    storeToken(QStringLiteral("tok-1"));
    backend.addFault("GET", "/api/things", Fault::withStatus(401));

    EXPECT_EQ(reportsOf("GET"), QStringList{"tok-1"});
    EXPECT_EQ(backend.requestCount(), 1);
}

TEST_F(SessionExpiryReportTest, A401OnARetryIsReportedInItsOwnPassAndWhenPassedOn) {
    storeToken(QStringLiteral("tok-1"));
    // The faults are used up in the order added: the first send gets the 503 and its retry the
    // 401, hence two requests.
    backend.addFault("GET", "/api/things", Fault::withStatus(503));
    backend.addFault("GET", "/api/things", Fault::withStatus(401));

    EXPECT_EQ(reportsOf("GET"), QStringList({"tok-1", "tok-1"}));
    EXPECT_EQ(backend.requestCount(), 2);
}

TEST_F(SessionExpiryReportTest, OtherFailuresAndRequestsWithoutATokenReportNothing) {
    backend.addFault("POST", "/api/things", Fault::withStatus(401));
    EXPECT_TRUE(reportsOf("POST").isEmpty()) << "no token was stored";

    storeToken(QStringLiteral("tok-1"));
    backend.addFault("POST", "/api/things", Fault::withStatus(403));
    EXPECT_TRUE(reportsOf("POST").isEmpty());

    // The same 401 as at the start, now with a token stored, shows that the earlier silence came
    // from the missing token.
    backend.addFault("POST", "/api/things", Fault::withStatus(401));
    EXPECT_EQ(reportsOf("POST"), QStringList{"tok-1"});
}

} // namespace
} // namespace vemlok
