/*
 * Times the compliance pass next to the least that the same work could cost. With nothing due, the
 * pass runs on orders held in memory and is set against a bare listing and a walk over the
 * entries' keys. With a tenth of the entries due, it runs over HTTP against a fake backend and is
 * set against its own recorded requests, replayed one by one, and one file write. The record sets
 * are built once and shared, and each pass gets a copy of its own. The HTTP benchmarks build a new
 * world for every iteration with the clock paused, because a pass leaves requests and saved
 * records behind.
 */
#include "await.h"
#include "bare_fetch.h"
#include "bench_session.h"
#include "core/async/clock.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "data/repositories/remote_work_order_repository.h"
#include "domain/entities/work_order.h"
#include "domain/repositories/work_order_repository.h"
#include "failure_skipping.h"
#include "fake_backend/fake_backend.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/services/compliance_task_service.h"
#include "shared/services/property/property_inventory_cache.h"
#include "shared/services/property/property_inventory_store.h"
#include "signed_in.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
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
// Spread over the records by remainder, this makes ten orders for each: w0, w1000, w2000 and so on
// belong to p0.
constexpr int orderCount = 10000;

// The orders the pass lists, held in memory so that only the pass itself is measured.
class OrdersInMemory final : public WorkOrderRepository {
public:
    // The tags in the descriptions, other-0, other-1 and so on, never equal an entry id from
    // makeRecords, which has the form p0-e0.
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
    // Hands the order back without adding it to the list, and the methods below change nothing
    // either, so listAll() gives the same orders in every iteration.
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

// `count` records of company c1 in the form the pass leaves unchanged; every `dueEvery`-th entry of a
// record (none for 0) falls due within its warning time, the others are far from due.
Records makeRecords(int count, int dueEvery) {
    // Counted from today, so the entries stay ten days from due, well within their 90 warning
    // days, whenever the benchmark runs.
    const std::string dueSoon =
        Timestamp::now().toDateTime().date().addDays(10).toString(Qt::ISODate).toStdString() +
        "T00:00:00.000";
    Records list;
    for (int r = 0; r < count; ++r) {
        Json entries = Json::array();
        for (int e = 0; e < entriesPerRecord; ++e) {
            // The test for 0 has to come first, as the remainder by zero is undefined. A dueEvery
            // of 10 picks entries 0 and 10 of the twenty.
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
        record.companyId = QStringLiteral("c1");
        // The same p0, p1 and so on that OrdersInMemory uses as property ids, so its orders fall
        // on the first 1,000 records.
        record.fingerprint = QStringLiteral("p%1").arg(r);
        record.name = QStringLiteral("Fastighet %1").arg(r);
        record.rawPayload = makeRawPayload(Json{{"complianceEntries", std::move(entries)}});
        list.append(std::move(record));
    }
    return list;
}

const Records& recordsNothingDue() {
    static const Records records = makeRecords(recordCount, 0);
    return records;
}

// One company of 2,000 records with two entries in twenty due: 4,000 orders to make and 2,000 records
// to save.
const Records& recordsTenPercentDue() {
    static const Records records = makeRecords(2000, entriesPerRecord / 2);
    return records;
}

// An entry from makeRecords has nine of these sixteen keys. The other seven are looked up in vain,
// which costs time too: ordered_json searches its keys in sequence, so a miss passes all eleven
// keys of the entry.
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
    // The sum gives the caller a result to pass to DoNotOptimize, so the reading cannot be dropped
    // as unused. Each record needs a raw payload with complianceEntries, since at() throws when
    // the key is absent.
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
    // A timer with interval 0 fires on each turn of the event loop, and restart() returns the time
    // since the last turn while setting the clock back to zero. Turns at 2, 5 and 45 ms give a
    // longest gap of 40.
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTurn.restart()); });
    sinceTurn.start();
    ticker.start();
    T result = test::awaitResult(std::move(task), std::chrono::minutes(1));
    // The stretch after the last tick counts as well; without it, a task that ended in one long
    // block would seem free of stalls.
    longest = std::max(longest, sinceTurn.elapsed());
    return {std::move(result), longest};
}

