/*
 * Tests CachedBrandingConfigStore, which keeps branding records as a JSON list under one
 * preference key and can put a backend in front of it. The first fixture passes no client, so the
 * list alone is the store. The second talks to a fake backend over its base address: the backend's
 * answers decide, and the local list is a cache that follows them and stands in when a single
 * lookup fails. Those tests look at three places after each step, namely the backend's state, the
 * requests it received and the cached list, because a correct return value alone does not show
 * what was written where.
 */
#include "await.h"
#include "backend_session.h"
#include "core/async/task.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/branding_routes.h"
#include "fake_backend/fake_backend.h"
#include "qt_printers.h"
#include "shared/services/branding/branding_source_config.h"
#include "shared/services/branding/cached_branding_config_store.h"
#include "shared/services/network/commit_api_dio.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::awaitResult;

BrandingSourceConfig config(const QString& companyId, QStringList palette) {
    return BrandingSourceConfig{.companyId = companyId,
                                .companyName = companyId + " AB",
                                .websiteUrl = "https://" + companyId + ".example",
                                .paletteHex = std::move(palette),
                                .logoUrl = std::nullopt,
                                .lastFetched = Timestamp::local(2024, 5, 17, 13, 45)};
}

// Keeps the order of the list, so comparing the result also checks the order of the records.
QStringList companiesOf(const QList<BrandingSourceConfig>& configs) {
    QStringList ids;
    for (const auto& stored : configs)
        ids += stored.companyId;
    return ids;
}

// The null client makes the store work on the preferences alone. The members depend on their
// order: the preferences need the folder's path and the store needs the preferences, and as
// destruction runs backwards the folder is removed last.
class LocalBrandingStoreTest : public ::testing::Test {
protected:
    // Reads the preference behind the store's back, to check the written form itself and not what
    // the store makes of it on reading.
    std::optional<QString> storedText() {
        return awaitResult(m_preferences->getString("vq_branding_sources"));
    }

    QTemporaryDir m_folder;
    std::shared_ptr<PreferenceStore> m_preferences = std::make_shared<PreferenceStore>(m_folder.path());
    CachedBrandingConfigStore m_store{nullptr, m_preferences};
};

