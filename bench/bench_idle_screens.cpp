// A minute of the signed-in application left alone on one screen, as an administrator of two
// companies with 5,000 properties each: the requests the backend received in that minute, the
// bytes of their answers and the CPU time spent. The work-order list is measured against the
// search screen, which polls the same inventory; the goal is at most 1.2 times the search screen's
// figures. The backend runs in this process: the process CPU time includes its answers, the UI
// thread's does not.

#include "await.h"
#include "bare_fetch.h"
#include "core/json/json_reader.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "desktop/app_startup.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "no_branding_store.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/routing/app_router.h"
#include "shared/config/server_config.h"
#include "shared/rbac/rbac.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/branding/branding_config_store.h"
#include "synthetic_inventory.h"
#include "user_data_sandbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <time.h>

namespace vemlok::bench {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr int propertiesPerCompany = 5000;
constexpr int ordersPerCompany = 200;
const QStringList companies{QStringLiteral("c1"), QStringLiteral("c2")};

// Two checks per property, linked to nothing and due in years: a pass over them changes nothing.
Json propertyJson(PropertyWebsiteRecord record, const QString& companyId, int i) {
    record.companyId = companyId;
    record.fingerprint = companyId + QStringLiteral("-fastighet-%1").arg(i);
    record.rawPayload = makeRawPayload(parseJson(QStringLiteral(R"({"complianceEntries":[
            {"id":"%1-ovk","title":"OVK","categoryId":"ventilation","lastPerformed":"2025-03-01T09:00:00.000Z",
             "nextDue":"2031-03-01T09:00:00.000Z","cycleDays":2190,"warningDays":90},
            {"id":"%1-hiss","title":"Hissbesiktning","categoryId":"hiss","lastPerformed":"2025-06-01T09:00:00.000Z",
             "nextDue":"2032-06-01T09:00:00.000Z","cycleDays":2555,"warningDays":90}]})")
                                                     .arg(record.fingerprint)));
    return record.toJson();
}

void seed(test::FakeBackend& backend) {
    const QList<PropertyWebsiteRecord> records = syntheticInventory(propertiesPerCompany);
    for (const QString& companyId : companies) {
        for (int i = 0; i < propertiesPerCompany; ++i)
            backend.state<test::PropertiesState>().put(propertyJson(records[i], companyId, i));
        for (int i = 0; i < ordersPerCompany; ++i)
            backend.state<test::WorkOrdersState>().put(
                Json{{"id", QStringLiteral("%1-wo-%2").arg(companyId).arg(i).toStdString()},
                     {"companyId", companyId.toStdString()},
                     {"propertyId", QStringLiteral("%1-fastighet-%2").arg(companyId).arg(i).toStdString()},
                     {"title", QStringLiteral("Byt filter %1").arg(i).toStdString()},
                     {"status", i % 3 ? "open" : "completed"},
                     {"createdAt", "2025-01-10T08:00:00.000Z"}});
    }
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void runEventsFor(std::chrono::milliseconds span) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < span.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The bytes of the answers to the GET requests, sent again one by one to the unchanged backend.
qint64 answeredBytes(const test::FakeBackend& backend) {
    QNetworkAccessManager network;
    qint64 total = 0;
    for (const RecordedRequest& request : recordedRequests(backend))
        if (request.method == "GET")
            total += test::awaitResult(bareGet(network, QUrl(backend.baseUrl() + request.pathAndQuery)), 60s)
                         .size();
    return total;
}

// The application as it starts with a restored administrator session, in a window of its own.
class SignedInApplication final {
public:
    SignedInApplication()
        : m_container(
              {preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(m_folder.path())),
               commitApiBaseUrlProvider.overrideWithValue(m_backend.baseUrl()),
               brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>())}) {
        seed(m_backend);
        const auto session = std::make_shared<const AuthSession>(
            QStringLiteral("token"), QStringLiteral("u1"), QStringLiteral("karin@example.se"),
            QStringLiteral("Karin"), QStringLiteral("admin"), companies.first(), companies.mid(1),
            QStringList());
        m_container.read(authSessionProvider.notifier())->setState(session);
        m_container.read(rbacProvider.notifier())->setState(rbacFromSession(*session));
        m_container.read(authStateProvider.notifier())->setState(true);
        m_window.resize(1280, 800);
        makeRootWidgets(m_container, &m_window);
        m_window.show();
    }

    ProviderContainer& container() { return m_container; }
    test::FakeBackend& backend() { return m_backend; }

private:
    test::UserDataSandbox m_sandbox;
    QTemporaryDir m_folder;
    test::FakeBackend m_backend;
    ProviderContainer m_container;
    QWidget m_window;
};

void idleMinuteOn(benchmark::State& state, const QString& route) {
    for (auto _ : state) {
        SignedInApplication application;
        goTo(application.container(), route);
        // The first loads, the first compliance pass and their follow-ups.
        runEventsFor(30s);
        application.backend().clearRequests();
        const double processBefore = processCpuSeconds();
        const double uiBefore = threadCpuSeconds();
        runEventsFor(60s);
        state.counters["cpu_s"] = processCpuSeconds() - processBefore;
        state.counters["ui_thread_cpu_s"] = threadCpuSeconds() - uiBefore;
        state.counters["requests"] = double(application.backend().requestCount());
        state.PauseTiming();
        state.counters["answer_mb"] = double(answeredBytes(application.backend())) / 1e6;
        state.ResumeTiming();
    }
}

void BM_IdleMinuteOnSearch(benchmark::State& state) {
    idleMinuteOn(state, QStringLiteral("/search"));
}
BENCHMARK(BM_IdleMinuteOnSearch)->Unit(benchmark::kSecond)->Iterations(1);

void BM_IdleMinuteOnWorkorders(benchmark::State& state) {
    idleMinuteOn(state, QStringLiteral("/workorders"));
}
BENCHMARK(BM_IdleMinuteOnWorkorders)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
} // namespace vemlok::bench
