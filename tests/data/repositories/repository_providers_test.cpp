/*
 * Checks which repositories and services the providers hand out with and without a base URL, and
 * that they work on the stored session. Each test builds a container from the fixture's database,
 * preferences and a base URL of its own, reads a provider and tells the concrete class by a
 * dynamic cast. Where the class alone proves too little, the test also calls it and looks at the
 * result or at the request the backend received.
 */
#include "backend_session.h"
#include "await.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "data/datasources/local/app_database_provider.h"
#include "data/repositories/cached_commit_repository.h"
#include "data/repositories/cached_work_order_repository.h"
#include "data/repositories/local_commit_repository.h"
#include "data/repositories/local_work_order_repository.h"
#include "data/repositories/repository_providers.h"
#include "data/services/remote_data_stats_service.h"
#include "data/services/service_providers.h"
#include "domain/entities/data_stats.h"
#include "domain/entities/work_order.h"
#include "fake_backend/fake_backend.h"
#include "local_database_test.h"
#include "shared/config/server_config.h"
#include "stored_session.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::awaitResult;

class RepositoryProvidersTest : public test::LocalDatabaseTest {
protected:
    // The overrides must be given when the container is made. Database and preferences are shared
    // with the fixture, so rows and sessions a test writes are what the providers see.
    std::unique_ptr<ProviderContainer> containerFor(const QString& baseUrl) {
        return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            commitApiBaseUrlProvider.overrideWithValue(baseUrl),
            appDatabaseProvider.overrideWithValue(sharedDatabase()),
            preferenceStoreProvider.overrideWithValue(session.preferences()),
        });
    }

    test::StoredSession session;
    test::FakeBackend backend;
};

TEST_F(RepositoryProvidersTest, WithoutABaseUrlEntriesAndWorkOrdersStayLocal) {
    const auto container = containerFor(QString());
    EXPECT_TRUE(std::dynamic_pointer_cast<LocalCommitRepository>(container->read(commitRepositoryProvider)));
    const auto orders = container->read(workOrderRepositoryProvider);
    ASSERT_TRUE(std::dynamic_pointer_cast<LocalWorkOrderRepository>(orders));
    EXPECT_TRUE(awaitResult(orders->listAll()).isEmpty());
}

TEST_F(RepositoryProvidersTest, WithABaseUrlTheCachedRepositoriesAreKeptForTheRun) {
    const auto container = containerFor(QStringLiteral(" "));
    const auto entries = container->read(commitRepositoryProvider);
    EXPECT_TRUE(std::dynamic_pointer_cast<CachedCommitRepository>(entries));
    // Reading twice gives the same object, so both readers share one repository and whatever state
    // it keeps.
    EXPECT_EQ(container->read(commitRepositoryProvider), entries);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<CachedWorkOrderRepository>(container->read(workOrderRepositoryProvider)));
}

TEST_F(RepositoryProvidersTest, StatisticsAskTheBackendEvenWithoutABaseUrl) {
    // With no base URL there is no backend to answer, so the count of 1 below can only come from
    // this row: the remote service falls back to the local database.
    exec("INSERT INTO work_orders (id, company_id, property_id, title) VALUES ('w1', 'c1', 'p', 't')");
    const auto container = containerFor(QString());
    const auto stats = container->read(dataStatsServiceProvider);
    ASSERT_TRUE(std::dynamic_pointer_cast<RemoteDataStatsService>(stats));
    EXPECT_EQ(awaitResult(stats->getStats(QStringLiteral("c1"))).workorders, 1);
}

TEST_F(RepositoryProvidersTest, TheCachedWorkOrdersUseTheStoredSession) {
    // Issued by the fake backend itself, so that it accepts the request.
    const QString token =
        test::issueBackendToken(backend, {.userId = "u1", .roleName = "admin", .companyId = "c1"});
    session.store(QStringLiteral("c1"), {}, token);
    const auto container = containerFor(backend.baseUrl());
    awaitResult(container->read(workOrderRepositoryProvider)->listAll());
    // One company and an empty backend make a single short page, hence one request.
    ASSERT_EQ(backend.requestCount(), 1);
    EXPECT_EQ(backend.requests()[0].queryValue(QStringLiteral("companyId")), QStringLiteral("c1"));
    EXPECT_EQ(backend.requests()[0].header("Authorization"), "Bearer " + token.toUtf8());
}

} // namespace
} // namespace vemlok
