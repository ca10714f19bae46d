/*
 * Runs the ingestion source store against a fake backend and checks both what goes over the wire
 * and what is kept in the local preferences. Stores made by the fixture share one preference
 * store, so a source written through the reachable one can be read back through another whose
 * address doesn't answer. The tests cover the cached list, error messages, file uploads that feed
 * the property inventory, and writes whose answer is lost. That last group uses a test clock so
 * that the waits of the write path pass without real time.
 */
#include "await.h"
#include "backend_session.h"
#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/network/api_error.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/ingestion_routes.h"
#include "fake_backend/request_parts.h"
#include "shared/services/ingestion/ingestion_source_store.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/server_message.h"
#include "shared/services/network/write_path.h"
#include "shared/services/property/property_inventory_store.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using Json = nlohmann::ordered_json;

IngestionSourcePayload payload(const QString& companyId, const QString& name) {
    return IngestionSourcePayload{.companyId = companyId,
                                  .name = name,
                                  .baseUrl = "https://" + name + ".se",
                                  .parserConfig = {},
                                  .authConfig = makeRawPayload({{"password", "hemligt"}}),
                                  .crawlIntervalMinutes = 30,
                                  .enabled = true};
}

// Keeps the order of the sources, so comparisons with its result check order as well as content.
QStringList namesOf(const QList<IngestionSourceRecordModel>& sources) {
    QStringList names;
    for (const auto& source : sources)
        names += source.name;
    return names;
}

class IngestionSourceStoreTest : public ::testing::Test {
protected:
    // Each call makes a new client and inventory over the same m_preferences, which is how an
    // offline store sees what an online one saved. It also replaces m_inventory, so after a second
    // call that member belongs to the newest store and no longer to m_store.
    std::shared_ptr<IngestionSourceStore> storeAt(const QString& baseUrl, bool remote = true) {
        auto client = createCommitApiClient(m_preferences, baseUrl);
        auto inventory = std::make_shared<PropertyInventoryStore>(
            m_preferences, nullptr, [] { return makeReadyTask(QStringList()); });
        m_inventory = inventory;
        return std::make_shared<IngestionSourceStore>(m_preferences, client, remote, inventory);
    }
    // Returns the cached text unparsed, so a test can search it for words that must or must not be
    // there; nothing stored gives an empty text.
    QString storedText() {
        return awaitResult(m_preferences->getString("vq_ingestion_sources")).value_or("");
    }

    // Members are initialised in the order they are declared, and the order matters: the folder
    // must exist before the preferences use its path, and the backend and preferences before the
    // token and the store are made from them.
    QTemporaryDir m_folder;
    std::shared_ptr<PreferenceStore> m_preferences = std::make_shared<PreferenceStore>(m_folder.path());
    test::FakeBackend m_backend;
    // The master administrator, who keeps the sources of every company the tests name.
    const QString m_token = test::storeBackendToken(
        m_backend, *m_preferences,
        {.userId = "admin", .email = masterAdminEmail(), .roleName = "admin", .companyId = "c1"});
    std::shared_ptr<PropertyInventoryStore> m_inventory;
    // Comes after m_inventory because storeAt assigns that member; declared the other way round,
    // the assignment would hit a member not yet constructed.
    std::shared_ptr<IngestionSourceStore> m_store = storeAt(m_backend.baseUrl());
};

TEST_F(IngestionSourceStoreTest, CreatedAndListedSourcesAreCopiedLocallyWithoutTheirCredentials) {
    const auto created = awaitResult(m_store->createSource(payload("c1", "eken")));
    ASSERT_TRUE(created);
    awaitResult(m_store->createSource(payload("c2", "asken")));
    // The first request is the creation of "eken", which shows that the credentials are sent even
    // though they are not cached.
    EXPECT_EQ(m_backend.requests()[0].json()["authConfig"]["password"], "hemligt");

    EXPECT_EQ(namesOf(awaitResult(m_store->listSources("c1"))), QStringList({"eken"}));
    // The company is passed on as a query value, so the backend does the filtering.
    EXPECT_EQ(m_backend.requests().last().queryValue("companyId"), "c1");
    EXPECT_FALSE(storedText().contains("authConfig"));
    EXPECT_FALSE(storedText().contains("hemligt"));
    // The listing of c1 that came just before must not have thrown away what was cached for c2.
    EXPECT_TRUE(storedText().contains("asken"));

    // Offline the local copy answers, company by company.
    auto offline = storeAt("http://127.0.0.1:1");
    // The answer for c2 comes from the shared preferences, and a company without a cached entry
    // gives an empty list instead of an error.
    EXPECT_EQ(namesOf(awaitResult(offline->listSources("c2"))), QStringList({"asken"}));
    EXPECT_TRUE(awaitResult(offline->listSources("c3")).isEmpty());
}

