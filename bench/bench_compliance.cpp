#include "await.h"
#include "core/async/clock.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/prefs/preference_store.h"
#include "domain/entities/work_order.h"
#include "domain/repositories/work_order_repository.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/services/compliance_task_service.h"
#include "shared/services/property/property_inventory_store.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace vemlok::bench {
namespace {

using Json = nlohmann::ordered_json;
using Records = QList<PropertyWebsiteRecord>;

constexpr int recordCount = 1000;
constexpr int entriesPerRecord = 20;
constexpr int orderCount = 10000;

// The orders the pass lists, held in memory so that only the pass itself is measured.
class OrdersInMemory final : public WorkOrderRepository {
public:
    OrdersInMemory() {
        for (int i = 0; i < orderCount; ++i)
            m_orders.append(
                WorkOrder{.id = UniqueId(QStringLiteral("w%1").arg(i)),
                          .companyId = UniqueId(QStringLiteral("c1")),
                          .propertyId = UniqueId(QStringLiteral("p%1").arg(i % recordCount)),
                          .title = QStringLiteral("Kontroll: OVK"),
                          .description = QStringLiteral("Automatisk [_compliance:other-%1]").arg(i),
                          .status = QStringLiteral("open")});
    }
    Task<QList<WorkOrder>> listAll() override { return makeReadyTask(m_orders); }
    Task<WorkOrder> create(WorkOrder order) override { return makeReadyTask(std::move(order)); }
    Task<void> updateStatus(UniqueId, QString) override { return makeReadyTask(); }
    Task<void> updateDueDate(UniqueId, std::optional<Timestamp>) override { return makeReadyTask(); }
    Task<void> updateAssignee(UniqueId, std::optional<UniqueId>, std::optional<QString>) override {
        return makeReadyTask();
    }
    Task<void> remove(UniqueId) override { return makeReadyTask(); }

private:
    QList<WorkOrder> m_orders;
};

// Records in the form the pass leaves unchanged; every `dueEvery`-th entry of a record (none for 0)
// falls due within its warning time, the others are far from due.
Records makeRecords(int dueEvery, bool companyPerRecord = false) {
    const std::string dueSoon =
        Timestamp::now().toDateTime().date().addDays(10).toString(Qt::ISODate).toStdString() +
        "T00:00:00.000";
    Records list;
    for (int r = 0; r < recordCount; ++r) {
        Json entries = Json::array();
        for (int e = 0; e < entriesPerRecord; ++e) {
            const bool due = dueEvery > 0 && e % dueEvery == 0;
            entries.push_back(Json{{"id", QStringLiteral("p%1-e%2").arg(r).arg(e).toStdString()},
                                   {"title", "Obligatorisk ventilationskontroll (OVK)"},
                                   {"regulation", "BFS 2011:16"},
                                   {"lastPerformed", "2025-01-10T00:00:00.000"},
                                   {"nextDue", due ? dueSoon : std::string("2099-01-10T00:00:00.000")},
                                   {"notes", "Protokoll finns i pärmen."},
                                   {"warningDays", 90},
                                   {"dataSource", "manual"},
                                   {"cycleDays", 1095},
                                   {"categoryId", "ovk"},
                                   {"repeatable", true}});
        }
        PropertyWebsiteRecord record;
        record.companyId = companyPerRecord ? QStringLiteral("c%1").arg(r) : QStringLiteral("c1");
        record.fingerprint = QStringLiteral("p%1").arg(r);
        record.name = QStringLiteral("Fastighet %1").arg(r);
        record.rawPayload = makeRawPayload(Json{{"complianceEntries", std::move(entries)}});
        list.append(std::move(record));
    }
    return list;
}

const Records& recordsNothingDue() {
    static const Records records = makeRecords(0);
    return records;
}

// Two entries in twenty due: 2,000 orders to make and 1,000 records to save. Each record is of a
// company of its own, as a save reads and writes the whole cache of its company: in one company the
// store alone would take minutes.
const Records& recordsTenPercentDue() {
    static const Records records = makeRecords(entriesPerRecord / 2, true);
    return records;
}

const char* const walkedKeys[] = {"id",
                                  "title",
                                  "categoryId",
                                  "programId",
                                  "criterionId",
                                  "uniqueKey",
                                  "lastPerformed",
                                  "nextDue",
                                  "cycleDays",
                                  "warningDays",
                                  "repeatable",
                                  "taskWorkOrderId",
                                  "taskWorkOrderStatus",
                                  "taskWorkOrderAssigneeId",
                                  "taskWorkOrderDeletedForNextDue",
                                  "notes"};

// Reads each entry's keys as text: the least any pass over the entries does.
qsizetype walkEntries(const Records& records) {
    qsizetype characters = 0;
    for (const PropertyWebsiteRecord& record : records)
        for (const Json& entry : record.rawPayload->at("complianceEntries"))
            for (const char* key : walkedKeys)
                if (const auto found = entry.find(key); found != entry.end())
                    characters += jsonTextForm(*found).trimmed().size();
    return characters;
}

// The longest time the event loop went without a turn while the task ran.
template <typename T>
std::pair<T, qint64> awaitMeasuringStalls(Task<T> task) {
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTurn.restart()); });
    sinceTurn.start();
    ticker.start();
    T result = test::awaitResult(std::move(task), std::chrono::minutes(1));
    longest = std::max(longest, sinceTurn.elapsed());
    return {std::move(result), longest};
}