void compliancePassNothingDue(benchmark::State& state) {
    QTemporaryDir folder;
    // The store gets no API client and an empty company list, and the orders come from memory, so
    // no backend takes part. Store and service are made once and serve every iteration.
    auto store =
        std::make_shared<PropertyInventoryStore>(std::make_shared<PreferenceStore>(folder.path()), nullptr,
                                                 [] { return makeReadyTask(QStringList()); });
    auto service = std::make_shared<ComplianceTaskService>(
        store, std::make_shared<OrdersInMemory>(),
        std::make_shared<const RbacContext>(RbacContext{.role = Role::admin, .companyId = "c1"}));
    qint64 longestStall = 0;
    for (auto _ : state) {
        // A copy, so that changes to the list do not reach the shared records and each iteration
        // starts from the same ones. QList shares its data until one side writes, which keeps the
        // copy itself cheap.
        Records records = recordsNothingDue();
        const auto [changed, stall] = awaitMeasuringStalls(service->ensureUpcomingTasks(records));
        benchmark::DoNotOptimize(changed);
        longestStall = std::max(longestStall, stall);
    }
    state.counters["longestStallMs"] = double(longestStall);
}

// The company's backend over HTTP and its local copy, in memory where the system offers it, so that
// the disk of a busy machine does not decide the figures: the store has loaded the records, as the
// inventory has before the pass runs, and the backend has seen nothing else yet.
struct HttpWorld {
    // Runs after all the members below are initialised. The order of the steps matters: the
    // records must be stored under the company's key before load() can find them, and the flush
    // gets this preparation onto disk so that the flush in pass() does not have it left to write.
    HttpWorld() {
        QStringList texts;
        for (const PropertyWebsiteRecord& record : recordsTenPercentDue())
            texts.append(QString::fromUtf8(dumpJson(record.toJson())));
        test::awaitResult(
            preferences->setString(PropertyInventoryCache::storageKey(QStringLiteral("c1")),
                                   QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']')));
        test::awaitResult(store->load(QStringLiteral("c1")), std::chrono::minutes(1));
        test::awaitResult(preferences->flush(), std::chrono::minutes(1));
        // Drops what signing in and loading sent, so that the request count and the recorded
        // requests are those of the pass alone.
        backend.clearRequests();
    }

    // The pass over the records, until the local copy is on disk.
    Task<bool> pass(Records& records) {
        // This is a coroutine that keeps a reference to the records and uses the world's members
        // after it resumes, so both must outlive the task. The service lives in the coroutine's
        // own frame until the end.
        const auto service = std::make_shared<ComplianceTaskService>(
            store, orders,
            std::make_shared<const RbacContext>(RbacContext{.role = Role::admin, .companyId = "c1"}));
        auto passing = service->ensureUpcomingTasks(records);
        const bool changed = co_await std::move(passing);
        // Awaited as part of the pass, so the time measured includes writing the local copy, which
        // the bare counterpart also does.
        auto flushed = preferences->flush();
        co_await std::move(flushed);
        co_return changed;
    }

    // Members are initialised in the order they are declared, and each needs some above it: the
    // session needs the backend, the client the session, the store the preferences and the client.
    // Moving one up would hand it something not yet built. Destruction runs the other way, so the
    // backend goes last.
    test::FakeBackend backend;
    // QTemporaryDir replaces the XXXXXX with characters of its own, so worlds do not share a
    // folder.
    QTemporaryDir folder{QDir(QStringLiteral("/dev/shm")).exists()
                             ? QStringLiteral("/dev/shm/vemlok-bench-XXXXXX")
                             : QDir::tempPath() + QStringLiteral("/vemlok-bench-XXXXXX")};
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    BackendSession session = signInAdministrator(backend, {QStringLiteral("c1")});
    std::shared_ptr<ApiClient> client =
        ApiClient::create({.baseUrl = backend.baseUrl(), .headers = session.headers()});
    std::shared_ptr<PropertyInventoryStore> store = std::make_shared<PropertyInventoryStore>(
        preferences, client, [] { return makeReadyTask(QStringList{QStringLiteral("c1")}); });
    std::shared_ptr<WorkOrderRepository> orders = std::make_shared<RemoteWorkOrderRepository>(
        client, std::make_shared<SignedIn>(QStringList{QStringLiteral("c1")}));
};

