// An idle minute on the work order screen against one on the search screen, for an administrator of
// two companies of 5,000 properties each, against the fake backend over real sockets: the requests
// the window sends, the bytes of the answers it receives and the CPU time it takes. Each side runs
// in a window of its own, signed in afresh, and is measured from 5 s after its first load, so that
// what is counted is the polling of a screen left open. The process CPU time includes the fake
// backend's serving of the answers, which runs in the same process; the UI thread's does not.

#include "await.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/app_database_provider.h"
#include "data/repositories/remote_commit_repository.h"
#include "domain/entities/commit.h"
#include "failure_skipping.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "no_branding_store.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/search/search_screen.h"
#include "presentation/features/workorders/workorders_screen.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"
#include "signed_in.h"
#include "synthetic_inventory.h"
#include "user_data_sandbox.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <functional>

namespace {

using namespace vemlok;
using Json = nlohmann::ordered_json;

constexpr int propertiesPerCompany = 5000;
// One order for every tenth property, one journal entry for every tenth.
constexpr int propertiesPerOrder = 10;
constexpr int propertiesPerEntry = 10;
constexpr int idleMs = 60'000;
constexpr int settleMs = 5'000;

QString companyOf(qsizetype property) {
    return property < propertiesPerCompany ? QStringLiteral("c1") : QStringLiteral("c2");
}

// Each property with two checks done last year, due next year: the compliance pass finds nothing to do.
void seed(test::FakeBackend& backend) {
    const Timestamp today = Timestamp::now();
    const QList<PropertyWebsiteRecord> records = bench::syntheticInventory(2 * propertiesPerCompany);
    for (qsizetype p = 0; p < records.size(); ++p) {
        PropertyWebsiteRecord record = records[p];
        record.companyId = companyOf(p);
        Json entries = Json::array();
        for (const char* title : {"OVK", "Energideklaration"})
            entries.push_back(
                {{"id", QStringLiteral("p%1-%2").arg(p).arg(entries.size()).toStdString()},
                 {"title", title},
                 {"lastPerformed", (today - std::chrono::hours(24 * 200)).toIso8601().toStdString()},
                 {"nextDue", (today + std::chrono::hours(24 * 165)).toIso8601().toStdString()},
                 {"cycleDays", 365},
                 {"warningDays", 90}});
        record.rawPayload = makeRawPayload(Json{{"complianceEntries", entries}});
        backend.state<test::PropertiesState>().put(record.toJson());
        if (p % propertiesPerOrder == 0)
            backend.state<test::WorkOrdersState>().put(
                Json{{"id", QStringLiteral("wo-%1").arg(p).toStdString()},
                     {"companyId", record.companyId.toStdString()},
                     {"propertyId", record.fingerprint.toStdString()},
                     {"title", "Byt filter i fläktrum"},
                     {"description", "Filtren i aggregatet byts före vintern."},
                     {"status", p % 3 ? "open" : "done"},
                     {"createdAt", today.toIso8601().toStdString()}});
        if (p % propertiesPerEntry == 0)
            backend.state<test::ZevivovState>().put(RemoteCommitRepository::encodeCommit(
                Commit{.id = UniqueId(QStringLiteral("entry-%1").arg(p)),
                       .companyId = UniqueId(record.companyId),
                       .createdBy = UniqueId(QStringLiteral("u1")),
                       .propertyId = UniqueId(record.fingerprint),
                       .source = ZevivoVource::manual,
                       .date = today - std::chrono::hours(p % 2000),
                       .component = QStringLiteral("Filterbyte"),
                       .transcript = QStringLiteral("Bytte filter i ventilationsaggregatet.")}));
    }
}

// Waits in the event loop as the application does, without spinning, so that the CPU time is the
// window's own.
void idle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// A window as the application has it, signed in as an administrator of both companies, with the local
// database and preferences in a fresh folder.
class SignedInWindow final {
public:
    SignedInWindow()
        : m_container(
              {appDatabaseProvider.overrideWithValue(
                   std::make_shared<AppDatabase>(m_folder.filePath("vemlok.sqlite"))),
               preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(m_folder.path())),
               commitApiBaseUrlProvider.overrideWithValue(m_backend.baseUrl()),
               brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
               brandingImportServiceProvider.overrideWithValue(nullptr)})
        , m_window(m_container) {
        seed(m_backend);
        // Signed in through the backend, as the application is: the work order list asks as that account.
        auto& accounts = m_backend.state<test::AccountsState>();
        for (const char* company : {"c1", "c2"})
            accounts.addCompany({.id = QString::fromLatin1(company), .name = QString::fromLatin1(company)});
        accounts.addAccount({.userId = QStringLiteral("u1"),
                             .email = QStringLiteral("a@b.se"),
                             .password = QStringLiteral("hemligt-1"),
                             .displayName = QStringLiteral("A"),
                             .roleName = QStringLiteral("admin"),
                             .companyId = QStringLiteral("c1"),
                             .permittedCompanyIds = {QStringLiteral("c1"), QStringLiteral("c2")}});
        const AuthSessionPtr session =
            test::awaitResult(m_container.read(authProvider)->signInEmailPassword("a@b.se", "hemligt-1"));
        // What the sign-in screen sets: the screens read the user's companies from there.
        m_container.read(authSessionProvider.notifier())->setState(session);
        m_container.read(rbacProvider.notifier())->setState(rbacFromSession(*session));
        m_window.resize(1280, 800);
    }

    ProviderContainer& container() { return m_container; }
    test::FakeBackend& backend() { return m_backend; }
    void show(QWidget* page) {
        m_window.setChild(page);
        m_window.show();
        // In the foreground, where the screens poll.
        QApplication::setActiveWindow(&m_window);
    }

private:
    test::UserDataSandbox m_sandbox;
    QTemporaryDir m_folder;
    test::FakeBackend m_backend;
    ProviderContainer m_container;
    ProviderScope m_window;
};

void measureIdleMinute(benchmark::State& state, const std::function<QWidget*(ProviderContainer&)>& makePage) {
    SignedInWindow window;
    window.show(makePage(window.container()));
    idle(settleMs);
    const qsizetype requests = window.backend().requestCount();
    const qint64 bytes = window.backend().bytesAnswered();
    const double uiCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state)
        idle(idleMs);
    state.counters["requests"] = double(window.backend().requestCount() - requests);
    state.counters["received_MB"] = double(window.backend().bytesAnswered() - bytes) / 1e6;
    state.counters["ui_cpu_s"] = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - uiCpu;
    state.counters["process_cpu_s"] = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processCpu;
}

void BM_IdleMinuteOnWorkorders(benchmark::State& state) {
    measureIdleMinute(state, [](ProviderContainer& container) { return new WorkordersScreen(container); });
}
VEMLOK_BENCHMARK(BM_IdleMinuteOnWorkorders)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_IdleMinuteOnSearch(benchmark::State& state) {
    measureIdleMinute(state, [](ProviderContainer& container) { return new SearchScreen(container); });
}
VEMLOK_BENCHMARK(BM_IdleMinuteOnSearch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
