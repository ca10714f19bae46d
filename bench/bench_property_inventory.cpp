#include "await.h"
#include "bare_fetch.h"
#include "bench_session.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "failure_skipping.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "peak_memory.h"
#include "presentation/features/search/property_search.h"
#include "shared/services/property/property_inventory_store.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <vector>

namespace vemlok::bench {
namespace {

using Json = nlohmann::ordered_json;
using Records = QList<PropertyWebsiteRecord>;

const QStringList companies{"company-a", "company-b", "company-c", "company-d", "company-e"};
constexpr int recordsPerCompany = 2000;

std::string text(const char* format, int number) {
    return QString::fromUtf8(format).arg(number).toStdString();
}

Json complianceEntry(const char* title, const char* category, int i) {
    return Json{{"id", text("%1-", i) + category},
                {"title", title},
                {"categoryId", category},
                {"lastPerformed", "2024-03-01T09:00:00.000Z"},
                {"nextDue", "2025-03-01T09:00:00.000Z"},
                {"cycleDays", 365},
                {"warningDays", 90},
                {"taskWorkOrderId", text("wo-%1-", i) + category},
                {"taskWorkOrderStatus", "open"},
                {"taskWorkOrderCreatedAt", "2024-02-01T09:00:00.000"}};
}

// A property of a company's register as the backend and the cache hold it: about 1,300 characters.
Json propertyJson(const QString& company, int i) {
    return Json{{"companyId", company.toStdString()},
                {"fingerprint", text("fastighet-%1", i)},
                {"name", text("Brf Ekbacken %1", i)},
                {"aliases", {text("Ekbacken %1", i), text("Hus %1", i % 50)}},
                {"sourceUrl", text("https://fastigheter.example.se/objekt/%1", i)},
                {"imageUrl", text("https://fastigheter.example.se/bilder/%1.jpg", i)},
                {"address",
                 {{"street", text("Storgatan %1", i % 120)},
                  {"postalCode", text("11%1 22", i % 10)},
                  {"city", "Stockholm"},
                  {"country", "Sverige"}}},
                {"latitude", 59.3 + i * 1e-4},
                {"longitude", 18.0 + i * 1e-4},
                {"rawPayload",
                 {{"type", "flerbostadshus"},
                  {"complianceEntries",
                   {complianceEntry("OVK", "ovk", i), complianceEntry("Hiss", "hiss", i),
                    complianceEntry("Radon", "radon", i)}}}},
                {"discoveredAt", "2024-01-01T00:00:00.000Z"},
                {"updatedAt", "2024-05-01T00:00:00.000Z"}};
}

// A company's register of `count` records; the second version differs in every name, so that a load
// after the other version's has something to write back.
Json companyList(const QString& company, int count, int version = 0) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        Json property = propertyJson(company, i);
        if (version % 2 == 1)
            property["name"] = text("Brf Eklunden %1", i);
        list.push_back(std::move(property));
    }
    return list;
}

// A backend and a cache that both hold every company's records, so that every load merges each
// record's compliance entries. `nextVersion` switches the backend to the other version of the
// registers, so that each load writes back a text other than the one before.
struct Inventory {
    explicit Inventory(int perCompany) {
        for (const QString& company : companies) {
            const Json list = companyList(company, perCompany);
            const Json other = companyList(company, perCompany, 1);
            versions[0].append(QList<Json>(list.begin(), list.end()));
            versions[1].append(QList<Json>(other.begin(), other.end()));
            test::awaitResult(preferences->setString(PropertyInventoryCache::storageKey(company),
                                                     QString::fromUtf8(list.dump())));
        }
        nextVersion();
        test::awaitResult(preferences->flush());
    }

    void nextVersion() {
        auto& records = backend.state<test::PropertiesState>();
        for (qsizetype c = 0; c < companies.size(); ++c)
            records.replaceCompany(companies[c], versions[version % 2][c]);
        ++version;
    }

    test::FakeBackend backend;
    BackendSession session = signInAdministrator(backend, companies);
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    std::array<QList<QList<Json>>, 2> versions;
    int version = 0;
};

