/*
 * Times listing all work orders of three companies through the cached repository, and fetching the
 * same pages as plain HTTP requests with JSON parsing, so that the two figures can be set against
 * each other. Both benchmarks draw on one in-process backend per size: the first to ask for a size
 * fills it, and later calls reuse it. Filling, signing in and one complete cached listing come
 * before the timed loops, which then drive each asynchronous call to its end with a limit of one
 * minute.
 */
#include "await.h"
#include "bare_fetch.h"
#include "bench_session.h"
#include "core/network/api_client.h"
#include "data/datasources/local/app_database.h"
#include "data/repositories/cached_work_order_repository.h"
#include "data/repositories/local_work_order_repository.h"
#include "data/repositories/remote_work_order_repository.h"
#include "domain/entities/work_order.h"
#include "failure_skipping.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/workorders_routes.h"
#include "signed_in.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>

namespace vemlok::bench {
namespace {

using Json = nlohmann::ordered_json;

const QStringList companies{QStringLiteral("company-a"), QStringLiteral("company-b"),
                            QStringLiteral("company-c")};
// Offsets step by this much for as long as they do not exceed the order count: 2000 orders per
// company take 11 requests, the one at offset 2000 being past the last order, while 500 take
// three, at 0, 200 and 400.
constexpr int pageSize = 200;

// nlohmann::json expects its strings in UTF-8, which toStdString() gives, so the Swedish letters
// in the titles come through intact.
std::string text(const QString& format, int number) {
    return format.arg(number).toStdString();
}

// A backend with `ordersPerCompany` orders of every company, in the form the backend sends them, and
// an administrator of them signed in; one per size for the run, never destroyed.
struct OrdersBackend {
    // Must stand before the session: members are initialised in the order of declaration, and the
    // sign-in needs a backend that already exists.
    test::FakeBackend backend;
    BackendSession session = signInAdministrator(backend, companies);
};

// The map holds pointers, so a reference returned for one size stays valid when another size is
// added.
OrdersBackend& backendWithOrders(int ordersPerCompany) {
    static auto* const backends = new std::map<int, std::unique_ptr<OrdersBackend>>;
    // A size not seen before gets a null entry here. It is replaced only after all orders are in,
    // so a failure while filling makes the next call start again instead of using a half-filled
    // backend.
    auto& backend = (*backends)[ordersPerCompany];
    if (!backend) {
        auto created = std::make_unique<OrdersBackend>();
        auto& orders = created->backend.state<test::WorkOrdersState>();
        for (const QString& company : companies) {
            for (int i = 0; i < ordersPerCompany; ++i) {
                // Remainders spread the orders over 40 properties, 30 units and 7 assignees, with
                // every third one completed: order 45 gets fastighet-5, lgh-1115, u3 and the
                // status completed.
                orders.put(
                    Json{{"id", text(company + QStringLiteral("-%1"), i)},
                         {"companyId", company.toStdString()},
                         {"propertyId", text(QStringLiteral("fastighet-%1"), i % 40)},
                         {"unitId", text(QStringLiteral("lgh-%1"), 1100 + i % 30)},
                         {"title", text(QStringLiteral("Åtgärda ventilation i trapphus %1"), i)},
                         {"description",
                          text(QStringLiteral("Kontrollera fläktar och byt filter enligt OVK-protokollet. "
                                              "[regelcenter:ovk-%1]"),
                               i)},
                         {"status", i % 3 == 0 ? "completed" : "in_progress"},
                         {"dueDate", "2024-09-01T12:00:00.000Z"},
                         {"createdAt", "2024-05-17T08:30:00.000Z"},
                         {"assigneeId", text(QStringLiteral("u%1"), i % 7)},
                         {"assigneeName", "Karin Lindqvist"}});
            }
        }
        backend = std::move(created);
    }
    return *backend;
}

void cachedListAll(benchmark::State& state) {
    const int ordersPerCompany = int(state.range(0));
    OrdersBackend& orders = backendWithOrders(ordersPerCompany);
    // Declared before the database and the repository, so it is destroyed after both and the
    // folder outlasts their use of the file in it.
    QTemporaryDir folder;
    auto database = std::make_shared<AppDatabase>(folder.filePath(QStringLiteral("vemlok.sqlite")));
    CachedWorkOrderRepository repository(
        std::make_shared<RemoteWorkOrderRepository>(
            ApiClient::create({.baseUrl = orders.backend.baseUrl(), .headers = orders.session.headers()}),
            std::make_shared<SignedIn>(companies)),
        std::make_shared<LocalWorkOrderRepository>(database));
    // The first listing also creates the database file.
    test::awaitResult(repository.listAll(), std::chrono::minutes(1));
    // The same repository and database serve all iterations, so this times a repeated listing, not
    // the first one into a new file.
    for (auto _ : state)
        benchmark::DoNotOptimize(test::awaitResult(repository.listAll(), std::chrono::minutes(1)));
    state.counters["orders"] = double(companies.size() * ordersPerCompany);
}

// The same pages as the listing (a company's last page is the empty one), fetched one after the
// other over a bare QNetworkAccessManager and parsed, without mapping or storing them.
Task<qsizetype> fetchPages(QNetworkAccessManager& network, QString baseUrl, QByteArray authorization,
                           int ordersPerCompany) {
    qsizetype elements = 0;
    for (const QString& company : companies) {
        for (int offset = 0; offset <= ordersPerCompany; offset += pageSize) {
            // Each request is awaited before the next offset is taken, so no two of them overlap.
            auto fetched = bareGet(network,
                                   urlOf(baseUrl, QStringLiteral("/api/workorders"),
                                         {{QStringLiteral("companyId"), company},
                                          {QStringLiteral("limit"), QString::number(pageSize)},
                                          {QStringLiteral("offset"), QString::number(offset)}}),
                                   authorization);
            const QByteArray body = co_await std::move(fetched);
            // Parsing throws on a body that is not JSON, so such an answer cannot pass for an
            // empty page.
            elements += qsizetype(Json::parse(body.cbegin(), body.cend()).size());
        }
    }
    co_return elements;
}

void bareHttpPages(benchmark::State& state) {
    const int ordersPerCompany = int(state.range(0));
    const OrdersBackend& orders = backendWithOrders(ordersPerCompany);
    // Shared by all iterations, so connections it keeps open can be used again instead of being
    // set up for each request.
    QNetworkAccessManager network;
    for (auto _ : state)
        benchmark::DoNotOptimize(test::awaitResult(
            fetchPages(network, orders.backend.baseUrl(), orders.session.authorization, ordersPerCompany),
            std::chrono::minutes(1)));
    state.counters["orders"] = double(companies.size() * ordersPerCompany);
}

// Orders per company.
void orderSizes(benchmark::internal::Benchmark* benchmark) {
    // Measured in real time because a listing spends part of its time waiting for answers, which
    // CPU time would leave out. The sizes are per company, so 500 appears as 1500 in the orders
    // counter.
    benchmark->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();
}
VEMLOK_BENCHMARK(cachedListAll)->Apply(orderSizes);
VEMLOK_BENCHMARK(bareHttpPages)->Apply(orderSizes);

} // namespace
} // namespace vemlok::bench
