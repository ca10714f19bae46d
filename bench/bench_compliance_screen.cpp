// The compliance screen over 500 properties with 30 checks each: typing a control query, and the
// reload that the inventory does every 5 seconds. The figure that matters is the longest stall of
// the UI thread, taken as the longest gap between the ticks of a 1 ms timer; it must stay under
// one frame (16 ms). The reload also reports whether the scroll position and an open tile stayed.

#include "core/async/background.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "failure_skipping.h"
#include "no_branding_store.h"
#include "presentation/features/compliance/compliance_cards.h"
#include "presentation/features/compliance/compliance_screen.h"
#include "presentation/features/compliance/lazy_card_column.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "shared/config/server_config.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"
#include "stall_probe.h"
#include "typing_stall.h"
#include "user_data_sandbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace vemlok;
using bench::runEvents;
using bench::StallProbe;
using Json = nlohmann::ordered_json;

constexpr int propertyCount = 500;
constexpr int entriesPerProperty = 30;

const char* const titles[] = {
    "OVK",        "Hissbesiktning", "Radonmätning", "Energideklaration", "Brandlarm – besiktning",
    "Legionella", "Elrevision",     "Lekplats",     "Sotning",           "Köldmedia"};

QList<PropertyWebsiteRecord> inventory() {
    QList<PropertyWebsiteRecord> records;
    // One moment for every reload: the records of a reload have the very content of the last one,
    // down to their dates.
    static const Timestamp today = Timestamp::now();
    for (int p = 0; p < propertyCount; ++p) {
        Json entries = Json::array();
        for (int e = 0; e < entriesPerProperty; ++e) {
            const int days = (p * 7 + e * 13) % 900 - 100;
            entries.push_back({{"id", QStringLiteral("p%1-e%2").arg(p).arg(e).toStdString()},
                               {"title", titles[e % 10]},
                               {"regulation", "BFS 2011:16"},
                               {"nextDue", (today + std::chrono::hours(24 * days)).toIso8601().toStdString()},
                               {"cycleDays", 365},
                               {"warningDays", 90},
                               {"dataSource", "manual"}});
        }
        PropertyWebsiteRecord record{.companyId = QStringLiteral("c1"),
                                     .fingerprint = QStringLiteral("fp-%1").arg(p),
                                     .name = QStringLiteral("Fastighet %1").arg(p, 3, 10, QLatin1Char('0')),
                                     .sourceUrl = QStringLiteral("https://example.se"),
                                     .discoveredAt = today,
                                     .updatedAt = today};
        record.address =
            PropertyAddress{.street = QStringLiteral("Gatan %1").arg(p), .city = QStringLiteral("Uppsala")};
        record.rawPayload = makeRawPayload(Json{{"complianceEntries", entries}});
        records.append(record);
    }
    return records;
}

// The inventory's own provider lets go of the lists it replaces on a worker: freeing thousands of
// records takes longer than a frame. So does its stand-in here.
class ListsReleasedOnWorker final {
public:
    void keep(const QList<PropertyWebsiteRecord>& records) {
        // The provider still holds the newest list kept; the ones before it are only here.
        if (m_kept.size() > 1) {
            QList<QList<PropertyWebsiteRecord>> older = m_kept.mid(0, m_kept.size() - 1);
            m_kept.remove(0, m_kept.size() - 1);
            releaseInBackground(std::move(older));
        }
        m_kept.append(records);
    }

private:
    QList<QList<PropertyWebsiteRecord>> m_kept;
};

Task<QList<PropertyWebsiteRecord>> reloadInventory(std::shared_ptr<ListsReleasedOnWorker> lists) {
    auto making = runInBackground(inventory);
    QList<PropertyWebsiteRecord> records = co_await std::move(making);
    lists->keep(records);
    co_return records;
}

