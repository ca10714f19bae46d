/*
 * Checks the list of latest commits: which entries it shows for a role, and how it refreshes and
 * falls back. The first fixture uses the fake backend and covers order, the limit of six and the
 * user's scope. The second replaces the repository with one that can be told to fail and the time
 * with a test clock, so that refreshes happen on demand. Both keep a subscription open, because
 * refreshing goes on only while somebody watches.
 */
#include "../search/commit_search_fixture.h"
#include "data/repositories/repository_providers.h"
#include "domain/repositories/commit_repository.h"
#include "presentation/features/commit/latest_commits_provider.h"
#include "test_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using test::awaitResult;
using test::entryIds;
using test::makeEntry;

class LatestCommitsProviderTest : public ::testing::Test {
protected:
    QList<Commit> latest() { return awaitResult(harness.container().read(latestZevivovProvider.future())); }

    test::CommitSearchHarness harness;
    // Declared after the harness, so it is made when the container exists and released before the
    // container goes.
    ProviderSubscription watching =
        harness.container().listen(latestZevivovProvider, [](const AsyncValue<QList<Commit>>&) {});
};

TEST_F(LatestCommitsProviderTest, ShowsTheSixNewestEntriesTheUserMaySeeOverEveryCompany) {
    // The day sets the order, newest first. "x" is the newest of all but belongs to c3, which no
    // case has in scope, and "b7" was created by another user.
    harness.onBackend({{.id = "a1", .day = 1},
                       {.id = "a5", .day = 5},
                       {.id = "a9", .day = 9},
                       {.id = "b2", .companyId = "c2", .day = 2},
                       {.id = "b6", .companyId = "c2", .day = 6},
                       {.id = "b8", .companyId = "c2", .day = 8},
                       {.id = "b7", .companyId = "c2", .day = 7, .createdBy = "u2"},
                       {.id = "x", .companyId = "c3", .day = 20}});
    struct Case {
        Role role;
        QStringList ids;
    };
    // Admin and privatkund see "b7", so the six end at "b2". For forvaltare "b7" is left out
    // before the limit is applied, and "a1" moves up into sixth place.
    const Case cases[] = {
        {Role::admin, {"a9", "b8", "b7", "b6", "a5", "b2"}},
        {Role::privatkund, {"a9", "b8", "b7", "b6", "a5", "b2"}},
        {Role::forvaltare, {"a9", "b8", "b6", "a5", "b2", "a1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(roleName(c.role).toStdString());
        harness.signIn(c.role, "c1", {"c2"});
        EXPECT_EQ(entryIds(latest()), c.ids);
    }
}

TEST_F(LatestCommitsProviderTest, KeepsEntriesWhoseMainOrRelatedPropertyIsPermitted) {
    harness.onBackend({{.id = "related", .propertyId = "P3", .day = 3, .related = QStringList{"P2"}},
                       {.id = "outside", .propertyId = "P3", .day = 2},
                       {.id = "main", .propertyId = "P1", .day = 1}});
    // Only P1 and P2 are permitted. "related" has P3 as its main property but names P2 as related,
    // so it stays, while "outside" has neither.
    harness.signIn(Role::admin, "c1", {}, {"P1", "P2"});
    EXPECT_EQ(entryIds(latest()), QStringList({"related", "main"}));
}

TEST_F(LatestCommitsProviderTest, NoCompanyInScopeGivesNothingWithoutARequest) {
    harness.signIn(Role::admin, "");
    EXPECT_TRUE(latest().isEmpty());
    // Only the signed-out context the list was first watched under may have asked.
    for (const QString& asked : harness.askedCompanies())
        EXPECT_TRUE(defaultRbacContext()->companyIds.contains(asked)) << asked.toStdString();
}

// One entry per company searched, or a failure while told to fail; counts the searches.
class SwitchableCommits final : public CommitRepository {
public:
    // The entry takes the company's id as its own, so a result shows which scope it was searched
    // for. The count goes up before the failure check, so failed searches count too.
    Task<QList<Commit>> searchFiltered(UniqueId companyId, QString) override {
        ++searches;
        if (failing)
            return makeFailedTask<QList<Commit>>(std::runtime_error("offline"));
        // Held in a variable because constData points into it and must stay valid while the entry
        // is made.
        const QByteArray company = companyId.value().toUtf8();
        return makeReadyTask(
            QList<Commit>{makeEntry({.id = company.constData(), .companyId = company.constData()})});
    }
    Task<QList<Commit>> byProperty(UniqueId, UniqueId) override { return makeReadyTask(QList<Commit>()); }
    Task<Commit> create(Commit entry) override { return makeReadyTask(entry); }
    Task<Commit> update(Commit entry) override { return makeReadyTask(entry); }
    Task<void> remove(UniqueId) override { return makeReadyTask(); }

    int searches = 0;
    bool failing = false;
};

class LatestCommitsFallbackTest : public ::testing::Test {
protected:
    // Moves the clock one refresh period forward, then runs the event loop so that the finished
    // search reaches the provider.
    AsyncValue<QList<Commit>> refreshed() {
        clock.advance(5s);
        QCoreApplication::processEvents();
        return harness.container().read(latestZevivovProvider);
    }

    // The clock comes before the harness, so it is there before the container is built and
    // outlives it.
    test::TestClock clock;
    std::shared_ptr<SwitchableCommits> commits = std::make_shared<SwitchableCommits>();
    test::CommitSearchHarness harness{{commitRepositoryProvider.overrideWithValue(commits)}};
    ProviderSubscription watching =
        harness.container().listen(latestZevivovProvider, [](const AsyncValue<QList<Commit>>&) {});
};

TEST_F(LatestCommitsFallbackTest, RefreshesEveryFiveSecondsWhileWatched) {
    harness.signIn(Role::admin, "fallback-refresh");
    QCoreApplication::processEvents();
    // Signing in may cause more than one search, so the refresh is measured from this count and
    // not from a fixed number.
    const int first = commits->searches;
    EXPECT_GE(first, 1);
    refreshed();
    EXPECT_EQ(commits->searches, first + 1);
    // Dropping the subscription must stop the timer: the 15 seconds that follow would otherwise
    // bring three more searches.
    watching = {};
    clock.advance(15s);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits->searches, first + 1);
}

// A good list has to be loaded first, as that is what a later failure falls back to. It is kept
// per scope, so another company gets the error.
TEST_F(LatestCommitsFallbackTest, AFailureShowsTheLastListOfTheSameScopeElseFails) {
    harness.signIn(Role::admin, "fallback-a");
    QCoreApplication::processEvents();
    ASSERT_EQ(entryIds(harness.container().read(latestZevivovProvider).value()), QStringList{"fallback-a"});

    commits->failing = true;
    const auto kept = refreshed();
    EXPECT_FALSE(kept.hasError());
    EXPECT_EQ(entryIds(kept.value()), QStringList{"fallback-a"});

    harness.signIn(Role::admin, "fallback-b");
    QCoreApplication::processEvents();
    EXPECT_TRUE(harness.container().read(latestZevivovProvider).hasError());
    // The same company under another role fails as well: the role is part of the scope, so one
    // role's list is not shown to another.
    harness.signIn(Role::privatkund, "fallback-a");
    QCoreApplication::processEvents();
    EXPECT_TRUE(harness.container().read(latestZevivovProvider).hasError());
}

} // namespace
} // namespace vemlok
