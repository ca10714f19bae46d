#include "commit_search_fixture.h"
#include "presentation/features/search/commit_results_provider.h"
#include "presentation/features/search/property_search.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::awaitResult;
using test::entryIds;

class CommitResultsProviderTest : public ::testing::Test {
protected:
    QList<Commit> results(const QString& query) {
        harness.container().read(searchQueryProvider.notifier())->setState(query);
        return awaitResult(harness.container().read(commitResultsProvider.future()));
    }

    test::CommitSearchHarness harness;
    ProviderSubscription keepQuery = harness.container().listen(searchQueryProvider, [](const QString&) {});
    ProviderSubscription keepResults =
        harness.container().listen(commitResultsProvider, [](const AsyncValue<QList<Commit>>&) {});
};

TEST_F(CommitResultsProviderTest, AsksOnlyTheActiveCompanyAndListsTheNewest25) {
    for (int day = 1; day <= 28; ++day)
        harness.onBackend({{.id = qPrintable(QStringLiteral("e%1").arg(day)), .day = day}});
    harness.onBackend({{.id = "other", .companyId = "c2", .day = 28}});
    harness.signIn(Role::forvaltare, " c1 ", {"c2"});

    const QList<Commit> found = results("  filter ");

    EXPECT_EQ(harness.askedCompanies(), QStringList{"c1"});
    EXPECT_EQ(harness.backend.requests().last().queryValue("q"), "filter");
    ASSERT_EQ(found.size(), 25);
    EXPECT_EQ(found.first().id.value(), "e28");
    EXPECT_EQ(found.last().id.value(), "e4");
}

TEST_F(CommitResultsProviderTest, KeepsEntriesOnPermittedPropertiesOnly) {
    harness.onBackend({{.id = "main", .propertyId = "P1", .day = 1},
                       {.id = "related", .propertyId = "P3", .day = 2, .related = QStringList{"P2"}},
                       {.id = "outside", .propertyId = "P3", .day = 3}});
    harness.signIn(Role::forvaltare, "c1", {}, {" P1 ", "", "P2"});
    EXPECT_EQ(entryIds(results("filter")), QStringList({"related", "main"}));
}

TEST_F(CommitResultsProviderTest, NoQueryOrNoActiveCompanyAsksNothing) {
    harness.onBackend({{.id = "e1"}});
    harness.signIn(Role::forvaltare, "c1");
    EXPECT_TRUE(results("   ").isEmpty());
    harness.signIn(Role::forvaltare, " ", {"c1"});
    EXPECT_TRUE(results("filter").isEmpty());
    EXPECT_TRUE(harness.askedCompanies().isEmpty());
}

TEST_F(CommitResultsProviderTest, AFailingSearchFailsTheProvider) {
    harness.signIn(Role::forvaltare, "c-unknown");
    harness.backend.addFault("GET", "/api/zevivov", test::Fault::withStatus(500), 10);
    EXPECT_ANY_THROW(results("filter"));
}

} // namespace
} // namespace vemlok