class NoEntries final : public CommitRepository {
public:
    Task<QList<Commit>> searchFiltered(UniqueId, QString) override { return makeReadyTask(QList<Commit>()); }
    Task<QList<Commit>> byProperty(UniqueId, UniqueId) override { return makeReadyTask(QList<Commit>()); }
    Task<Commit> create(Commit entry) override { return makeReadyTask(entry); }
    Task<Commit> update(Commit entry) override { return makeReadyTask(entry); }
    Task<void> remove(UniqueId) override { return makeReadyTask(); }
};

class ComplianceScreenFixture final {
public:
    ComplianceScreenFixture()
        : m_container(
              {preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(m_folder.path())),
               commitApiBaseUrlProvider.overrideWithValue(QString()),
               brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
               brandingImportServiceProvider.overrideWithValue(nullptr),
               // Every reload makes new records of the same content on a worker, as the store's merge
               // does; only what the screen does with them counts.
               propertyInventoryProvider.overrideWith([lists = std::make_shared<ListsReleasedOnWorker>()](
                                                          Ref&) { return reloadInventory(lists); }),
               commitRepositoryProvider.overrideWithValue(std::make_shared<NoEntries>())})
        , m_window(m_container) {
        // A read-only role: the background passes are not part of the figure.
        m_container.read(rbacProvider.notifier())
            ->setState(
                std::make_shared<const RbacContext>(RbacContext{Role::fastighetsskotare, "c1", {"c1"}, {}}));
        m_screen = new ComplianceScreen(m_container);
        m_window.setChild(m_screen);
        m_window.resize(1280, 800);
        m_window.show();
        bench::runEventsUntil([this] { return !cards().isEmpty(); }, 20'000);
        runEvents(200);
    }

    ProviderContainer& container() { return m_container; }
    QLineEdit* controlField() const { return m_screen->findChild<QLineEdit*>("controlQueryField"); }
    QScrollBar* scrollBar() const {
        return m_screen->findChild<QScrollArea*>("compliancePage")->verticalScrollBar();
    }
    QList<QWidget*> cards() const {
        auto* column = m_screen->findChild<compliance::LazyCardColumn*>("complianceCardColumn");
        return column ? column->cards() : QList<QWidget*>();
    }

private:
    test::UserDataSandbox m_sandbox;
    QTemporaryDir m_folder;
    ProviderContainer m_container;
    ProviderScope m_window;
    ComplianceScreen* m_screen = nullptr;
};

void BM_ComplianceTypingStall(benchmark::State& state) {
    ComplianceScreenFixture fixture;
    bench::measureTypingStall(state, fixture.controlField(), QStringLiteral("radon"));
}
VEMLOK_BENCHMARK(BM_ComplianceTypingStall)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ComplianceReloadStall(benchmark::State& state) {
    ComplianceScreenFixture fixture;
    fixture.scrollBar()->setValue(fixture.scrollBar()->maximum() / 3);
    runEvents(200);
    QWidget* tileCard = fixture.cards().value(fixture.cards().size() / 2);
    auto* tile = tileCard ? static_cast<compliance::ComplianceEntryTile*>(
                                tileCard->findChild<QWidget*>(QStringLiteral("complianceEntryTile")))
                          : nullptr;
    const QString openId = tile ? tile->property("entryId").toString() : QString();
    if (tile)
        tile->toggleExpanded();
    runEvents(100);
    const int position = fixture.scrollBar()->value();
    qint64 longest = 0;
    for (auto _ : state) {
        StallProbe probe;
        fixture.container().invalidate(propertyInventoryProvider);
        runEvents(5000);
        longest = std::max(longest, probe.longestMs());
    }
    bool stillOpen = false;
    for (QWidget* card : fixture.cards())
        for (QWidget* t : card->findChildren<QWidget*>(QStringLiteral("complianceEntryTile")))
            if (t->property("entryId").toString() == openId)
                stillOpen = static_cast<compliance::ComplianceEntryTile*>(t)->isExpanded();
    state.counters["longest_stall_ms"] = double(longest);
    state.counters["scroll_kept"] = fixture.scrollBar()->value() == position ? 1 : 0;
    state.counters["open_tile_kept"] = stillOpen ? 1 : 0;
}
VEMLOK_BENCHMARK(BM_ComplianceReloadStall)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