TEST_F(IngestionSourceStoreTest, AnEmptyBackendListLeavesTheLocalCopyAlone) {
    awaitResult(m_store->createSource(payload("c1", "eken")));
    // Empties the backend behind the store's back, so the next listing is answered, but with no
    // sources.
    m_backend.state<test::IngestionState>().sources.clear();
    EXPECT_TRUE(awaitResult(m_store->listSources("c1")).isEmpty());
    // The caller is given the empty list, yet the cached entry survives: an empty answer is not
    // taken as an order to delete.
    EXPECT_TRUE(storedText().contains("eken"));
}

TEST_F(IngestionSourceStoreTest, UpdatesReplaceTheCachedSourceAndSendNoCompany) {
    const auto created = awaitResult(m_store->createSource(payload("c1", "eken")));
    ASSERT_TRUE(created);
    const auto updated = awaitResult(m_store->updateSource(created->id, payload("c1", "eken2")));
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->name, "eken2");
    // The payload does hold c1, so its absence from the body shows that the update leaves the
    // company out on purpose.
    EXPECT_FALSE(m_backend.requests().last().json().contains("companyId"));
    auto offline = storeAt("http://127.0.0.1:1");
    // Exactly one name is expected, so the update has to replace the cached entry and not add a
    // second beside it.
    EXPECT_EQ(namesOf(awaitResult(offline->listSources("c1"))), QStringList({"eken2"}));
}

TEST_F(IngestionSourceStoreTest, AnIdStaysOneSegmentOfThePath) {
    // What is thrown doesn't matter here; the call is made for the path it puts on the wire.
    EXPECT_ANY_THROW(awaitResult(m_store->runSourceNow("../auto-config?x=1")));
    // The slash, question mark and equals sign of the id are percent-encoded. Left as they are,
    // the id would climb to the auto-config route and open a query.
    EXPECT_EQ(m_backend.requests().last().rawPath, "/api/ingestion-sources/..%2Fauto-config%3Fx%3D1/run");
}

TEST_F(IngestionSourceStoreTest, FailuresCarryTheServersWordsWhenItGaveAny) {
    // The bodies are whole JSON values: two objects that hold words, a string of blanks and a bare
    // number. The first also shows that blanks around the message are trimmed.
    const struct {
        Json body;
        std::optional<QString> message;
    } cases[] = {
        {{{"detail", " Ogiltig adress "}}, "Ogiltig adress"},
        {{{"K", {{"F", {"T"}}}}}, "K: F: T"},
        {"   ", std::nullopt},
        {12, std::nullopt},
    };
    for (const auto& c : cases) {
        // The route is set anew in each round, and the body is copied into the handler so that it
        // doesn't depend on the loop variable.
        m_backend.route(
            "POST", "/api/ingestion-sources/auto-config",
            [body = c.body](const test::ReceivedRequest&) { return test::Reply::json(body, 422); });
        // The type of the exception tells the two outcomes apart: ServerMessageException when the
        // body gave words, otherwise the plain ApiError with its status.
        try {
            awaitResult(m_store->autoConfigureSource("c1", "https://x.se"));
            ADD_FAILURE() << "no failure";
        } catch (const ServerMessageException& error) {
            EXPECT_EQ(error.toString(), "Exception: " + c.message.value_or("<none>"));
        } catch (const ApiError& error) {
            EXPECT_EQ(c.message, std::nullopt) << error.what();
            EXPECT_EQ(error.statusCode(), 422);
        }
    }
}

TEST_F(IngestionSourceStoreTest, WithoutABackendTheDirectCallsFailAtOnce) {
    auto local = storeAt(m_backend.baseUrl(), false);
    // The coroutine lambdas reach their captures through the closure object, which therefore has
    // to outlive the task. The array keeps the closures alive until the loop below has awaited
    // them.
    const struct {
        std::function<Task<void>()> call;
        QString text;
    } cases[] = {
        {[&]() -> Task<void> { co_await local->runSourceNow("s1"); },
         "Bad state: Direktimport kräver ett aktivt Vudova DAV."},
        {[&]() -> Task<void> { co_await local->autoConfigureSource("c1", "https://x.se"); },
         "Bad state: Automatisk konfigurering kräver ett aktivt Vudova DAV."},
        {[&]() -> Task<void> { co_await local->uploadDataFile("a;b", "c1", "hus.csv"); },
         "Bad state: Filimport kräver ett aktivt Vudova DAV."},
    };
    for (const auto& c : cases) {
        try {
            awaitResult(c.call());
            ADD_FAILURE() << "no failure";
        } catch (const BadStateError& error) {
            EXPECT_EQ(error.toString(), c.text);
        }
    }
    // The store was given the address of a running backend, so a count of 0 proves that the remote
    // flag alone stopped the calls.
    EXPECT_EQ(m_backend.requestCount(), 0);
}

