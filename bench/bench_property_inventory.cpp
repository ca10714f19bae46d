#include "await.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "presentation/features/search/property_search.h"
#include "shared/services/property/property_inventory_store.h"

#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>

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

Json companyList(const QString& company) {
    Json list = Json::array();
    for (int i = 0; i < recordsPerCompany; ++i)
        list.push_back(propertyJson(company, i));
    return list;
}

// A backend and a cache that both hold every company's records, so that every load merges each
// record's compliance entries.
struct Inventory {
    Inventory() {
        auto& records = backend.state<test::PropertiesState>();
        for (const QString& company : companies) {
            const Json list = companyList(company);
            records.replaceCompany(company, QList<Json>(list.begin(), list.end()));
            texts.append(QString::fromUtf8(list.dump()));
            test::awaitResult(
                preferences->setString(PropertyInventoryCache::storageKey(company), texts.last()));
        }
        test::awaitResult(preferences->flush());
    }

    test::FakeBackend backend;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    QStringList texts;
    std::shared_ptr<PropertyInventoryStore> store = std::make_shared<PropertyInventoryStore>(
        preferences, ApiClient::create({.baseUrl = backend.baseUrl()}),
        [] { return makeReadyTask(QStringList()); });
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

// The store's load of every company: the backend's answer, the cache decoded, record by record
// merged, written back.
void inventoryLoad(benchmark::State& state) {
    Inventory inventory;
    test::awaitResult(loadEveryCompany(inventory.store), std::chrono::minutes(1));
    double longestStall = 0;
    for (auto _ : state) {
        const StallWatch watch;
        QList<Records> loaded = test::awaitResult(loadEveryCompany(inventory.store), std::chrono::minutes(1));
        state.PauseTiming();
        longestStall = std::max(longestStall, watch.longestMs());
        loaded.clear();
        state.ResumeTiming();
    }
    state.counters["records"] = double(companies.size() * recordsPerCompany);
    state.counters["longestStallMs"] = longestStall;
}

// The bare JSON work on the same data: each company's backend answer and cache parsed, one list
// written back.
void bareParseAndDump(benchmark::State& state) {
    QStringList texts;
    for (const QString& company : companies)
        texts.append(QString::fromUtf8(companyList(company).dump()));
    for (auto _ : state) {
        for (const QString& text : texts) {
            const QByteArray utf8 = text.toUtf8();
            const Json remote = Json::parse(utf8.cbegin(), utf8.cend());
            const Json cached = Json::parse(utf8.cbegin(), utf8.cend());
            benchmark::DoNotOptimize(remote.size());
            benchmark::DoNotOptimize(QString::fromUtf8(QByteArray::fromStdString(cached.dump())).size());
        }
    }
    state.counters["records"] = double(companies.size() * recordsPerCompany);
}

// 20,000 records ranked for a query of three tokens.
void propertyRanking(benchmark::State& state) {
    Records records;
    for (int c = 0; c < 10; ++c)
        for (int i = 0; i < recordsPerCompany; ++i)
            records.append(
                PropertyWebsiteRecord::fromJson(propertyJson(QStringLiteral("company-%1").arg(c), i)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rankProperties(records, QStringLiteral("storgatan 1 stockholm")));
    state.counters["records"] = double(records.size());
}

BENCHMARK(inventoryLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareParseAndDump)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(propertyRanking)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vemlok::bench
