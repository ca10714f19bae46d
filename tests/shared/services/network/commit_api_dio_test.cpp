/*
 * Checks the HTTP client built by createCommitApiClient: which token it sends, to which server,
 * and when it tries again. The token is read from the preferences for each request and each retry,
 * so the tests change the stored value between two requests and look at the Authorization header
 * the fake backend received. The retry tests script a row of faults on the backend and move a test
 * clock by hand. There the order is strict: the backend must have received a try before time
 * moves, and the retry timer must be set before it is run out.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/platform/data_protection.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"
#include "qt_printers.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"
#include "shared/services/network/commit_api_dio.h"
#include "test_clock.h"
#include "user_data_sandbox.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::ReceivedRequest;
using test::Reply;
using Json = nlohmann::ordered_json;

// Checks the condition about once a millisecond, letting qWait run the event loop in between so
// that pending replies and timers can make it true. The limit is a QDeadlineTimer and not the test
// clock, so a stuck test ends with false.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(1);
    }
    return true;
}

class CommitApiClientTest : public ::testing::Test {
protected:
    // Writes the value exactly as given. A caller that wants a usable token has to pass it through
    // dpapiProtect first, and the test of unusable tokens relies on being able to skip that.
    void storeToken(const QString& storedValue) {
        test::awaitResult(preferences->setString(authTokenPreferenceKey, storedValue));
    }

    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
};

TEST_F(CommitApiClientTest, SendsTheStoredTokenOnlyWhenItOpensAndIsNotBlank) {
    backend.route("GET", "/api/things", [](const ReceivedRequest&) { return Reply::json(Json::array()); });
    // Protected first and robbed of its key on the next line. The order matters: the values in the
    // table below are protected after the removal, under a new key, so this is the one that no
    // longer opens.
    const QString underOldKey = dpapiProtect(QStringLiteral("old-token"));
    QFile::remove(dataProtectionKeyFile());

    // stored is the raw preference, or nullopt for none; ownHeaders are set by the request itself;
    // an empty sent means that no Authorization value may arrive.
    struct Case {
        const char* name;
        std::optional<QString> stored;
        HttpHeaders ownHeaders;
        QByteArray sent;
    };
    // Blanks and the line break around a token are trimmed, and a token of blanks counts as none.
    // The stored token wins over an authorization header of the request, whatever the case of the
    // header's name.
    const Case cases[] = {
        {"token with spaces around it", dpapiProtect(QStringLiteral("  tok-1 \n")), {}, "Bearer tok-1"},
        {"replaces the request's own header",
         dpapiProtect(QStringLiteral("tok-1")),
         {{"authorization", "Basic x"}},
         "Bearer tok-1"},
        {"blank token", dpapiProtect(QStringLiteral("   ")), {}, {}},
        {"stored in clear", QStringLiteral("tok-1"), {}, {}},
        {"protected under another key", underOldKey, {}, {}},
        {"nothing stored", std::nullopt, {}, {}},
    };
    // One client serves all the cases, so a token it remembered from an earlier case would show up
    // in a later one.
    auto client = createCommitApiClient(preferences, backend.baseUrl());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes requests().at(0) below the request of this case.
        backend.clearRequests();
        if (c.stored)
            storeToken(*c.stored);
        else
            test::awaitResult(preferences->remove(authTokenPreferenceKey));

        test::awaitResult(client->fetch({.path = QStringLiteral("/api/things"), .headers = c.ownHeaders}));

        const ReceivedRequest sent = backend.requests().at(0);
        EXPECT_EQ(sent.header("Authorization"), c.sent);
        EXPECT_EQ(sent.header("Accept"), "application/json");
    }
}

TEST_F(CommitApiClientTest, ASignInBetweenTwoRequestsIsSeenByAClientMadeBefore) {
    backend.state<test::AccountsState>().addAccount({.email = QStringLiteral("a@b.se"),
                                                     .password = QStringLiteral("pw"),
                                                     .roleName = QStringLiteral("admin")});
    backend.route("GET", "/api/things", [](const ReceivedRequest&) { return Reply::json(Json::array()); });
    auto client = createCommitApiClient(preferences, backend.baseUrl());
    // Sent before any sign-in, so that the client has already worked once without a token.
    test::awaitResult(client->fetch({.path = QStringLiteral("/api/things")}));

    EmailPasswordAuthProvider auth(preferences, backend.baseUrl());
    const AuthSessionPtr session =
        test::awaitResult(auth.signInEmailPassword(QStringLiteral("a@b.se"), QStringLiteral("pw")));
    test::awaitResult(client->fetch({.path = QStringLiteral("/api/things")}));

    const auto sent = backend.requests();
    // The three are the first fetch, the sign-in itself and the second fetch, which is why the
    // token is looked for at index 2.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[0].header("Authorization").isEmpty());
    EXPECT_EQ(sent[2].header("Authorization"), "Bearer " + session->token().toUtf8());
}

TEST_F(CommitApiClientTest, ARequestToAnotherOriginCarriesNoToken) {
    // A second server running at the same time has another address and is therefore another origin
    // to the client.
    test::FakeBackend elsewhere;
    for (auto* server : {&backend, &elsewhere})
        server->route("GET", "/api/things",
                      [](const ReceivedRequest&) { return Reply::json(Json::array()); });
    storeToken(dpapiProtect(QStringLiteral("tok-1")));
    auto client = createCommitApiClient(preferences, backend.baseUrl());

    // An absolute address in path is used in place of the client's base address. The second fetch,
    // to the client's own server, shows that the token was there to be sent and was held back from
    // the first.
    test::awaitResult(client->fetch({.path = elsewhere.baseUrl() + QStringLiteral("/api/things")}));
    test::awaitResult(client->fetch({.path = backend.baseUrl() + QStringLiteral("/api/things")}));

    EXPECT_TRUE(elsewhere.requests().at(0).header("Authorization").isEmpty());
    EXPECT_EQ(backend.requests().at(0).header("Authorization"), "Bearer tok-1");
}

TEST_F(CommitApiClientTest, TheContainerGivesTheRunsStoreAndBaseUrl) {
    backend.route("GET", "/api/things", [](const ReceivedRequest&) { return Reply::json({{"ok", true}}); });
    storeToken(dpapiProtect(QStringLiteral("tok-1")));
    // Replaces the preference store and the base address in the container. The client is then
    // built from the container alone, so the token can only have arrived through these two
    // overrides.
    ProviderContainer container({preferenceStoreProvider.overrideWithValue(preferences),
                                 commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl())});

    auto client = createCommitApiClient(container);
    test::awaitResult(client->fetch({.path = QStringLiteral("/api/things")}));

    EXPECT_EQ(backend.requests().at(0).header("Authorization"), "Bearer tok-1");
    // The plain function doesn't know about the container's override and still gives the address
    // set at build time, which the property API shares.
    EXPECT_EQ(commitApiBaseUrl(), QStringLiteral(VEMLOK_API_BASE_URL));
    EXPECT_EQ(propertyApiBaseUrl(), commitApiBaseUrl());
}

// Each try either meets a scripted fault or is answered by the route.
enum class Try { Timeout, Status502, Status503, Status504, Status500, Status404, Dropped, Answered };

// A time-out is scripted as a delay of ten minutes, far beyond the one-second limit used below.
// Answered has no fault of its own and shares the branch of Dropped, so the caller has to leave it
// out when scripting.
Fault faultFor(Try attempt) {
    switch (attempt) {
    case Try::Timeout:
        return Fault::delayed(10min);
    case Try::Status502:
        return Fault::withStatus(502);
    case Try::Status503:
        return Fault::withStatus(503);
    case Try::Status504:
        return Fault::withStatus(504);
    case Try::Status500:
        return Fault::withStatus(500);
    case Try::Status404:
        return Fault::withStatus(404);
    case Try::Dropped:
    case Try::Answered:
        break;
    }
    return Fault::dropConnection();
}

TEST_F(CommitApiClientTest, RetriesReadsOnTimeOutsConnectionErrorsAndGatewayStatusesOnly) {
    constexpr auto timeout = 1s;
    struct Case {
        const char* name;
        QByteArray method;
        std::vector<Try> tries; // every try the request gets, in order
    };
    // A read gets at most three retries: four time-outs in a row end the request. Statuses 502,
    // 503 and 504 and a dropped connection are retried for GET and HEAD, in either letter case;
    // 500 and 404 are not, and the writes get one try whatever happens.
    const Case cases[] = {
        {"GET times out three times, then answers",
         "GET",
         {Try::Timeout, Try::Timeout, Try::Timeout, Try::Answered}},
        {"GET keeps timing out", "GET", {Try::Timeout, Try::Timeout, Try::Timeout, Try::Timeout}},
        {"GET 503 twice, then answers", "GET", {Try::Status503, Try::Status503, Try::Answered}},
        {"GET 502", "GET", {Try::Status502, Try::Answered}},
        {"GET 504", "GET", {Try::Status504, Try::Answered}},
        {"GET dropped connection", "GET", {Try::Dropped, Try::Answered}},
        {"GET 500", "GET", {Try::Status500}},
        {"GET 404", "GET", {Try::Status404}},
        {"HEAD 503, then answers", "HEAD", {Try::Status503, Try::Answered}},
        {"lower-case get 503, then answers", "get", {Try::Status503, Try::Answered}},
        {"POST 503", "POST", {Try::Status503}},
        {"POST times out", "POST", {Try::Timeout}},
        {"PUT 503", "PUT", {Try::Status503}},
        {"PATCH 504", "PATCH", {Try::Status504}},
        {"DELETE 502", "DELETE", {Try::Status502}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock and server for each case, so that no timer or unused fault is left over for
        // the next.
        test::TestClock clock;
        test::FakeBackend server;
        // The route and faults are registered in upper case, while the client is given the method
        // as the case wrote it, such as "get".
        const QString method = QString::fromLatin1(c.method.toUpper());
        server.route(method, "/api/things", [](const ReceivedRequest&) {
            return Reply::json({{"ok", true}});
        });
        // Faults are queued in the order of the tries. Answered adds none, so that try falls
        // through to the route.
        for (Try attempt : c.tries)
            if (attempt != Try::Answered)
                server.addFault(method, "/api/things", faultFor(attempt));
        // The braces hold two limits, both one second, and the clock steps below depend on that.
        auto client = createCommitApiClient(preferences, server.baseUrl(), {timeout, timeout});

        auto task = client->fetch({.method = c.method, .path = QStringLiteral("/api/things")});
        for (std::size_t attempt = 0; attempt < c.tries.size(); ++attempt) {
            // Time may move only after the backend has the request; moved earlier, the clock could
            // run out a limit that belongs to no try yet.
            ASSERT_TRUE(server.waitForRequests(qsizetype(attempt) + 1));
            // A write without a body gives no sign of going out, so it is given both limits at once.
            const bool read = method == "GET" || method == "HEAD";
            if (c.tries[attempt] == Try::Timeout)
                clock.advance(read ? timeout : timeout + timeout);
            // After the last try no retry may follow, so there is no timer to wait for.
            if (attempt + 1 == c.tries.size())
                break;
            // The wait doubles with each retry: 300 ms, 600 ms and then 1200 ms for attempts 0, 1
            // and 2.
            const auto wait = 300ms * (1 << attempt);
            // Comparing with the exact wait does two jobs: it holds the test until the client has
            // handled the failure and set its timer, and it checks the length of the wait.
            ASSERT_TRUE(spinUntil([&] { return clock.nextTimerIn() == wait; }))
                << "waiting for retry " << attempt + 1;
            clock.advance(wait);
        }

        // The first try is no retry, so four tries make three retries, the number the request's
        // extras must hold on success and on failure alike.
        const int retries = int(c.tries.size()) - 1;
        if (c.tries.back() == Try::Answered) {
            const ApiResponse response = test::awaitResult(std::move(task), 5s);
            EXPECT_EQ(response.statusCode, 200);
            EXPECT_EQ(response.request.extras.value(retryAttemptExtra).toInt(), retries);
        } else {
            try {
                test::awaitResult(std::move(task), 5s);
                ADD_FAILURE() << "succeeded";
            } catch (const ApiError& error) {
                EXPECT_EQ(error.request().extras.value(retryAttemptExtra).toInt(), retries);
                // A request given up for time must not look as if the caller had cancelled it. The
                // other cases that end in failure end with a status, which must reach the caller
                // unchanged.
                if (c.tries.back() == Try::Timeout)
                    EXPECT_NE(error.kind(), ApiErrorKind::Cancelled);
                else
                    EXPECT_EQ(error.statusCode(), faultFor(c.tries.back()).status);
            }
        }
        // Catches a try beyond those listed, such as a second POST.
        EXPECT_EQ(server.requestCount(), qsizetype(c.tries.size()));
    }
}

TEST_F(CommitApiClientTest, ARetryCarriesTheTokenStoredWhenItIsSent) {
    // storedBeforeRetry is what the preferences hold when the second try goes out, with nullopt
    // for a user who has signed out.
    const struct {
        const char* name;
        std::optional<QString> storedBeforeRetry;
        QByteArray retrySends;
    } cases[] = {
        {"signed out meanwhile", std::nullopt, {}},
        {"signed in again as another", dpapiProtect(QStringLiteral("tok-2")), "Bearer tok-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestClock clock;
        test::FakeBackend server;
        server.route("GET", "/api/things", [](const ReceivedRequest&) { return Reply::json(Json::array()); });
        server.addFault("GET", "/api/things", Fault::withStatus(503));
        storeToken(dpapiProtect(QStringLiteral("tok-1")));
        auto client = createCommitApiClient(preferences, server.baseUrl());

        auto task = client->fetch({.path = QStringLiteral("/api/things")});
        ASSERT_TRUE(server.waitForRequests(1));
        // The 300 ms timer shows that the first try has failed and the retry is waiting; the token
        // is changed inside that gap.
        ASSERT_TRUE(spinUntil([&] { return clock.nextTimerIn() == 300ms; }));
        if (c.storedBeforeRetry)
            storeToken(*c.storedBeforeRetry);
        else
            test::awaitResult(preferences->remove(authTokenPreferenceKey));
        clock.advance(300ms);
        test::awaitResult(std::move(task), 5s);

        ASSERT_EQ(server.requestCount(), 2);
        EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer tok-1");
        // A token fixed when the request was made would give "Bearer tok-1" here again, sending
        // the next user's request under the former user's name.
        EXPECT_EQ(server.requests().at(1).header("Authorization"), c.retrySends);
    }
}

} // namespace
} // namespace vemlok