TEST_F(IngestionSourceStoreTest, UploadsSendTheFileAndMergeTheRecordsLocally) {
    // The answer mixes a readable record with a plain string and gives a fractional count, to show
    // how lenient the reading of an upload is.
    m_backend.state<test::IngestionState>().setUploadAnswer(
        {{"records",
          {{{"companyId", "c1"}, {"fingerprint", "fp1"}, {"name", "Eken 1"}, {"sourceUrl", "upload"}},
           "skip"}},
         {"propertyCount", 1.9}});

    const auto result = awaitResult(m_store->uploadDataFile("namn;gata\n", "c1", "hus.csv"));
    ASSERT_TRUE(result);
    // 1.9 is cut to 1, and the unit count, which the answer leaves out, reads as 0.
    EXPECT_EQ(result->propertyCount, 1);
    EXPECT_EQ(result->unitCount, 0);

    const auto request = m_backend.requests().last();
    // Without a format argument the request has just the company and the file.
    ASSERT_EQ(request.parts.size(), 2);
    const test::RequestPart* company = test::partNamed(request, "companyId");
    const test::RequestPart* file = test::partNamed(request, "dataFile");
    ASSERT_TRUE(company && file);
    EXPECT_EQ(company->content, "c1");
    EXPECT_EQ(file->fileName, "hus.csv");
    EXPECT_EQ(file->contentType, "text/csv");
    EXPECT_EQ(file->content, "namn;gata\n");

    // m_inventory is the instance handed to m_store, so the merged record can be read from it
    // directly. The string "skip" added no record.
    const auto records = awaitResult(m_inventory->load("c1"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].name, "Eken 1");

    awaitResult(m_store->uploadDataFile("{}", "c1", "data", "json"));
    const auto withFormat = m_backend.requests().last();
    // Naming a format adds a third part. The file name "data" has no extension and the file goes
    // out as application/octet-stream, even though the format says json.
    ASSERT_EQ(withFormat.parts.size(), 3);
    ASSERT_TRUE(test::partNamed(withFormat, "format"));
    EXPECT_EQ(test::partNamed(withFormat, "format")->content, "json");
    EXPECT_EQ(test::partNamed(withFormat, "dataFile")->contentType, "application/octet-stream");
}

TEST_F(IngestionSourceStoreTest, AnUploadWithAnUnreadableRecordMergesNoneOfItsRecords) {
    // Puts a record with fingerprint fp1 in the inventory first, so that a partial merge would
    // show as a changed name.
    awaitResult(m_inventory->mergeLocally(
        "c1", {PropertyWebsiteRecord::fromJson(Json{
                  {"companyId", "c1"}, {"fingerprint", "fp1"}, {"name", "Eken 1"}, {"sourceUrl", "a"}})}));
    // The first record is readable and would rename fp1; the second has a number for its name and
    // can't be read.
    m_backend.state<test::IngestionState>().setUploadAnswer(
        {{"records",
          {{{"companyId", "c1"}, {"fingerprint", "fp1"}, {"name", "Eken 1, nytt namn"}, {"sourceUrl", "b"}},
           {{"companyId", "c1"}, {"fingerprint", "fp2"}, {"name", 42}, {"sourceUrl", "b"}}}},
         {"propertyCount", 2}});

    const auto result = awaitResult(m_store->uploadDataFile("[]", "c1", "hus.json", "json"));
    ASSERT_TRUE(result);
    // The count comes from the answer as it stands, whether or not the records could be merged.
    EXPECT_EQ(result->propertyCount, 2);
    const auto records = awaitResult(m_inventory->load("c1"));
    // One record with the old name means neither the rename of fp1 nor the new fp2 got through:
    // the merge is all or nothing.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].name, "Eken 1");
}