void compliancePassNothingDue(benchmark::State& state) {
    QTemporaryDir folder;
    auto store =
        std::make_shared<PropertyInventoryStore>(std::make_shared<PreferenceStore>(folder.path()), nullptr,
                                                 [] { return makeReadyTask(QStringList()); });
    auto service = std::make_shared<ComplianceTaskService>(
        store, std::make_shared<OrdersInMemory>(),
        std::make_shared<const RbacContext>(RbacContext{.role = Role::admin, .companyId = "c1"}));
    qint64 longestStall = 0;
    for (auto _ : state) {
        Records records = recordsNothingDue();
        const auto [changed, stall] = awaitMeasuringStalls(service->ensureUpcomingTasks(records));
        benchmark::DoNotOptimize(changed);
        longestStall = std::max(longestStall, stall);
    }
    state.counters["longestStallMs"] = double(longestStall);
}

// The orders made, kept so that the same requests can be sent without the pass.
class RecordingOrders final : public WorkOrderRepository {
public:
    Task<QList<WorkOrder>> listAll() override { return m_listed.listAll(); }
    Task<WorkOrder> create(WorkOrder order) override {
        made.append(order);
        return makeReadyTask(std::move(order));
    }
    Task<void> updateStatus(UniqueId, QString) override { return makeReadyTask(); }
    Task<void> updateDueDate(UniqueId, std::optional<Timestamp>) override { return makeReadyTask(); }
    Task<void> updateAssignee(UniqueId, std::optional<UniqueId>, std::optional<QString>) override {
        return makeReadyTask();
    }
    Task<void> remove(UniqueId) override { return makeReadyTask(); }

    QList<WorkOrder> made;

private:
    OrdersInMemory m_listed;
};

// A store over a folder of its own, so that every run saves into the same empty cache; in memory
// where the system offers it, so that the disk of a busy machine does not decide the figures.
struct FreshStore {
    QTemporaryDir folder{QDir(QStringLiteral("/dev/shm")).exists()
                             ? QStringLiteral("/dev/shm/vemlok-bench-XXXXXX")
                             : QDir::tempPath() + QStringLiteral("/vemlok-bench-XXXXXX")};
    std::shared_ptr<PropertyInventoryStore> store =
        std::make_shared<PropertyInventoryStore>(std::make_shared<PreferenceStore>(folder.path()), nullptr,
                                                 [] { return makeReadyTask(QStringList()); });
};

std::shared_ptr<ComplianceTaskService> serviceOver(std::shared_ptr<PropertyInventoryStore> store,
                                                   std::shared_ptr<WorkOrderRepository> orders) {
    return std::make_shared<ComplianceTaskService>(
        std::move(store), std::move(orders),
        std::make_shared<const RbacContext>(RbacContext{.role = Role::admin, .companyId = "c1"}));
}

// The records the pass saved: those whose payload it replaced.
Records changedRecords(const Records& passed) {
    Records changed;
    for (qsizetype i = 0; i < passed.size(); ++i)
        if (passed[i].rawPayload != recordsTenPercentDue()[i].rawPayload)
            changed.append(passed[i]);
    return changed;
}

void compliancePassTenPercentDue(benchmark::State& state) {
    std::size_t made = 0;
    qsizetype saved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FreshStore>();
        auto orders = std::make_shared<RecordingOrders>();
        auto service = serviceOver(fresh->store, orders);
        Records records = recordsTenPercentDue();
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            test::awaitResult(service->ensureUpcomingTasks(records), std::chrono::minutes(5)));
        state.PauseTiming();
        made = std::size_t(orders->made.size());
        saved = changedRecords(records).size();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["ordersMade"] = double(made);
    state.counters["recordsSaved"] = double(saved);
}

// The listing, the creates and the saves of the pass above, sent one after the other as it does.
Task<void> sendBare(WorkOrderRepository& orders, PropertyInventoryStore& store, QList<WorkOrder> made,
                    Records saved) {
    auto listing = orders.listAll();
    benchmark::DoNotOptimize(co_await std::move(listing));
    for (WorkOrder& order : made) {
        auto creating = orders.create(std::move(order));
        benchmark::DoNotOptimize(co_await std::move(creating));
    }
    for (const PropertyWebsiteRecord& record : saved) {
        auto saving = store.saveRecord(record.companyId, record);
        co_await std::move(saving);
    }
}

void bareRequestsTenPercentDue(benchmark::State& state) {
    // What the pass sends, found once by running it.
    QList<WorkOrder> made;
    Records saved;
    {
        FreshStore fresh;
        auto orders = std::make_shared<RecordingOrders>();
        Records records = recordsTenPercentDue();
        test::awaitResult(serviceOver(fresh.store, orders)->ensureUpcomingTasks(records),
                          std::chrono::minutes(5));
        made = orders->made;
        saved = changedRecords(records);
    }
    OrdersInMemory orders;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FreshStore>();
        state.ResumeTiming();
        test::awaitResult(sendBare(orders, *fresh->store, made, saved), std::chrono::minutes(5));
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["ordersMade"] = double(made.size());
    state.counters["recordsSaved"] = double(saved.size());
}

void bareListingAndWalk(benchmark::State& state) {
    OrdersInMemory orders;
    for (auto _ : state) {
        benchmark::DoNotOptimize(test::awaitResult(orders.listAll()));
        benchmark::DoNotOptimize(walkEntries(recordsNothingDue()));
    }
}

void walkOnly(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(walkEntries(recordsNothingDue()));
}

void readIntoComplianceEntries(benchmark::State& state) {
    for (auto _ : state)
        for (const PropertyWebsiteRecord& record : recordsNothingDue())
            benchmark::DoNotOptimize(extractComplianceEntries(record));
}

BENCHMARK(compliancePassNothingDue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(compliancePassTenPercentDue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareRequestsTenPercentDue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareListingAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(walkOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readIntoComplianceEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vemlok::bench