TEST_F(LocalBrandingStoreTest, UpsertReplacesByCompanyAndKeepsTheOrder) {
    awaitResult(m_store.upsert(config("A", {"#111111"})));
    awaitResult(m_store.upsert(config("B", {"#222222"})));
    // The second record for A takes the place of the first, so the order stays A, B; removing and
    // appending would give B, A.
    awaitResult(m_store.upsert(config("A", {"#333333", "#444444"})));

    const auto all = awaitResult(m_store.loadAll());
    EXPECT_EQ(companiesOf(all), QStringList({"A", "B"}));
    const auto a = awaitResult(m_store.load("A"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->paletteHex, QStringList({"#333333", "#444444"}));
    EXPECT_EQ(a->lastFetched, Timestamp::local(2024, 5, 17, 13, 45));
    // Ids are compared exactly, and a leading blank makes a different company.
    EXPECT_EQ(awaitResult(m_store.load(" A")), std::nullopt);

    awaitResult(m_store.remove("A"));
    EXPECT_EQ(companiesOf(awaitResult(m_store.loadAll())), QStringList({"B"}));
    EXPECT_EQ(awaitResult(m_store.load("A")), std::nullopt);
}

// Compares the whole text, so the order of the keys counts, a missing logo is written as null, and
// the time carries milliseconds but no zone. Records already on users' machines have this form, so
// a change here needs a reader for the old one.
TEST_F(LocalBrandingStoreTest, RecordsAreStoredInTheirJsonForm) {
    awaitResult(m_store.upsert(config("A", {"#111111"})));
    EXPECT_EQ(storedText(),
              R"([{"companyId":"A","companyName":"A AB","websiteUrl":"https://A.example",)"
              R"("paletteHex":["#111111"],"logoUrl":null,"lastFetched":"2024-05-17T13:45:00.000"}])");
}

// Small gaps are filled record by record: a missing or null name becomes the id, a palette entry
// that is a number becomes its text, an unreadable date becomes none and a null palette an empty
// one. The 7 is no object and is passed over without harm to its neighbours.
TEST_F(LocalBrandingStoreTest, ReadingFillsInWhatIsMissing) {
    awaitResult(m_preferences->setString(
        "vq_branding_sources",
        R"([{"companyId":"A","websiteUrl":"w","paletteHex":["#ABCDEF",12],"lastFetched":"no date"},)"
        R"(7,{"companyId":"B","websiteUrl":"v","companyName":null,"paletteHex":null,"logoUrl":"l"}])"));
    const auto all = awaitResult(m_store.loadAll());
    ASSERT_EQ(companiesOf(all), QStringList({"A", "B"}));
    EXPECT_EQ(all[0].companyName, "A");
    EXPECT_EQ(all[0].paletteHex, QStringList({"#abcdef", "12"})); // held in lower case
    EXPECT_EQ(all[0].lastFetched, std::nullopt);
    EXPECT_EQ(all[1].paletteHex, QStringList());
    EXPECT_EQ(all[1].logoUrl, "l");
}

// Damage of this kind costs the whole list. In the third text the first record is fine, yet the
// numeric companyId of the second makes everything read as empty, unlike an entry that is no
// object, which is merely skipped. Reading does not throw in either case.
TEST_F(LocalBrandingStoreTest, DamagedListReadsAsEmpty) {
    for (const QString& damaged : {QString("not json"), QString(R"({"companyId":"A"})"),
                                   QString(R"([{"companyId":"A","websiteUrl":"w"},{"companyId":5}])")}) {
        awaitResult(m_preferences->setString("vq_branding_sources", damaged));
        EXPECT_TRUE(awaitResult(m_store.loadAll()).isEmpty()) << qPrintable(damaged);
        EXPECT_EQ(awaitResult(m_store.load("A")), std::nullopt);
    }
}

using test::BrandingSourcesState;
using test::FakeBackend;
using test::Fault;

class RemoteBrandingStoreTest : public ::testing::Test {
protected:
    // The backend's own records, reached directly, so that looking or changing something here adds
    // no request to the log.
    BrandingSourcesState& remote() { return m_backend.state<BrandingSourcesState>(); }
    // Method and path in the order of arrival. Comparing the whole list shows that nothing else
    // was sent, repeats included.
    QStringList requests() const {
        QStringList lines;
        for (const auto& request : m_backend.requests())
            lines += request.method + " " + request.path;
        return lines;
    }
    // Reads through the store without a client, so the check itself neither asks the backend nor
    // refreshes the cache.
    QStringList localCompanies() { return companiesOf(awaitResult(m_localOnly.loadAll())); }

    // The order of the members matters: the token is written into the preferences and needs the
    // backend, and the client is built from both. The two stores share one PreferenceStore, so
    // what m_store caches is at once visible to m_localOnly.
    FakeBackend m_backend;
    QTemporaryDir m_folder;
    std::shared_ptr<PreferenceStore> m_preferences = std::make_shared<PreferenceStore>(m_folder.path());
    // The master administrator, who writes the sources of every company the tests name.
    const QString m_token = test::storeBackendToken(
        m_backend, *m_preferences,
        {.userId = "admin", .email = masterAdminEmail(), .roleName = "admin", .companyId = "c1"});
    CachedBrandingConfigStore m_store{createCommitApiClient(m_preferences, m_backend.baseUrl()),
                                      m_preferences};
    // The same local list without the backend, to see what is cached.
    CachedBrandingConfigStore m_localOnly{nullptr, m_preferences};
};

// Put straight into the backend, the record is unknown locally; a single load both returns it and
// leaves a copy in the local list.
TEST_F(RemoteBrandingStoreTest, RemoteRecordIsReturnedAndCached) {
    remote().put("A", config("A", {"#aa0000"}).toJson());
    const auto loaded = awaitResult(m_store.load("A"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->paletteHex, QStringList({"#aa0000"}));
    EXPECT_EQ(localCompanies(), QStringList({"A"}));
}

TEST_F(RemoteBrandingStoreTest, ARecordThatCouldNotBeStoredThereIsSentAtTheNextLookup) {
    // The backend took the request but answered without the record.
    m_backend.addFault("PUT", "/api/branding-sources/:companyId", Fault::withStatus(200));
    awaitResult(m_store.upsert(config("A", {"#aa0000"})));
    EXPECT_FALSE(remote().find("A"));
    // Drops the log of the first attempt, so that the next comparison holds the requests of the
    // lookup alone.
    m_backend.clearRequests();
    const auto loaded = awaitResult(m_store.load("A"));
    ASSERT_TRUE(loaded);
    // The backend has no such record, but the local one is still waiting to be stored there, so
    // the lookup sends it and returns it instead of taking the absence for a deletion.
    EXPECT_EQ(requests(), QStringList({"GET /api/branding-sources/A", "PUT /api/branding-sources/A"}));
    ASSERT_TRUE(remote().find("A"));
    EXPECT_EQ((*remote().find("A"))["paletteHex"], nlohmann::ordered_json::array({"#aa0000"}));

    // Once the backend has had it, its deletion there is final.
    remote().remove("A");
    m_backend.clearRequests();
    EXPECT_EQ(awaitResult(m_store.load("A")), std::nullopt);
    // The same empty answer now means a deletion, because the record has been stored there: no PUT
    // follows and the local copy goes. Mixing up the two states would either lose unsent records
    // or bring deleted ones back.
    EXPECT_EQ(requests(), QStringList({"GET /api/branding-sources/A"}));
    EXPECT_TRUE(localCompanies().isEmpty());
}

TEST_F(RemoteBrandingStoreTest, FailuresFallBackToTheLocalListAndWriteNothing) {
    remote().put("A", config("A", {"#aa0000"}).toJson());
    // This first lookup fills the cache that the failing one below has to fall back on.
    ASSERT_TRUE(awaitResult(m_store.load("A")));
    m_backend.addFault("GET", "/api/branding-sources/:companyId", Fault::withStatus(500));
    m_backend.clearRequests();
    const auto loaded = awaitResult(m_store.load("A"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->paletteHex, QStringList({"#aa0000"}));
    // A single GET: the lookup is not repeated after a 500, and no PUT follows, since a failure
    // says nothing about whether the record exists.
    EXPECT_EQ(requests(), QStringList({"GET /api/branding-sources/A"}));
}

// Two computers of one company: one deletes the source while the other's lookup fails once.
TEST_F(RemoteBrandingStoreTest, ASourceDeletedElsewhereStaysDeletedThroughAFailedLookup) {
    remote().put("A", config("A", {"#aa0000"}).toJson());
    QTemporaryDir colleagueFolder;
    const auto colleaguePreferences = std::make_shared<PreferenceStore>(colleagueFolder.path());
    test::storeBackendToken(m_backend, *colleaguePreferences,
                            {.userId = "admin", .roleName = "admin", .companyId = "c1"});
    // A store with its own preferences and so its own cache; the backend is all the two have in
    // common.
    CachedBrandingConfigStore colleague{createCommitApiClient(colleaguePreferences, m_backend.baseUrl()),
                                        colleaguePreferences};
    ASSERT_TRUE(awaitResult(colleague.load("A")));
    // Both caches must hold A before the deletion, otherwise there would be no stale copy that
    // could come back.
    ASSERT_TRUE(awaitResult(m_store.load("A")));

    awaitResult(colleague.remove("A"));
    m_backend.addFault("GET", "/api/branding-sources/:companyId", Fault::withStatus(500));
    EXPECT_TRUE(awaitResult(m_store.load("A"))); // the local copy stands in for the failed lookup
    // The stale copy was handed out but must not have been sent, which would have undone the
    // colleague's deletion.
    EXPECT_FALSE(remote().find("A"));
    // The fault was used up by the lookup before. This one gets a real "not found", and only then
    // is the local copy dropped.
    EXPECT_EQ(awaitResult(m_store.load("A")), std::nullopt);
    EXPECT_FALSE(remote().find("A"));
    EXPECT_TRUE(localCompanies().isEmpty());
    EXPECT_EQ(awaitResult(colleague.load("A")), std::nullopt);
}

// With nothing waiting locally, an empty answer is the end of it and no PUT may follow.
TEST_F(RemoteBrandingStoreTest, NoRecordAnywhereSendsOnlyTheLookup) {
    EXPECT_EQ(awaitResult(m_store.load("A")), std::nullopt);
    EXPECT_EQ(requests(), QStringList({"GET /api/branding-sources/A"}));
}

// A is written through the store without a client, so the backend has never heard of it. A listing
// takes the backend's list as complete: the empty one clears A, and the next one leaves just B.
TEST_F(RemoteBrandingStoreTest, BackendListReplacesTheLocalOneEvenWhenEmpty) {
    awaitResult(m_localOnly.upsert(config("A", {"#aa0000"})));
    EXPECT_TRUE(awaitResult(m_store.loadAll()).isEmpty());
    EXPECT_TRUE(localCompanies().isEmpty());

    remote().put("B", config("B", {"#00bb00"}).toJson());
    EXPECT_EQ(companiesOf(awaitResult(m_store.loadAll())), QStringList({"B"}));
    EXPECT_EQ(localCompanies(), QStringList({"B"}));
}

TEST_F(RemoteBrandingStoreTest, UpsertKeepsTheBackendsAnswer) {
    // Answers with a changed record, so that the cached one shows where it came from: the name
    // that was sent is "A AB".
    m_backend.route("PUT", "/api/branding-sources/:companyId", [](const test::ReceivedRequest& request) {
        auto record = request.json();
        record["companyName"] = "Named by the server";
        return test::Reply::json(record);
    });
    awaitResult(m_store.upsert(config("A", {"#aa0000"})));
    const auto cached = awaitResult(m_localOnly.load("A"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->companyName, "Named by the server");
}

// The first removal clears both sides. The second finds nothing on either and must still end
// without an exception, which awaitResult would pass on to the test.
TEST_F(RemoteBrandingStoreTest, RemovalReachesTheLocalListOnceTheBackendHasNoRecord) {
    awaitResult(m_store.upsert(config("A", {"#aa0000"})));
    awaitResult(m_store.remove("A"));
    EXPECT_TRUE(localCompanies().isEmpty());
    EXPECT_FALSE(remote().find("A"));
    awaitResult(m_store.remove("A")); // the backend's "not found" counts as done
}

// A store put whole and a removal do on a second send what the first did: a lost answer is sent again.
TEST_F(RemoteBrandingStoreTest, AWriteWhoseAnswerIsLostIsSentAgainAndDone) {
    m_backend.addFault("PUT", "/api/branding-sources/:companyId", Fault::answerLost());
    awaitResult(m_store.upsert(config("A", {"#aa0000"})));
    EXPECT_EQ(localCompanies(), QStringList({"A"}));
    ASSERT_TRUE(remote().find("A"));

    m_backend.addFault("DELETE", "/api/branding-sources/:companyId", Fault::answerLost());
    awaitResult(m_store.remove("A"));
    EXPECT_TRUE(localCompanies().isEmpty());
    EXPECT_FALSE(remote().find("A"));
    // Each write appears twice, the attempt and its repeat. Should the first delete have taken
    // effect, the repeat meets a missing record, which counts as done as well.
    EXPECT_EQ(requests(), QStringList({"PUT /api/branding-sources/A", "PUT /api/branding-sources/A",
                                       "DELETE /api/branding-sources/A", "DELETE /api/branding-sources/A"}));
}

// A list, a store or a delete the backend does not take is never reported as done, and the local
// list stays as it was, so that it does not pretend otherwise.
TEST_F(RemoteBrandingStoreTest, WritesAndListingsTheBackendDoesNotTakeFailAndChangeNothing) {
    struct Case {
        const char* name;
        Fault fault;
        // A delete answered with any body counts as done.
        bool forDelete;
    };
    const Case faults[] = {
        {"refused", Fault::withStatus(403), true},
        {"server error", Fault::withStatus(500), true},
        {"connection dropped", Fault::dropConnection(), true},
        {"unreadable answer", Fault::malformedBody(), false},
    };
    // Enough for every repetition of a request, the client's and the write path's.
    const int times = 10;
    // The state that every pass must leave untouched, stored while no fault is set.
    awaitResult(m_store.upsert(config("A", {"#aa0000"})));
    for (const Case& c : faults) {
        SCOPED_TRACE(c.name);
        m_backend.addFault("PUT", "/api/branding-sources/:companyId", c.fault, times);
        // One write would change an existing record and the other add a new one, so a premature
        // local write would show either as a changed palette or as an extra company.
        EXPECT_ANY_THROW(awaitResult(m_store.upsert(config("A", {"#00bb00"}))));
        EXPECT_ANY_THROW(awaitResult(m_store.upsert(config("B", {"#00bb00"}))));
        // Left-over repetitions of the fault would otherwise reach later requests; the number of
        // attempts each write uses is not known here.
        m_backend.clearFaults();
        if (c.forDelete) {
            m_backend.addFault("DELETE", "/api/branding-sources/:companyId", c.fault, times);
            EXPECT_ANY_THROW(awaitResult(m_store.remove("A")));
        }
        m_backend.addFault("GET", "/api/branding-sources", c.fault, times);
        EXPECT_ANY_THROW(awaitResult(m_store.loadAll()));
        m_backend.clearFaults();

        EXPECT_EQ(localCompanies(), QStringList({"A"}));
        EXPECT_EQ(awaitResult(m_localOnly.load("A"))->paletteHex, QStringList({"#aa0000"}));
        // Stops before the next line reads through an empty result.
        ASSERT_TRUE(remote().find("A"));
        EXPECT_EQ((*remote().find("A"))["paletteHex"], nlohmann::ordered_json::array({"#aa0000"}));
        EXPECT_FALSE(remote().find("B"));
    }
}

} // namespace
} // namespace vemlok
