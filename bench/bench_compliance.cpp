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

// Records whose entries are all far from due, in the form the pass leaves unchanged.
const Records& recordsNothingDue() {
    static const Records records = [] {
        Records list;
        for (int r = 0; r < recordCount; ++r) {
            Json entries = Json::array();
            for (int e = 0; e < entriesPerRecord; ++e)
                entries.push_back(Json{{"id", QStringLiteral("p%1-e%2").arg(r).arg(e).toStdString()},
                                       {"title", "Obligatorisk ventilationskontroll (OVK)"},
                                       {"regulation", "BFS 2011:16"},
                                       {"lastPerformed", "2025-01-10T00:00:00.000"},
                                       {"nextDue", "2099-01-10T00:00:00.000"},
                                       {"notes", "Protokoll finns i pärmen."},
                                       {"warningDays", 90},
                                       {"dataSource", "manual"},
                                       {"cycleDays", 1095},
                                       {"categoryId", "ovk"},
                                       {"repeatable", true}});
            PropertyWebsiteRecord record;
            record.companyId = QStringLiteral("c1");
            record.fingerprint = QStringLiteral("p%1").arg(r);
            record.name = QStringLiteral("Fastighet %1").arg(r);
            record.rawPayload = makeRawPayload(Json{{"complianceEntries", std::move(entries)}});
            list.append(std::move(record));
        }
        return list;
    }();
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
BENCHMARK(bareListingAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(walkOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readIntoComplianceEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vemlok::bench