// The longest time the UI thread went without turning its event loop, while it lives.
class StallWatch final {
public:
    StallWatch() {
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
        m_ticker.start(1);
    }
    double longestMs() const { return std::chrono::duration<double, std::milli>(m_longest).count(); }

private:
    void tick() {
        const auto now = std::chrono::steady_clock::now();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_ticker;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration m_longest{0};
};

// The lists loaded, kept so that their release is no part of the load.
Task<QList<Records>> loadEveryCompany(std::shared_ptr<PropertyInventoryStore> store) {
    QList<Records> loaded;
    for (const QString& company : companies) {
        auto loading = store->load(company);
        loaded.append(co_await std::move(loading));
    }
    co_return loaded;
}

void countRecords(benchmark::State& state, const PeakMemory& memory) {
    state.counters["records"] = double(companies.size() * state.range(0));
    if (const auto peak = memory.peakMiB())
        state.counters["peakRssMiB"] = *peak;
    if (const auto growth = memory.growthMiB())
        state.counters["rssGrowthMiB"] = *growth;
}

// The store's load of every company: the backend's answer, the cache decoded, record by record
// merged, written back to the disk.
void inventoryLoad(benchmark::State& state) {
    Inventory inventory(int(state.range(0)));
    const auto store = std::make_shared<PropertyInventoryStore>(
        inventory.preferences,
        ApiClient::create({.baseUrl = inventory.backend.baseUrl(), .headers = inventory.session.headers()}),
        [] { return makeReadyTask(QStringList()); });
    test::awaitResult(loadEveryCompany(store), std::chrono::minutes(1));
    double longestStall = 0;
    const PeakMemory memory;
    for (auto _ : state) {
        state.PauseTiming();
        inventory.nextVersion();
        state.ResumeTiming();
        const StallWatch watch;
        QList<Records> loaded = test::awaitResult(loadEveryCompany(store), std::chrono::minutes(1));
        state.PauseTiming();
        longestStall = std::max(longestStall, watch.longestMs());
        loaded.clear();
        state.ResumeTiming();
    }
    countRecords(state, memory);
    state.counters["longestStallMs"] = longestStall;
}

// A reload of every company whose answer is the one merged before, over caches unchanged since:
// the cost of the 5-second reload of an inventory nobody changed.
void inventoryReloadUnchanged(benchmark::State& state) {
    Inventory inventory(int(state.range(0)));
    const auto store = std::make_shared<PropertyInventoryStore>(
        inventory.preferences,
        ApiClient::create({.baseUrl = inventory.backend.baseUrl(), .headers = inventory.session.headers()}),
        [] { return makeReadyTask(QStringList()); });
    test::awaitResult(loadEveryCompany(store), std::chrono::minutes(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(test::awaitResult(loadEveryCompany(store), std::chrono::minutes(1)));
    state.counters["records"] = double(companies.size() * state.range(0));
}

// N records of one company of 2,000 saved one after another, each sent to the backend and its
// answer awaited, then the preferences flushed: the compliance pass saving what it changed.
void savesInARow(benchmark::State& state) {
    Inventory inventory(recordsPerCompany);
    const auto store = std::make_shared<PropertyInventoryStore>(
        inventory.preferences,
        ApiClient::create({.baseUrl = inventory.backend.baseUrl(), .headers = inventory.session.headers()}),
        [] { return makeReadyTask(QStringList()); });
    test::awaitResult(store->load(companies.first()), std::chrono::minutes(1));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Records changed;
        for (int i = 0; i < state.range(0); ++i) {
            Json property = propertyJson(companies.first(), i * (recordsPerCompany / int(state.range(0))));
            property["name"] = text("Brf Ekbacken, varv %1", ++round);
            changed.append(PropertyWebsiteRecord::fromJson(property));
        }
        state.ResumeTiming();
        test::awaitResult(
            [](std::shared_ptr<PropertyInventoryStore> store, Records records) -> Task<void> {
                for (const PropertyWebsiteRecord& record : records) {
                    auto saving = store->saveRecord(companies.first(), record);
                    co_await std::move(saving);
                }
            }(store, std::move(changed)),
            std::chrono::minutes(5));
        test::awaitResult(inventory.preferences->flush(), std::chrono::minutes(1));
    }
    state.counters["saves"] = double(state.range(0));
}

// The same outside work as inventoryLoad, done bare: per company the backend's answer fetched over a
// bare QNetworkAccessManager and parsed, one list dumped and written to a file. The caches were
// parsed once before, as the store keeps the records it read in memory.
Task<void> bareLoadEveryCompany(QNetworkAccessManager& network, const Inventory& inventory,
                                const std::vector<Json>& caches, const QString& file) {
    for (qsizetype c = 0; c < companies.size(); ++c) {
        auto fetching = bareGet(network,
                                urlOf(inventory.backend.baseUrl(), QStringLiteral("/api/properties"),
                                      {{QStringLiteral("companyId"), companies[c]}}),
                                inventory.session.authorization);
        const QByteArray answer = co_await std::move(fetching);
        const Json remote = Json::parse(answer.cbegin(), answer.cend());
        benchmark::DoNotOptimize(caches[std::size_t(c)].size());
        writeFileBare(file, QByteArray::fromStdString(remote.dump()));
    }
}

std::vector<Json> parsedCaches(const Inventory& inventory) {
    std::vector<Json> caches;
    for (const QString& company : companies) {
        const QByteArray text =
            test::awaitResult(inventory.preferences->getString(PropertyInventoryCache::storageKey(company)))
                .value_or(QString())
                .toUtf8();
        caches.push_back(Json::parse(text.cbegin(), text.cend()));
    }
    return caches;
}

void bareParseAndDump(benchmark::State& state) {
    Inventory inventory(int(state.range(0)));
    const std::vector<Json> caches = parsedCaches(inventory);
    QNetworkAccessManager network;
    const QString file = inventory.folder.filePath(QStringLiteral("bare.json"));
    test::awaitResult(bareLoadEveryCompany(network, inventory, caches, file), std::chrono::minutes(1));
    const PeakMemory memory;
    for (auto _ : state) {
        state.PauseTiming();
        inventory.nextVersion();
        state.ResumeTiming();
        test::awaitResult(bareLoadEveryCompany(network, inventory, caches, file), std::chrono::minutes(1));
    }
    countRecords(state, memory);
}

// What a reload of unchanged answers needs at least: each company's answer fetched over a bare
// QNetworkAccessManager and hashed once, to tell it from the one before.
Task<void> bareFetchAndHashEveryCompany(QNetworkAccessManager& network, const Inventory& inventory) {
    for (const QString& company : companies) {
        auto fetching = bareGet(network,
                                urlOf(inventory.backend.baseUrl(), QStringLiteral("/api/properties"),
                                      {{QStringLiteral("companyId"), company}}),
                                inventory.session.authorization);
        const QByteArray answer = co_await std::move(fetching);
        benchmark::DoNotOptimize(qHashBits(answer.constData(), size_t(answer.size()), 0x9e3779b97f4a7c15));
    }
}

void bareFetchAndHash(benchmark::State& state) {
    Inventory inventory(int(state.range(0)));
    QNetworkAccessManager network;
    test::awaitResult(bareFetchAndHashEveryCompany(network, inventory), std::chrono::minutes(1));
    for (auto _ : state)
        test::awaitResult(bareFetchAndHashEveryCompany(network, inventory), std::chrono::minutes(1));
    state.counters["records"] = double(companies.size() * state.range(0));
}

// The records of the argument ranked for a query of three tokens.
void propertyRanking(benchmark::State& state) {
    Records records;
    for (int i = 0; i < state.range(0); ++i)
        records.append(PropertyWebsiteRecord::fromJson(
            propertyJson(QStringLiteral("company-%1").arg(i / recordsPerCompany), i % recordsPerCompany)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rankProperties(records, QStringLiteral("storgatan 1 stockholm")));
    state.counters["records"] = double(records.size());
    state.counters["nsPerRecord"] =
        benchmark::Counter(double(state.iterations()) * double(records.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Records per company.
void inventorySizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}
VEMLOK_BENCHMARK(inventoryLoad)->Apply(inventorySizes);
VEMLOK_BENCHMARK(bareParseAndDump)->Apply(inventorySizes);
VEMLOK_BENCHMARK(inventoryReloadUnchanged)->Apply(inventorySizes);
VEMLOK_BENCHMARK(bareFetchAndHash)->Apply(inventorySizes);
VEMLOK_BENCHMARK(savesInARow)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond)->UseRealTime();
VEMLOK_BENCHMARK(propertyRanking)
    ->Arg(5000)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vemlok::bench