void compliancePassTenPercentDue(benchmark::State& state) {
    qsizetype requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that it can be torn down at a chosen point, while the clock is
        // paused; a plain local would be destroyed at the end of the loop body, with the clock
        // running again.
        auto world = std::make_unique<HttpWorld>();
        Records records = recordsTenPercentDue();
        state.ResumeTiming();
        benchmark::DoNotOptimize(test::awaitResult(world->pass(records), std::chrono::minutes(10)));
        state.PauseTiming();
        // Read before the world goes, as the backend holds the count. The counter reports the last
        // iteration.
        requests = world->backend.requestCount();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["requests"] = double(requests);
}

// The requests of the pass above sent one after another over a bare QNetworkAccessManager, each
// answer parsed, then the local copy the pass left written to a file once.
void bareRequestsTenPercentDue(benchmark::State& state) {
    // What the pass sends and writes, found once by running it.
    QList<RecordedRequest> requests;
    QByteArray written;
    {
        // Lives only in this block: requests and text are copied out, and its backend and folder
        // are gone before the timing starts.
        HttpWorld world;
        Records records = recordsTenPercentDue();
        test::awaitResult(world.pass(records), std::chrono::minutes(10));
        requests = recordedRequests(world.backend);
        written = test::awaitResult(
                      world.preferences->getString(PropertyInventoryCache::storageKey(QStringLiteral("c1"))))
                      .value_or(QString())
                      .toUtf8();
    }
    // Parsed once, ahead of the loop, so the timed part turns the copy into text and writes it but
    // does not pay for reading it.
    const Json copy = Json::parse(written.cbegin(), written.cend());
    QNetworkAccessManager network;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<HttpWorld>();
        // Sent as the user signed in on this world's backend.
        QList<RecordedRequest> signedRequests = requests;
        // The requests were recorded with the authorization of another world's session, and each
        // world signs in on a backend of its own. Only this iteration's copy of the list is
        // changed.
        for (RecordedRequest& request : signedRequests)
            request.authorization = world->session.authorization;
        state.ResumeTiming();
        test::awaitResult(replayInTurn(network, world->backend.baseUrl(), std::move(signedRequests)),
                          std::chrono::minutes(10));
        // Written to the world's own folder, so it lands on the same kind of storage as the local
        // copy of the pass.
        writeFileBare(world->folder.filePath(QStringLiteral("bare.json")),
                      QByteArray::fromStdString(copy.dump()));
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    // The number recorded from one pass, to be held against the counter of
    // compliancePassTenPercentDue: the two times compare only if these agree.
    state.counters["requests"] = double(requests.size());
}

// The lower bound for compliancePassNothingDue: the same 10,000 orders listed and the same 20,000
// entries read, with nothing decided or saved.
void bareListingAndWalk(benchmark::State& state) {
    OrdersInMemory orders;
    for (auto _ : state) {
        benchmark::DoNotOptimize(test::awaitResult(orders.listAll()));
        benchmark::DoNotOptimize(walkEntries(recordsNothingDue()));
    }
}

// The walk without the listing, so the difference from bareListingAndWalk is what fetching the
// orders from memory costs.
void walkOnly(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(walkEntries(recordsNothingDue()));
}

// Goes over the same records as walkOnly, so the two figures show what extractComplianceEntries
// costs against reading the keys as plain text.
void readIntoComplianceEntries(benchmark::State& state) {
    for (auto _ : state)
        for (const PropertyWebsiteRecord& record : recordsNothingDue())
            benchmark::DoNotOptimize(extractComplianceEntries(record));
}

// Measured in wall-clock time like the rest, since the passes wait on the event loop and CPU time
// would leave the waiting out.
VEMLOK_BENCHMARK(compliancePassNothingDue)->Unit(benchmark::kMillisecond)->UseRealTime();
VEMLOK_BENCHMARK(compliancePassTenPercentDue)->Unit(benchmark::kMillisecond)->UseRealTime();
VEMLOK_BENCHMARK(bareRequestsTenPercentDue)->Unit(benchmark::kMillisecond)->UseRealTime();
VEMLOK_BENCHMARK(bareListingAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
VEMLOK_BENCHMARK(walkOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
VEMLOK_BENCHMARK(readIntoComplianceEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vemlok::bench
