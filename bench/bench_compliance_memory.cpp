// The compliance screen for an administrator of two companies of 5,000 properties each (12 checks a
// property): how far the resident memory rises while the screen is open, and how much of that rise
// is still there after the user has left it for another page, after one visit and after each of
// several (memory a visit leaves behind adds up over visits). The inventory stays loaded and
// watched throughout, as the other pages of the shell keep it; the baseline shows an empty page
// instead of the screen, so that the figures are the screen's own.

#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "core/providers/widget_ref.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "failure_skipping.h"
#include "fake_backend/fake_backend.h"
#include "no_branding_store.h"
#include "peak_memory.h"
#include "presentation/features/compliance/compliance_screen.h"
#include "presentation/features/compliance/lazy_card_column.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/widgets/navigator.h"
#include "shared/config/server_config.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"
#include "stall_probe.h"
#include "synthetic_inventory.h"
#include "user_data_sandbox.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using namespace vemlok;
using Json = nlohmann::ordered_json;

constexpr int propertiesPerCompany = 5000;
constexpr int entriesPerProperty = 12;

const char* const titles[] = {"OVK",       "Hissbesiktning", "Radonmätning", "Energideklaration",
                              "Brandlarm", "Legionella",     "Elrevision",   "Lekplats",
                              "Sotning",   "Köldmedia",      "Cisterner",    "Lekredskap"};

QList<PropertyWebsiteRecord> twoCompanies() {
    static const Timestamp today = Timestamp::now();
    QList<PropertyWebsiteRecord> records = bench::syntheticInventory(2 * propertiesPerCompany);
    for (qsizetype p = 0; p < records.size(); ++p) {
        Json entries = Json::array();
        for (int e = 0; e < entriesPerProperty; ++e) {
            const int days = int(p * 7 + e * 13) % 900 - 100;
            entries.push_back({{"id", QStringLiteral("p%1-e%2").arg(p).arg(e).toStdString()},
                               {"title", titles[e]},
                               {"regulation", "BFS 2011:16"},
                               {"nextDue", (today + std::chrono::hours(24 * days)).toIso8601().toStdString()},
                               {"cycleDays", 365},
                               {"warningDays", 90},
                               {"dataSource", "manual"}});
        }
        records[p].companyId = p < propertiesPerCompany ? QStringLiteral("c1") : QStringLiteral("c2");
        records[p].rawPayload = makeRawPayload(Json{{"complianceEntries", entries}});
    }
    return records;
}

class NoEntries final : public CommitRepository {
public:
    Task<QList<Commit>> searchFiltered(UniqueId, QString) override { return makeReadyTask(QList<Commit>()); }
    Task<QList<Commit>> byProperty(UniqueId, UniqueId) override { return makeReadyTask(QList<Commit>()); }
    Task<Commit> create(Commit entry) override { return makeReadyTask(entry); }
    Task<Commit> update(Commit entry) override { return makeReadyTask(entry); }
    Task<void> remove(UniqueId) override { return makeReadyTask(); }
};

// A window with the inventory loaded and watched, as the shell has it while its pages change.
class ShellWithInventory final {
public:
    ShellWithInventory()
        : m_records(twoCompanies())
        , m_container(
              {preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(m_folder.path())),
               commitApiBaseUrlProvider.overrideWithValue(m_backend.baseUrl()),
               brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
               brandingImportServiceProvider.overrideWithValue(nullptr),
               propertyInventoryProvider.overrideWith(
                   [records = m_records](Ref&) { return makeReadyTask(records); }),
               commitRepositoryProvider.overrideWithValue(std::make_shared<NoEntries>())})
        , m_window(m_container)
        , m_pages(new Navigator(Navigator::Kind::nested))
        , m_inventoryWatch(m_container, &m_window) {
        m_container.read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(
                RbacContext{.role = Role::admin, .companyId = "c1", .companyIds = {"c1", "c2"}}));
        m_inventoryWatch.listen(propertyInventoryProvider, [](const auto&) {});
        m_window.setChild(m_pages);
        m_pages->setPage(new QWidget);
        m_window.resize(1280, 800);
        m_window.show();
        bench::runEvents(500);
    }

    // As the shell changes its pages. The page left goes once control is back in the event loop,
    // which processEvents outside of it does not count as.
    void showPage(QWidget* page) {
        m_pages->setPage(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ProviderContainer& container() { return m_container; }

private:
    test::UserDataSandbox m_sandbox;
    test::FakeBackend m_backend;
    QTemporaryDir m_folder;
    QList<PropertyWebsiteRecord> m_records;
    ProviderContainer m_container;
    ProviderScope m_window;
    Navigator* m_pages;
    WidgetRef m_inventoryWatch;
};

bool showsCards(QWidget* page) {
    auto* column = page->findChild<compliance::LazyCardColumn*>("complianceCardColumn");
    return column && !column->cards().isEmpty();
}

// Opens the page the maker gives, waits until it shows its cards (an empty page has none to wait
// for) and leaves it for an empty page, as many times as the benchmark's argument says. Reports how
// long the first visit took to show its cards, the highest rise of the resident memory while it was open and
// what remained after each leave, so that memory a visit leaves behind shows as a rise from one visit to the
// next.
template <typename MakePage>
void measureVisits(benchmark::State& state, MakePage makePage, bool hasCards) {
    const auto visits = int(state.range(0));
    double peak = 0;
    double openMs = 0;
    std::vector<double> remaining(size_t(visits), 0.0);
    for (auto _ : state) {
        ShellWithInventory shell;
        const std::optional<double> before = bench::PeakMemory::residentMiB();
        const bench::PeakMemory memory;
        for (int visit = 0; visit < visits; ++visit) {
            QElapsedTimer opening;
            opening.start();
            QWidget* page = makePage(shell.container());
            shell.showPage(page);
            if (hasCards)
                bench::runEventsUntil([page] { return showsCards(page); }, 60'000);
            if (visit == 0)
                openMs = double(opening.elapsed());
            // The background work of a visit: the reloads and the passes it starts.
            bench::runEvents(3000);
            shell.showPage(new QWidget);
            bench::runEvents(3000);
            const std::optional<double> after = bench::PeakMemory::residentMiB();
            remaining[size_t(visit)] = before && after ? *after - *before : 0;
        }
        peak = memory.growthMiB().value_or(0);
    }
    state.counters["open_ms"] = openMs;
    state.counters["peak_growth_MiB"] = peak;
    state.counters["after_leave_growth_MiB"] = remaining.back();
    if (visits > 1)
        for (int visit = 0; visit < visits; ++visit)
            state.counters["after_visit_" + std::to_string(visit + 1) + "_MiB"] = remaining[size_t(visit)];
}

void BM_ComplianceScreenVisitMemory(benchmark::State& state) {
    measureVisits(
        state, [](ProviderContainer& container) { return new ComplianceScreen(container); }, true);
}
VEMLOK_BENCHMARK(BM_ComplianceScreenVisitMemory)
    ->ArgName("visits")
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_EmptyPageVisitMemory(benchmark::State& state) {
    measureVisits(
        state, [](ProviderContainer&) { return new QWidget; }, false);
}
VEMLOK_BENCHMARK(BM_EmptyPageVisitMemory)
    ->ArgName("visits")
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
