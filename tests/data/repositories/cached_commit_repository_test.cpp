/*
 * Checks how CachedCommitRepository combines a remote and a local repository, using a fake backend
 * and a real local database. Reads ask the backend first, copy its answer into the local table and
 * turn to that table when the backend read fails. Create, update and remove must succeed on the
 * backend before the local row changes, while reassigning a property touches the local table
 * alone. The fixture keeps its own handle on the local repository, so a test can seed or inspect
 * the table without going through the cache.
 */
#include "backend_session.h"
#include "await.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "data/repositories/cached_commit_repository.h"
#include "data/repositories/local_commit_repository.h"
#include "data/repositories/remote_commit_repository.h"
#include "domain/entities/commit.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/zevivov_routes.h"
#include "local_database_test.h"
#include "shared/services/network/network_exceptions.h"
#include "value_printers.h"

#include <SQLiteCpp/Exception.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

UniqueId id(const char* value) {
    return UniqueId(QString::fromUtf8(value));
}

// Dates in whole seconds of local time, as the local store gives them back.
Commit entry(const char* entryId, const char* component, int day = 1, const char* companyId = "c1") {
    return Commit{.id = id(entryId),
                  .companyId = id(companyId),
                  .createdBy = id("u1"),
                  .propertyId = id("p1"),
                  .source = ZevivoVource::manual,
                  .date = Timestamp::local(2024, 5, day, 12),
                  .component = QString::fromUtf8(component)};
}

// Keeps the order of the entries, because several tests compare the order of the answer as well as
// its content.
QStringList ids(const QList<Commit>& entries) {
    QStringList list;
    for (const Commit& commit : entries)
        list.append(commit.id.value());
    return list;
}

class CachedCommitRepositoryTest : public test::LocalDatabaseTest {
protected:
    // The same repository over a backend that refuses every connection.
    void goOffline() {
        // Only the remote side is replaced. The new repository shares the same local one, so rows
        // stored before the switch are still there to answer.
        cached = std::make_unique<CachedCommitRepository>(
            std::make_shared<RemoteCommitRepository>(ApiClient::create({.baseUrl = "http://127.0.0.1:1"})),
            local);
    }
    // Puts the entries straight into the backend's state in the form the remote repository encodes
    // them, without sending a request.
    void onBackend(std::initializer_list<Commit> entries) {
        for (const Commit& commit : entries)
            backend.state<test::ZevivovState>().put(RemoteCommitRepository::encodeCommit(commit));
    }
    // Goes past the cache, so it shows what was really written. It covers property p1 of company
    // c1, the defaults of entry().
    QList<Commit> storedLocally() { return awaitResult(local->byProperty(id("p1"), id("c1"))); }
    QList<Commit> search(const char* companyId = "c1") {
        return awaitResult(cached->searchFiltered(id(companyId), QString()));
    }

    // Members are built in the order they are declared. The cached repository reads the backend's
    // address and headers and takes the local repository, so it has to come last.
    test::FakeBackend backend;
    std::shared_ptr<LocalCommitRepository> local = std::make_shared<LocalCommitRepository>(sharedDatabase());
    std::unique_ptr<CachedCommitRepository> cached = std::make_unique<CachedCommitRepository>(
        std::make_shared<RemoteCommitRepository>(ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)})), local);
};

TEST_F(CachedCommitRepositoryTest, TheBackendsListIsReturnedAsItIsAndCopied) {
    // The order old, new, mid matches no sorting by date, component or id. Getting it back
    // unchanged shows that the backend's order is kept.
    onBackend({entry("old", "b", 1), entry("new", "a", 3), entry("mid", "c", 2)});
    EXPECT_EQ(ids(search()), (QStringList{"old", "new", "mid"}));
    EXPECT_EQ(ids(storedLocally()).size(), 3);

    // An empty list is a valid answer, not a failure, so it is returned as it is and the local
    // rows aren't used. They aren't deleted either: the table still holds three.
    backend.state<test::ZevivovState>().clear();
    EXPECT_THAT(search(), IsEmpty());
    EXPECT_THAT(awaitResult(cached->byProperty(id("p1"), id("c1"))), IsEmpty());
    EXPECT_EQ(ids(storedLocally()).size(), 3);
}

TEST_F(CachedCommitRepositoryTest, WithoutTheBackendTheLocalCopyAnswersOrTheUserIsToldToConnect) {
    awaitResult(local->upsertAll({entry("old", "x", 1), entry("new", "x", 3), entry("other", "x", 2, "c2")}));
    goOffline();

    // The local copy answers newest first, day 3 before day 1, and leaves out the entry of company
    // c2.
    EXPECT_EQ(ids(search()), (QStringList{"new", "old"}));
    EXPECT_EQ(ids(awaitResult(cached->byProperty(id("p1"), id("c2")))), QStringList{"other"});
    // With no backend and no matching local row, an empty list would look like a real answer, so
    // both reads throw instead.
    EXPECT_THAT([&] { search("c3"); }, ::testing::ThrowsMessage<NetworkUnavailableException>(
                                           ::testing::StrEq("Anslut till internet för att hämta data.")));
    EXPECT_THROW(awaitResult(cached->byProperty(id("p9"), id("c1"))), NetworkUnavailableException);
}

