/*
 * Compares the cost of small sequential GETs through the product's backend client with the same
 * GETs on Qt's network manager alone. Both benchmarks build the same Setup, so they talk to the
 * same kind of backend and carry the same token, and both parse a one-element list per answer. The
 * difference between their rates is what the client adds.
 */
#include "await.h"
#include "core/async/network_reply.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "failure_skipping.h"
#include "fake_backend/fake_backend.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"
#include "shared/services/network/commit_api_dio.h"
#include "user_data_sandbox.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

constexpr int requestsPerRound = 1000;
const QString path = QStringLiteral("/api/things");

// A backend answering a small JSON list, and a stored token as after a sign-in.
struct Setup {
    Setup() {
        backend.route("GET", path, [](const test::ReceivedRequest&) {
            return test::Reply::json(nlohmann::ordered_json::array({{{"id", "a"}, {"name", "Hus 1"}}}));
        });
        // Runs after all members are initialised, and waits for the write so that the token is
        // stored before a client is created.
        test::awaitResult(preferences->setString(authTokenPreferenceKey, dpapiProtect(token)));
    }

    const QString token = QStringLiteral("bench-token");
    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    // Members are initialised in order of declaration, so folder has to stay above this line.
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
};

// Sequential GETs through the backend client: token interceptor (preference read and unprotect),
// retry and session-expiry interceptors, JSON decoding.
void BM_CommitApiClientSequentialGets(benchmark::State& state) {
    Setup setup;
    // Created once outside the loop, so that only the requests are timed.
    auto client = createCommitApiClient(setup.preferences, setup.backend.baseUrl());
    for (auto _ : state)
        for (int i = 0; i < requestsPerRound; ++i)
            benchmark::DoNotOptimize(test::awaitResult(client->fetch({.path = path})).data.size());
    // Each iteration makes 1,000 requests; counting them as items makes the reported rate requests
    // per second.
    state.SetItemsProcessed(state.iterations() * requestsPerRound);
}
// Wall time is used because much of a request is spent waiting, which CPU time would leave out.
VEMLOK_BENCHMARK(BM_CommitApiClientSequentialGets)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same exchange on a bare QNetworkAccessManager: same headers, same JSON decoding.
void BM_BareNetworkAccessManagerSequentialGets(benchmark::State& state) {
    Setup setup;
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(setup.backend.baseUrl() + path));
    request.setRawHeader("Accept", "application/json");
    // The bare side adds the plain token itself, with no preference read or unprotecting per
    // request.
    request.setRawHeader("Authorization", "Bearer " + setup.token.toUtf8());
    for (auto _ : state) {
        for (int i = 0; i < requestsPerRound; ++i) {
            QNetworkReply* reply = network.get(request);
            test::awaitResult(awaitFinished(reply));
            const QByteArray body = reply->readAll();
            benchmark::DoNotOptimize(nlohmann::ordered_json::parse(body.cbegin(), body.cend()).size());
            // The manager owns its replies until it is destroyed, so without this 1,000 of them
            // would pile up per iteration.
            reply->deleteLater();
        }
    }
    state.SetItemsProcessed(state.iterations() * requestsPerRound);
}
VEMLOK_BENCHMARK(BM_BareNetworkAccessManagerSequentialGets)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vemlok