TEST_F(IngestionSourceStoreTest, ABrokenEntryEmptiesTheLocalCopyUntilTheNextSaveReplacesItsCompanies) {
    auto offline = storeAt("http://127.0.0.1:1");
    // Passing the source through fromJson and toMap gives it the cache form, so c1 is readable and
    // only c2 can be the cause of an empty copy.
    const Json good = IngestionSourceRecordModel::fromJson({{"id", "s1"},
                                                            {"companyId", "c1"},
                                                            {"name", "eken"},
                                                            {"baseUrl", "https://x.se"},
                                                            {"parserConfig", Json::object()}})
                          .toMap();
    awaitResult(m_preferences->setString("vq_ingestion_sources",
                                         QString::fromUtf8(dumpJson({{"c1", {good}}, {"c2", "trasig"}}))));
    // The entry for c1 is sound, yet nothing is returned for it: one unreadable company makes the
    // whole copy read as empty.
    EXPECT_TRUE(awaitResult(offline->listSources("c1")).isEmpty());

    awaitResult(m_store->createSource(payload("c3", "asken")));
    const Json stored = parseJson(storedText());
    // The creation for c3 writes its own company and leaves the unreadable value of c2 in the text
    // as it was.
    EXPECT_EQ(stored["c2"], "trasig");
    EXPECT_EQ(stored["c3"][0]["name"], "asken");
}

// Adds a test clock to the fixture for writes whose answer is lost, where the outcome is told only
// after waits that awaitAdvancing steps through.
class IngestionSourceWritesTest : public IngestionSourceStoreTest {
protected:
    // Counts the POSTs to exactly this path, so listings and other requests made while an outcome
    // is being settled don't add to it.
    qsizetype posted(const QString& path) const {
        return std::ranges::count_if(m_backend.requests(), [&](const test::ReceivedRequest& request) {
            return request.method == QLatin1String("POST") && request.path == path;
        });
    }

    test::TestClock m_clock;
};

// A source stored by the backend whose answer never arrives is found by what was sent, told done and kept
// locally; sent once, it makes one source. A refusal makes none.
TEST_F(IngestionSourceWritesTest, ANewSourceIsStoredOnceAndToldAsItEnded) {
    // stored is how many sources the backend should hold afterwards, and refusal the status the
    // caller should see, or nullopt when the call should succeed.
    const struct {
        const char* name;
        test::Fault fault;
        qsizetype stored;
        std::optional<int> refusal;
    } cases[] = {
        {"answer lost", test::Fault::answerLost(), 1, std::nullopt},
        {"refused", test::Fault::withStatus(403), 0, 403},
    };
    // Bound by reference, so clearing it below empties the backend's own state and later reads see
    // what the store created.
    auto& sources = m_backend.state<test::IngestionState>().sources;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sources.clear();
        m_backend.addFault("POST", "/api/ingestion-sources", c.fault);
        // Requests pile up over the cases, so the check below uses the difference from this
        // number.
        const qsizetype postedBefore = posted("/api/ingestion-sources");
        try {
            const auto created = test::awaitAdvancing(m_clock, m_store->createSource(payload("c1", c.name)));
            // Reaching this line means the call succeeded, which is wrong for a case that names a
            // refusal.
            EXPECT_FALSE(c.refusal) << "told done";
            ASSERT_TRUE(created);
            ASSERT_EQ(sources.all().size(), 1);
            // The id returned is the one the backend gave the record, although the answer that
            // carried it was lost.
            EXPECT_EQ(created->id, test::textOf(sources.all().first(), "id"));
            EXPECT_TRUE(storedText().contains(created->id)) << "kept locally";
        } catch (const ApiError& error) {
            // An int equals an optional only when that holds the same number, so an ApiError in
            // the "answer lost" case fails here against nullopt.
            EXPECT_EQ(error.statusCode(), c.refusal);
        }
        EXPECT_EQ(sources.all().size(), c.stored);
        EXPECT_EQ(posted("/api/ingestion-sources") - postedBefore, 1) << "never sent a second time";
    }
}

// Nothing tells an uploaded file's rows from others: an upload whose answer is lost may have been stored, and
// is not sent again.
TEST_F(IngestionSourceWritesTest, AnUploadWhoseAnswerIsLostIsToldUnknownAndNotSentAgain) {
    m_backend.addFault("POST", "/api/ingestion-uploads", test::Fault::answerLost());
    // The caller is told the outcome is unknown, not that the upload failed, since the rows may
    // already be stored.
    EXPECT_THROW(test::awaitAdvancing(m_clock, m_store->uploadDataFile("namn;gata\n", "c1", "hus.csv")),
                 WriteOutcomeUnknown);
    EXPECT_EQ(posted("/api/ingestion-uploads"), 1);
}

} // namespace
} // namespace vemlok