TEST_F(CachedCommitRepositoryTest, AnyFailureOfTheBackendReadFallsBack) {
    awaitResult(local->upsertAll({entry("a", "x", 1, "c1"), entry("b", "x", 2, "c2")}));
    // The blank company fails before a request is made, hence the expected count of 0. The local
    // search then treats blank as every company and returns b from day 2 before a from day 1.
    const struct {
        const char* name;
        std::optional<test::Fault> fault;
        const char* companyId;
        QStringList expected;
    } cases[] = {
        {"error status", test::Fault::withStatus(500), "c1", {"a"}},
        {"malformed answer", test::Fault::malformedBody(), "c1", {"a"}},
        {"blank company, never sent", std::nullopt, " ", {"b", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared on each pass so that the count below belongs to this case alone. A
        // count of 1 also shows that a failed read isn't tried again.
        backend.clearRequests();
        if (c.fault)
            backend.addFault("GET", "/api/zevivov", *c.fault);
        EXPECT_EQ(ids(search(c.companyId)), c.expected);
        EXPECT_EQ(backend.requestCount(), c.fault ? 1 : 0);
    }
}

TEST_F(CachedCommitRepositoryTest, AFailingLocalReadReachesTheCaller) {
    goOffline();
    // Without the table the fallback itself fails. That error must come through as it is, not be
    // turned into the message about connecting.
    exec("DROP TABLE zevivov");
    EXPECT_THROW(search(), SQLite::Exception);
}

TEST_F(CachedCommitRepositoryTest, WritesNeedTheBackendFirst) {
    awaitResult(local->upsertAll({entry("kept", "x")}));
    goOffline();

    // Offline writes surface the ApiError of the remote call; the exception that asks the user to
    // connect belongs to reads. The stored entry must stay untouched by the refused update and
    // remove.
    EXPECT_THROW(awaitResult(cached->create(entry("new", "x"))), ApiError);
    EXPECT_THROW(awaitResult(cached->update(entry("kept", "changed"))), ApiError);
    EXPECT_THROW(awaitResult(cached->remove(id("kept"))), ApiError);
    EXPECT_THAT(storedLocally(), ElementsAre(entry("kept", "x")));
}

TEST_F(CachedCommitRepositoryTest, TheLocalRowHoldsTheBackendsVersionOfAWrite) {
    // Echoes the body it was sent and adds a vendor the caller never gave. If the cache stored its
    // argument rather than the backend's answer, the vendor would be missing from the local row.
    backend.route("PATCH", "/api/zevivov/:id", [](const test::ReceivedRequest& request) {
        auto stored = request.json();
        stored["id"] = request.pathParams.value(QStringLiteral("id")).toStdString();
        stored["vendor"] = "Satt av servern";
        return test::Reply::json(stored);
    });
    const Commit created = awaitResult(cached->create(entry("e1", "Ventilation")));
    EXPECT_THAT(storedLocally(), ElementsAre(created));

    const Commit updated = awaitResult(cached->update(entry("e1", "Hiss", 2)));
    EXPECT_EQ(updated.vendor, QStringLiteral("Satt av servern"));
    // The match on a single element also shows that the update replaced the row of e1 and didn't
    // add a second one.
    EXPECT_THAT(storedLocally(), ElementsAre(updated));

    awaitResult(cached->remove(id("e1")));
    EXPECT_THAT(storedLocally(), IsEmpty());
    EXPECT_TRUE(backend.state<test::ZevivovState>().all().isEmpty());
}

TEST_F(CachedCommitRepositoryTest, AFailingLocalWriteReachesTheCallerAfterTheBackendAccepted) {
    exec("DROP TABLE zevivov");
    EXPECT_THROW(awaitResult(cached->create(entry("e1", "x"))), SQLite::Exception);
    // The backend's entry isn't taken back when the local write fails, so the two sides differ
    // after this error.
    EXPECT_EQ(backend.state<test::ZevivovState>().all().size(), 1);
}

TEST_F(CachedCommitRepositoryTest, ReassignStaysLocal) {
    // Seeded through the local repository, so no request is made and the count of 0 below speaks
    // for the reassignment alone.
    awaitResult(local->upsertAll({entry("e1", "x")}));
    awaitResult(cached->reassignPropertyCompany(id("p1"), id("c2")));
    EXPECT_EQ(backend.requestCount(), 0);
    EXPECT_EQ(ids(awaitResult(local->byProperty(id("p1"), id("c2")))), QStringList{"e1"});
}

} // namespace
} // namespace vemlok
