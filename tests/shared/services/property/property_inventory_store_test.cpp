/*
 * Checks a store that keeps companies' property records in a backend and in a cache of preference
 * texts. A load fetches the backend's list and merges the cached one into it. A save goes to the
 * backend and then to the cache, which also takes the record when the backend fails. An update
 * instead changes the latest copy and is not kept if the backend refuses it. The tests run the
 * store against a fake HTTP backend, prepare or spoil either side beforehand, and look at the
 * returned records, the cached text, the requests and the log.
 */
#include "await.h"
#include "backend_session.h"
#include "core/async/task.h"
#include "core/async/when_all.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "log_capture.h"
#include "shared/services/property/property_inventory_store.h"
#include "shared/services/property/property_transfer_code.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace vemlok {
namespace {

using test::awaitResult;
using ::testing::IsEmpty;
using Json = nlohmann::ordered_json;
using Records = QList<PropertyWebsiteRecord>;

// Builds a record in the form that the backend sends and the cache stores. The fixed times let a
// test tell by updatedAt which side a value came from.
Json wire(const char* companyId, const char* fingerprint, const char* name, Json extra = Json::object()) {
    Json record{{"companyId", companyId},
                {"fingerprint", fingerprint},
                {"name", name},
                {"aliases", Json::array()},
                {"sourceUrl", "https://x.se"},
                {"discoveredAt", "2024-01-01T00:00:00.000Z"},
                {"updatedAt", "2024-01-01T00:00:00.000Z"}};
    // Replaces whole top-level values and appends new keys, so an extra updatedAt takes the place
    // of the default one and a rawPayload comes last.
    record.update(extra);
    return record;
}

// Goes through fromJson, so the record holds what the store would read from the same JSON.
PropertyWebsiteRecord record(const char* companyId, const char* fingerprint, const char* name,
                             Json extra = Json::object()) {
    return PropertyWebsiteRecord::fromJson(wire(companyId, fingerprint, name, std::move(extra)));
}

QStringList names(const Records& records) {
    QStringList list;
    for (const PropertyWebsiteRecord& r : records)
        list.append(r.name);
    return list;
}

// Meant as the extra part of wire() or record(); the list is the JSON text of an array.
Json withEntries(const char* list) {
    return Json{{"rawPayload", {{"complianceEntries", Json::parse(list)}}}};
}

// Records of about 1,000 characters each.
QList<Json> manyRecords(int count) {
    Json payload = withEntries(R"([{"title":"OVK"}])");
    payload["rawPayload"]["complianceEntries"][0]["notes"] = std::string(800, 'x');
    QList<Json> records;
    // The index serves as fingerprint, so the records of c1 stay distinct and do not replace one
    // another.
    for (int i = 0; i < count; ++i)
        records.append(wire("c1", QByteArray::number(i).constData(), "Hus", payload));
    return records;
}

// Gives a test one preference folder, one fake backend and a store over both. The stores made by
// storeOver() share the preferences object, so a cache written through one of them, or directly by
// a helper, is seen by the others.
class PropertyInventoryStoreTest : public ::testing::Test {
protected:
    // A null client makes a store that works on the cache alone. The companies c1 and c2 are the
    // scope of the local search by transfer code.
    std::shared_ptr<PropertyInventoryStore> storeOver(std::shared_ptr<ApiClient> client) {
        return std::make_shared<PropertyInventoryStore>(preferences, std::move(client), [] {
            return makeReadyTask(QStringList{"c1", "c2"});
        });
    }
    std::shared_ptr<PropertyInventoryStore> offline() { return storeOver(nullptr); }

    // Writes past the store, as another hand would, so a test can also put in text that is no list
    // at all.
    void storeCacheText(const QString& companyId, const QString& text) {
        awaitResult(preferences->setString(PropertyInventoryCache::storageKey(companyId), text));
    }
    void storeCache(const QString& companyId, const QList<Json>& records) {
        Json list = Json::array();
        for (const Json& r : records)
            list.push_back(r);
        storeCacheText(companyId, QString::fromUtf8(dumpJson(list)));
    }
    // The raw text shows whether the cache was rewritten at all; no value means that the key is
    // absent.
    std::optional<QString> cacheText(const QString& companyId) {
        return awaitResult(preferences->getString(PropertyInventoryCache::storageKey(companyId)));
    }
    // An absent cache reads as JSON null and is so told apart from a stored empty list.
    Json cache(const QString& companyId) { return parseJson(cacheText(companyId).value_or("null")); }
    QStringList cachedNames(const QString& companyId) {
        QStringList list;
        for (const Json& r : cache(companyId))
            list.append(asString(r["name"]));
        return list;
    }
    test::PropertiesState& backendRecords() { return backend.state<test::PropertiesState>(); }

    // Declared before the preferences that use its path, so it exists first and is removed after
    // them. The backend stands before the store for the same reason.
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
    std::shared_ptr<PropertyInventoryStore> store =
        storeOver(ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)}));
};

// A load without a backend must leave the cached text as it was, and a save must reach the cache
// with no request sent.
TEST_F(PropertyInventoryStoreTest, WithoutABackendTheCacheAnswersAndOnlyTheCacheChanges) {
    auto local = offline();
    storeCache("c1", {wire("c1", "a", "Hus A")});
    const std::optional<QString> before = cacheText("c1");

    EXPECT_EQ(names(awaitResult(local->load("c1"))), QStringList({"Hus A"}));
    EXPECT_EQ(cacheText("c1"), before);

    awaitResult(local->saveRecord("c2", record("c2", "b", "Hus B")));
    EXPECT_EQ(cachedNames("c2"), QStringList({"Hus B"}));
    EXPECT_EQ(backend.requestCount(), 0);
}

// The backend's records lead in the backend's order, and the record known only to the cache
// follows, though the cache lists it first. Record a has a newer cached copy without compliance
// entries, so the backend's copy stays. In record b the cached done entry beats the one with only
// lastPerformed.
TEST_F(PropertyInventoryStoreTest, LoadMergesTheBackendsRecordsWithTheCacheRecordByRecord) {
    backendRecords().put(wire("c1", "a", "Hus A (backend)"));
    backendRecords().put(wire("c1", "b", "Hus B (backend)",
                              withEntries(R"([{"title":"OVK","lastPerformed":"2024-02-01T00:00:00Z"}])")));
    storeCache("c1", {wire("c1", "only-here", "Bara lokal"),
                      wire("c1", "a", "Hus A (cache)", {{"updatedAt", "2024-06-01T00:00:00.000Z"}}),
                      wire("c1", "b", "Hus B (cache)",
                           {{"updatedAt", "2024-03-01T00:00:00.000Z"},
                            {"rawPayload",
                             {{"complianceEntries",
                               {{{"title", "OVK"}, {"taskWorkOrderStatus", "done"}, {"v", "cache"}}}}}}})});

    const Records loaded = awaitResult(store->load("c1"));
    EXPECT_EQ(names(loaded), QStringList({"Hus A (backend)", "Hus B (backend)", "Bara lokal"}));
    // Without compliance entries the cached copy changes nothing, not even the time.
    EXPECT_EQ(loaded[0].updatedAt, Timestamp::utc(2024, 1, 1));
    // With them, the further-along entry and the later time win.
    EXPECT_EQ(loaded[1].rawPayload->dump(),
              R"({"complianceEntries":[{"title":"OVK","taskWorkOrderStatus":"done","v":"cache"}]})");
    // The later of 2024-03-01 in the cache and 2024-01-01 in the backend.
    EXPECT_EQ(loaded[1].updatedAt, Timestamp::utc(2024, 3, 1));
    EXPECT_EQ(cachedNames("c1"), QStringList({"Hus A (backend)", "Hus B (backend)", "Bara lokal"}));
    // The merged payload goes into the cache too and not just to the caller.
    EXPECT_EQ(cache("c1")[1]["rawPayload"], *loaded[1].rawPayload);
}

TEST_F(PropertyInventoryStoreTest, LoadWithAnEmptyCacheStoresTheBackendsListAsItIs) {
    backendRecords().put(wire("c1", "a", "Hus A"));
    backendRecords().put(wire("c1", "b", "Hus B"));
    EXPECT_EQ(names(awaitResult(store->load("c1"))), QStringList({"Hus A", "Hus B"}));
    EXPECT_EQ(cache("c1"), Json::array({wire("c1", "a", "Hus A"), wire("c1", "b", "Hus B")}));
}

TEST_F(PropertyInventoryStoreTest, AFailingBackendLeavesTheCacheToAnswer) {
    storeCache("c1", {wire("c1", "a", "Hus A")});
    const std::optional<QString> before = cacheText("c1");
    // Four ways for an answer to fail: an error status, a malformed body, an object in place of a
    // list, and a list with one record that names no company. In the last one the good record does
    // not rescue the answer; the whole list counts as failed.
    const std::function<void()> breakages[] = {
        [&] { backend.addFault("GET", "/api/properties", test::Fault::withStatus(500)); },
        [&] { backend.addFault("GET", "/api/properties", test::Fault::malformedBody()); },
        [&] {
            backend.route("GET", "/api/properties", [](const test::ReceivedRequest&) {
                return test::Reply::json({{"records", 1}});
            });
        },
        [&] {
            backend.route("GET", "/api/properties", [](const test::ReceivedRequest&) {
                return test::Reply::json(
                    Json::array({wire("c1", "a", "Hus A"), Json{{"name", "no company"}}}));
            });
        },
    };
    for (const auto& breakBackend : breakages) {
        breakBackend();
        // Opened after the breakage, so it counts the messages of this one load.
        test::LogCapture log;
        EXPECT_EQ(names(awaitResult(store->load("c1"))), QStringList({"Hus A"}));
        EXPECT_EQ(cacheText("c1"), before);
        EXPECT_THAT(log.matching("Failed to fetch remote property inventory"), ::testing::SizeIs(1));
    }
}

TEST_F(PropertyInventoryStoreTest, SaveRecordMergesItsEntriesIntoTheBackendsAnswer) {
    storeCache("c1", {wire("c1", "x", "Hus X"), wire("c1", "a", "Hus A (old)")});
    // The backend answers with a changed name, an older time and entries of its own. This answer
    // is the base of the merge: OVK takes the saved copy because of its lastPerformed, Hiss stays,
    // and Radon is dropped because the answer does not list it.
    backend.route("PUT", "/api/properties/:fingerprint", [](const test::ReceivedRequest& request) {
        Json stored = request.json();
        stored["name"] = "Hus A (backend)";
        stored["updatedAt"] = "2024-01-01T00:00:00.000Z";
        stored["rawPayload"] = {{"complianceEntries", {{{"title", "Hiss"}}, {{"title", "OVK"}}}},
                                {"companyRegelcenter", false}};
        return test::Reply::json(stored);
    });
    const Json sent = withEntries(
        R"([{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z","v":"saved"},{"title":"Radon"}])");
    PropertyWebsiteRecord saved = record("c1", "a", "Hus A", sent);
    saved.updatedAt = Timestamp::utc(2024, 5, 1);

    const PropertyWebsiteRecord stored = awaitResult(store->saveRecord("c1", saved));
    EXPECT_EQ(stored.name, "Hus A (backend)");
    // The later time is kept: 2024-05-01 as saved, not 2024-01-01 as answered.
    EXPECT_EQ(stored.updatedAt, Timestamp::utc(2024, 5, 1));
    EXPECT_EQ(
        stored.rawPayload->dump(),
        R"({"complianceEntries":[{"title":"Hiss"},{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z",)"
        R"("v":"saved"}],"companyRegelcenter":false})");
    // The old copy is replaced in its place after Hus X, under the name from the answer.
    EXPECT_EQ(cachedNames("c1"), QStringList({"Hus X", "Hus A (backend)"}));
    // The request carries the payload as given; the merge is made on the answer.
    EXPECT_EQ(backend.requests().last().json()["rawPayload"], sent["rawPayload"]);
}

TEST_F(PropertyInventoryStoreTest, SaveRecordFallsBackToTheCacheWhenTheBackendFails) {
    backend.addFault("PUT", "/api/properties/:fingerprint", test::Fault::withStatus(503));
    test::LogCapture log;
    // Unlike an update, a whole save that the backend refuses is kept in the cache and returned as
    // given.
    const PropertyWebsiteRecord stored = awaitResult(store->saveRecord("c1", record("c1", "a", "Hus A")));
    EXPECT_EQ(stored.name, "Hus A");
    EXPECT_EQ(cachedNames("c1"), QStringList({"Hus A"}));
    EXPECT_THAT(log.matching("Failed to upsert remote property record"), ::testing::SizeIs(1));
}

// Counts requests as the backend received them, so a save sent again counts twice.
qsizetype putsOf(const QList<test::ReceivedRequest>& requests) {
    return std::ranges::count(requests, QStringLiteral("PUT"), &test::ReceivedRequest::method);
}

// Told as the backend holds it: a save whose answer did not come is sent again, and the record put whole
// a second time is the one record the first made.
TEST_F(PropertyInventoryStoreTest, SaveTellsWhetherOnlyTheCacheTookTheRecord) {
    // Gives back a function, so the fault is set when its row begins and not while the table is
    // built.
    const auto failingPut = [this](test::Fault fault) {
        return [this, fault] { backend.addFault("PUT", "/api/properties/:fingerprint", fault); };
    };
    struct Case {
        const char* name;
        bool withBackend;
        std::function<void()> breakBackend;
        // Tells whether the backend ended up without the record. A lost answer followed by a
        // successful repeat therefore counts as false.
        bool backendFailed;
        // An error status is a final answer and leaves it at one request; a lost answer or a reset
        // connection leads to two.
        qsizetype puts;
    };
    const Case cases[] = {
        {"backend stores it", true, [] {}, false, 1},
        {"backend answers an error", true, failingPut(test::Fault::withStatus(500)), true, 1},
        {"stored, answer lost", true, failingPut(test::Fault::answerLost()), false, 2},
        {"not stored, connection reset", true, failingPut(test::Fault::dropConnection()), false, 2},
        {"stored, answer lost, list unreadable", true,
         [&] {
             failingPut(test::Fault::answerLost())();
             backend.addFault("GET", "/api/properties", test::Fault::withStatus(500), 3);
         },
         false, 2},
        {"no backend in use", false, [] {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fault left from the row before must not reach this one.
        backend.clearFaults();
        // The backend holds an earlier copy of the record.
        backendRecords().put(wire("c1", "a", "Hus A (förut)"));
        backend.clearRequests();
        c.breakBackend();
        auto used = c.withBackend ? store : offline();
        const SavedPropertyRecord saved = awaitResult(
            used->saveRecordReportingBackend("c1", record("c1", "a", c.name)), std::chrono::seconds(20));
        EXPECT_EQ(saved.backendFailed, c.backendFailed);
        // The row's name doubles as the property's name, so cache and backend show which row wrote
        // them. It also makes each save differ from the one before.
        EXPECT_EQ(saved.record.name, c.name);
        EXPECT_EQ(cachedNames("c1"), QStringList({c.name}));
        EXPECT_EQ(putsOf(backend.requests()), c.puts);
        // Where the backend refused the record or was not asked, it still holds the earlier copy,
        // so the check is left out.
        if (c.withBackend && !c.backendFailed) {
            QStringList held;
            for (const Json& stored : backendRecords().all())
                held.append(asString(stored.at("name")));
            EXPECT_EQ(held, QStringList({c.name})) << "one record, as saved";
        }
    }
}

// A change that sets one key of the record's first compliance entry.
PropertyInventoryStore::RecordChange settingEntryKey(const char* key, const char* value) {
    return [key, value](
               const std::optional<PropertyWebsiteRecord>& latest) -> std::optional<PropertyWebsiteRecord> {
        // Without a copy to change there is no record to save, which the empty result tells the
        // store.
        if (!latest)
            return std::nullopt;
        // Works on a copy that goes in through copyWith, so the record handed in stays as it was.
        Json payload = latest->rawPayload ? *latest->rawPayload : Json::object();
        // A payload without the list gets one here: operator[] turns null into an array with a
        // first element, and that element into an object with the key.
        payload["complianceEntries"][0][key] = value;
        return latest->copyWith({.rawPayload = makeRawPayload(std::move(payload))});
    };
}

// The second update starts with a cache that knows nothing of the first. Both keys survive only if
// the change is applied to the copy the backend holds at that moment.
TEST_F(PropertyInventoryStoreTest, UpdatesFromTwoComputersEachChangeTheBackendsLatestCopy) {
    backendRecords().put(wire("c1", "a", "Hus A", withEntries(R"([{"id":"e1","title":"OVK"}])")));
    QTemporaryDir otherFolder;
    // A folder and a client of its own make this a second computer, which shares just the backend
    // with the first.
    const auto other = std::make_shared<PropertyInventoryStore>(
        std::make_shared<PreferenceStore>(otherFolder.path()),
        ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)}),
        [] { return makeReadyTask(QStringList{"c1"}); });
    // Both computers hold the record as it was before either change.
    awaitResult(store->load("c1"));
    awaitResult(other->load("c1"));

    awaitResult(store->updateRecord("c1", "a", settingEntryKey("regulation", "BBR 5:1")));
    // The cache of this store still has the entry without regulation when the update starts.
    const auto saved = awaitResult(other->updateRecord("c1", "a", settingEntryKey("notes", "Aggregat bytt")));
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->backendFailed);

    const Json held = backendRecords().ofCompany("c1").at(0)["rawPayload"]["complianceEntries"][0];
    EXPECT_EQ(held.value("regulation", ""), "BBR 5:1");
    EXPECT_EQ(held.value("notes", ""), "Aggregat bytt");
    const auto cached = awaitResult(other->cachedRecords("c1"));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->at(0).rawPayload->at("complianceEntries")[0].value("regulation", ""), "BBR 5:1")
        << "the cache takes what the backend holds";
}

// An update differs from a save when the backend fails: the changed record is returned with
// backendFailed set, but the cache keeps the old name, so the change cannot pass for a stored one.
// If the latest copy cannot be read from the backend, no write is tried.
TEST_F(PropertyInventoryStoreTest, AnUpdateTheBackendDidNotTakeIsToldAndNeitherSentNorKept) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        qsizetype puts;
    };
    const Case cases[] = {
        {"the latest copy cannot be read", "GET", "/api/properties", 0},
        {"the write is refused", "PUT", "/api/properties/:fingerprint", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backendRecords().put(wire("c1", "a", "Hus A"));
        // Both sides start the row with the same old copy, so a trace of the change on either
        // would show.
        storeCache("c1", {wire("c1", "a", "Hus A")});
        backend.clearRequests();
        backend.addFault(c.method, c.path, test::Fault::withStatus(503));
        const auto saved = awaitResult(
            store->updateRecord("c1", "a", [](const std::optional<PropertyWebsiteRecord>& latest) {
                return std::optional(latest->copyWith({.name = QStringLiteral("Hus A, ny")}));
            }));
        ASSERT_TRUE(saved.has_value());
        EXPECT_TRUE(saved->backendFailed);
        EXPECT_EQ(saved->record.name, "Hus A, ny");
        EXPECT_EQ(putsOf(backend.requests()), c.puts);
        EXPECT_EQ(cachedNames("c1"), QStringList({"Hus A"}));
        EXPECT_EQ(backendRecords().ofCompany("c1").at(0)["name"], "Hus A");
    }
}

// A name longer than any real one is read whole: a change made on that copy, by the user or by the
// compliance pass on the cached copy, writes it back whole, and a new name replaces it.
TEST_F(PropertyInventoryStoreTest, ALongNameIsWrittenBackWhole) {
    const std::string longName(70'000, 'n');
    struct Case {
        const char* name;
        PropertyInventoryStore::LatestFrom from;
        bool renames;
    };
    // The rows differ in where the change finds its copy and in whether it sets a name. In the
    // first two the name passes untouched through reading, change and writing, so a cut on the way
    // would show in the backend or the cache.
    const Case cases[] = {
        {"the user's change onto the backend's copy", PropertyInventoryStore::LatestFrom::backend, false},
        {"the compliance pass onto the cached copy", PropertyInventoryStore::LatestFrom::cache, false},
        {"a new name", PropertyInventoryStore::LatestFrom::backend, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backendRecords().put(
            wire("c1", "a", longName.c_str(), withEntries(R"([{"id":"e1","title":"OVK"}])")));
        // Brings the record into the cache, from which the second row takes its copy.
        awaitResult(store->load("c1"));
        auto change = [renames = c.renames](const std::optional<PropertyWebsiteRecord>& latest) {
            Json payload = *latest->rawPayload;
            payload["complianceEntries"][0]["notes"] = "Aggregat bytt";
            // An absent name leaves the copy's own in place; an empty text would not say the same.
            return std::optional(
                latest->copyWith({.name = renames ? std::optional<QString>("Hus A") : std::nullopt,
                                  .rawPayload = makeRawPayload(std::move(payload))}));
        };
        awaitResult(store->updateRecord("c1", "a", change, c.from));
        const std::string expected = c.renames ? "Hus A" : longName;
        const Json held = backendRecords().ofCompany("c1").at(0);
        EXPECT_EQ(held["name"], expected);
        EXPECT_EQ(held["rawPayload"]["complianceEntries"][0]["notes"], "Aggregat bytt");
        EXPECT_EQ(cachedNames("c1"), QStringList{QString::fromStdString(expected)});
    }
}

// Saves the same record repeatedly and counts the PUT requests. The first of three saves is sent
// and the other two are not, and a reload that finds the backend's copy as it was taken changes
// nothing. Once the copy there or the record itself is different, a new PUT goes out, which gives
// counts of 1, 1, 2 and 3.
TEST_F(PropertyInventoryStoreTest, ASaveTheBackendTookIsNotSentAgainUntilItsCopyThereChanged) {
    const PropertyWebsiteRecord saved = record("c1", "a", "Hus A");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(awaitResult(store->saveRecord("c1", saved)).name, "Hus A");
    EXPECT_EQ(putsOf(backend.requests()), 1);

    awaitResult(store->load("c1")); // the backend holds what it took
    awaitResult(store->saveRecord("c1", saved));
    EXPECT_EQ(putsOf(backend.requests()), 1);

    // Changed past the store, which learns of it with the next load.
    backendRecords().put(wire("c1", "a", "Hus A (ändrad där)"));
    awaitResult(store->load("c1"));
    awaitResult(store->saveRecord("c1", saved));
    EXPECT_EQ(putsOf(backend.requests()), 2) << "the backend's copy changed since it took the record";
    EXPECT_EQ(cachedNames("c1"), QStringList({"Hus A"}));

    awaitResult(store->saveRecord("c1", record("c1", "a", "Hus A, ny")));
    EXPECT_EQ(putsOf(backend.requests()), 3);
}

// Saves must show in the cached text at once, but a text that another hand stores afterwards must
// not be overwritten from what the store remembers.
TEST_F(PropertyInventoryStoreTest, SavesTheBackendTookAreReadAtOnceAndGiveWayToATextStoredMeanwhile) {
    storeCache("c1", {wire("c1", "a", "Hus A")});
    awaitResult(store->load("c1"));
    awaitResult(store->saveRecord("c1", record("c1", "b", "Hus B")));
    awaitResult(store->saveRecord("c1", record("c1", "c", "Hus C")));
    EXPECT_EQ(cachedNames("c1"), QStringList({"Hus A", "Hus B", "Hus C"}));

    awaitResult(store->saveRecord("c1", record("c1", "d", "Hus D")));
    // Replaces the text with a list of one record. Hus B, Hus C and Hus D come back from the
    // backend, which took them. Hus A was only cached and is gone, and the new record follows the
    // backend's.
    storeCache("c1", {wire("c1", "z", "Annan hand")});
    EXPECT_EQ(names(awaitResult(store->load("c1"))), QStringList({"Hus B", "Hus C", "Hus D", "Annan hand"}));

    awaitResult(store->saveRecord("c1", record("c1", "e", "Hus E")));
    awaitResult(preferences->flush());
    // A new preference store on the same folder has to read the text from disk.
    const auto fromDisk = std::make_shared<PreferenceStore>(folder.path());
    EXPECT_TRUE(awaitResult(fromDisk->getString(PropertyInventoryCache::storageKey("c1")))
                    .value_or("")
                    .contains("Hus E"));
}

// Uses a deleted file as the sign of a write: the cached text stays readable from memory, so the
// file comes back only if the list is written again. The first load merges to what is already
// cached and writes nothing; the second has one record more and brings the file back.
TEST_F(PropertyInventoryStoreTest, ALoadThatMergesIntoTheCachedListLeavesTheDiskAlone) {
    const QList<Json> records = manyRecords(100); // a text of its own file
    for (const Json& r : records)
        backendRecords().put(r);
    storeCache("c1", records);
    // Pending writes have to be done before the file is removed, or they would bring it back
    // themselves.
    awaitResult(preferences->flush());
    const QString file = folder.filePath("preferences/vq_property_inventory_c1.json");
    ASSERT_TRUE(QFile::exists(file));
    awaitResult(preferences->getString(PropertyInventoryCache::storageKey("c1"))); // held in memory now
    QFile::remove(file);

    EXPECT_EQ(awaitResult(store->load("c1")).size(), 100);
    // Without the flush a write still waiting would be overlooked by the check below.
    awaitResult(preferences->flush());
    EXPECT_FALSE(QFile::exists(file)) << "the cache was written again";

    backendRecords().put(wire("c1", "new", "Hus C"));
    EXPECT_EQ(awaitResult(store->load("c1")).size(), 101);
    awaitResult(preferences->flush());
    EXPECT_TRUE(QFile::exists(file));
}

// Tells the kinds of load apart by the word in the log. The rows build on one another and must
// stay in this order, as each begins with the cache and the backend list that the one before left.
TEST_F(PropertyInventoryStoreTest, AReloadMergesAgainOnlyWhenTheAnswerOrTheCacheChanged) {
    backendRecords().put(wire("c1", "a", "Hus A"));
    const struct {
        const char* name;
        std::function<void()> before;
        // Here remote is the first load into an empty cache, and unchanged one where neither side
        // moved. The word as-cached means that the cache already held the merged list, and
        // remote+cache-merge that the list had to be merged and came out different from it.
        const char* load;
        QStringList names;
    } cases[] = {
        {"first", [] {}, "remote", {"Hus A"}},
        {"nothing changed", [] {}, "unchanged", {"Hus A"}},
        {"the backend changed",
         [&] { backendRecords().put(wire("c1", "b", "Hus B")); },
         "remote+cache-merge",
         {"Hus A", "Hus B"}},
        {"nothing changed again", [] {}, "unchanged", {"Hus A", "Hus B"}},
        {"a save the backend refused",
         [&] {
             backend.addFault("PUT", "/api/properties/:fingerprint", test::Fault::withStatus(503));
             awaitResult(store->saveRecord("c1", record("c1", "c", "Bara lokal")));
         },
         "as-cached",
         {"Hus A", "Hus B", "Bara lokal"}},
        {"the cache replaced by another hand",
         [&] { storeCache("c1", {wire("c1", "d", "Annan")}); },
         "remote+cache-merge",
         {"Hus A", "Hus B", "Annan"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        // Opened after the preparing step, whose own messages must not count.
        test::LogCapture log;
        EXPECT_EQ(names(awaitResult(store->load("c1"))), c.names);
        EXPECT_THAT(log.matching(QStringLiteral("Inventory load(%1) companyId=c1 ").arg(c.load)),
                    ::testing::SizeIs(1));
        EXPECT_EQ(cachedNames("c1"), c.names);
    }
}

// A slash, a question mark and a space in a fingerprint must not split the path or start a query:
// a/b?c d is sent as a%2Fb%3Fc%20d. The empty backend at the end shows that the delete reached the
// same record as the save.
TEST_F(PropertyInventoryStoreTest, FingerprintsTravelAsOnePathSegment) {
    awaitResult(store->saveRecord("c1", record("c1", "a/b?c d", "Hus")));
    awaitResult(store->deleteRecord("c1", "a/b?c d"));
    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].rawPath, "/api/properties/a%2Fb%3Fc%20d");
    EXPECT_EQ(requests[1].rawPath, "/api/properties/a%2Fb%3Fc%20d");
    EXPECT_THAT(backendRecords().all(), IsEmpty());
}

TEST_F(PropertyInventoryStoreTest, ConcurrentSavesAndReloadsLoseNothing) {
    // A cache long enough to be decoded on a worker, which holds each operation's read and write apart.
    storeCache(
        "c1", {wire("c1", "cached", "Bara lokal", {{"rawPayload", {{"notes", std::string(800'000, 'x')}}}})});
    std::vector<Task<void>> work;
    for (int i = 0; i < 100; ++i) {
        const QByteArray fingerprint = "saved-" + QByteArray::number(i);
        // Store and record are passed as parameters and not captured: the coroutine frame keeps
        // its parameters, while the lambda object is gone at the end of this statement.
        work.push_back([](auto store, PropertyWebsiteRecord record) -> Task<void> {
            co_await store->saveRecord("c1", std::move(record));
        }(store, record("c1", fingerprint.constData(), fingerprint.constData())));
        // Twenty reloads, at 0, 5 and so on up to 95, join the saves. One that wrote back a list
        // read before a save would lose the saved record.
        if (i % 5 == 0)
            work.push_back([](auto store) -> Task<void> { co_await store->load("c1"); }(store));
    }
    // The tasks are awaited together, so their reads and writes of the cache can interleave.
    awaitResult(whenAll(std::move(work)), std::chrono::seconds(60));

    const QStringList names = cachedNames("c1");
    // The 100 saved records and the one cached before them.
    EXPECT_EQ(names.size(), 101);
    EXPECT_TRUE(names.contains("Bara lokal"));
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(names.contains(QStringLiteral("saved-%1").arg(i))) << i;
    // One fewer than in the cache, as the record known only to the cache is not sent to the
    // backend.
    EXPECT_EQ(backendRecords().ofCompany("c1").size(), 100);
}

// Puts an object whose company is a number, and a bare 7, between two good records. Both good ones
// must load, so a bad element does not cost the rest of the list.
TEST_F(PropertyInventoryStoreTest, AnUnreadableElementIsSkippedAlone) {
    storeCache("c1", {wire("c1", "a", "Hus A"), Json{{"companyId", 5}}, Json(7), wire("c1", "b", "Hus B")});
    test::LogCapture log;
    EXPECT_EQ(names(awaitResult(offline()->load("c1"))), QStringList({"Hus A", "Hus B"}));
    const QStringList decoded = log.matching("Inventory cache decode companyId=c1");
    ASSERT_EQ(decoded.size(), 1);
    // The logged count of 3 is neither the four elements stored nor the two records returned.
    EXPECT_TRUE(decoded.first().contains("records=3")) << decoded.first().toStdString();
}

// Loading an unreadable cache gives no records, and it is the next save that replaces the text.
// The old text is then found unchanged under another key, so the save does not destroy it.
TEST_F(PropertyInventoryStoreTest, AnUnreadableCacheIsKeptAsideBeforeItIsReplaced) {
    // A text cut short after whole records counts as unreadable all the same.
    const QString cutShort =
        QString::fromUtf8(dumpJson(Json::array({wire("c1", "b", "Hus B")}))).chopped(1) + ",{\"name\":";
    // The texts are a list that breaks off, whole JSON that is an object, and a list cut after one
    // good record. For the last, the closing bracket is taken off and the start of another record
    // added; Hus B is not salvaged from it.
    for (const QString& damaged :
         {QStringLiteral("[{\"name\":"), QStringLiteral("{\"records\":[]}"), cutShort}) {
        SCOPED_TRACE(damaged.toStdString());
        storeCacheText("c1", damaged);
        EXPECT_THAT(awaitResult(offline()->load("c1")), IsEmpty());
        test::LogCapture log;
        awaitResult(offline()->saveRecord("c1", record("c1", "a", "Hus A")));
        EXPECT_EQ(cachedNames("c1"), QStringList({"Hus A"}));
        EXPECT_EQ(awaitResult(preferences->getString(PropertyInventoryCache::unreadableKey("c1"))), damaged);
        EXPECT_THAT(log.matching("Inventory cache unreadable companyId=c1"), ::testing::SizeIs(1));
    }
}

TEST_F(PropertyInventoryStoreTest, ALargeCacheIsDecodedOffTheUiThread) {
    storeCache("c1", manyRecords(6000));
    awaitResult(preferences->flush());
    // 6000 records of about 1,000 characters make some 6,000,000, so this holds with room to
    // spare. A much shorter text would not put the decoding off the UI thread to the test.
    ASSERT_GT(cacheText("c1")->size(), 5'000'000);

    // While the decoding runs on a worker, the UI thread goes on and sees the worker busy.
    bool sawWorkerBusy = false;
    // Fires about every millisecond, but only while the event loop runs. A decode that blocked
    // this thread would leave the probe no chance to see a busy worker.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        sawWorkerBusy = sawWorkerBusy || QThreadPool::globalInstance()->activeThreadCount() > 0;
    });
    probe.start(1);
    EXPECT_EQ(awaitResult(offline()->load("c1")).size(), 6000);
    EXPECT_TRUE(sawWorkerBusy);
}

// The cache holds fingerprint a twice, and both copies must go, not just the first one found.
TEST_F(PropertyInventoryStoreTest, DeleteRecordRemovesEveryCopyAfterTheBackendAgreed) {
    backendRecords().put(wire("c1", "a", "Hus A"));
    storeCache("c1", {wire("c1", "a", "Hus A"), wire("c1", "b", "Hus B"), wire("c1", "a", "Hus A igen")});
    awaitResult(store->deleteRecord("c1", "a"));
    EXPECT_EQ(cachedNames("c1"), QStringList({"Hus B"}));
    EXPECT_THAT(backendRecords().all(), IsEmpty());

    // Without a backend an unknown fingerprint is no error and changes nothing.
    awaitResult(offline()->deleteRecord("c1", "unknown"));
    EXPECT_EQ(cachedNames("c1"), QStringList({"Hus B"}));
    // A company that was never cached ends up with a stored empty list, not with an absent key.
    awaitResult(offline()->removeFromCache("c9", "a"));
    EXPECT_EQ(cache("c9"), Json::array());
}

// The first request removes the record, but its answer is lost. The repeat finds no such record in
// the backend, and here that counts as done, whereas a first request for an unknown record is
// expected to throw.
TEST_F(PropertyInventoryStoreTest, ADeletionWhoseAnswerIsLostIsSentAgainAndDone) {
    backendRecords().put(wire("c1", "a", "Hus A"));
    storeCache("c1", {wire("c1", "a", "Hus A")});
    backend.addFault("DELETE", "/api/properties/:fingerprint", test::Fault::answerLost());
    awaitResult(store->deleteRecord("c1", "a"));
    EXPECT_THAT(cachedNames("c1"), IsEmpty());
    EXPECT_THAT(backendRecords().all(), IsEmpty());
}

// The backend is asked before the cache is changed, so its refusal reaches the caller with the
// cached record still in place.
TEST_F(PropertyInventoryStoreTest, ABackendThatRefusesADeletionKeepsTheCachedRecord) {
    storeCache("c1", {wire("c1", "a", "Hus A")});
    test::LogCapture log;
    EXPECT_THROW(awaitResult(store->deleteRecord("c1", "a")), ApiError); // 404: the backend has no "a"
    EXPECT_EQ(cachedNames("c1"), QStringList({"Hus A"}));
    EXPECT_THAT(log.matching("Failed to delete remote property record"), ::testing::SizeIs(1));
}

TEST_F(PropertyInventoryStoreTest, ClearEmptiesTheBackendListOrElseRemovesTheCache) {
    backendRecords().put(wire("c1", "a", "Hus A"));
    storeCache("c1", {wire("c1", "a", "Hus A")});
    awaitResult(store->clear("c1"));
    // Emptying is a single request that replaces the company's list with an empty one, not a
    // delete for each record.
    EXPECT_EQ(backend.requests().last().json(),
              (Json{{"companyId", "c1"}, {"replace", true}, {"records", Json::array()}}));
    // With a backend the cache holds an empty list afterwards; without one, as checked below, the
    // key itself is removed.
    EXPECT_EQ(cache("c1"), Json::array());
    EXPECT_THAT(backendRecords().all(), IsEmpty());

    storeCache("c2", {wire("c2", "b", "Hus B")});
    awaitResult(offline()->clear("c2"));
    EXPECT_EQ(cacheText("c2"), std::nullopt);
    EXPECT_THAT(awaitResult(offline()->load("c2")), IsEmpty());
}

// Records are matched by fingerprint. What is empty or absent in the incoming one keeps its cached
// value, here name, source, picture and address, while latitude is new and is taken. An unknown
// fingerprint is appended.
TEST_F(PropertyInventoryStoreTest, MergeLocallyTakesTheIncomingValuesThatArePresent) {
    storeCache("c1", {wire("c1", "a", "Hus A",
                           {{"aliases", {"Gamla huset", "gamla huset"}},
                            {"imageUrl", "https://x.se/a.jpg"},
                            {"address", {{"street", "Storgatan 1"}}}})});
    PropertyWebsiteRecord incoming = record("c1", "a", "", {{"aliases", {" GAMLA HUSET ", "Nya huset", ""}}});
    incoming.sourceUrl = "";
    incoming.imageUrl = "";
    incoming.latitude = 59.3;
    awaitResult(offline()->mergeLocally("c1", {incoming, record("c1", "b", "Hus B")}));

    const Json merged = cache("c1");
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0]["name"], "Hus A");
    // Aliases are compared without regard to case and outer spaces: GAMLA HUSET is already there,
    // the empty one is dropped and Nya huset is added. Both cached spellings stay, as the cached
    // list itself is not thinned out.
    EXPECT_EQ(merged[0]["aliases"], Json::array({"Gamla huset", "gamla huset", "Nya huset"}));
    EXPECT_EQ(merged[0]["sourceUrl"], "https://x.se");
    EXPECT_EQ(merged[0]["imageUrl"], "https://x.se/a.jpg");
    EXPECT_EQ(merged[0]["address"], Json({{"street", "Storgatan 1"}}));
    EXPECT_EQ(merged[0]["latitude"], 59.3);
    EXPECT_EQ(merged[1]["name"], "Hus B");
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(PropertyInventoryStoreTest, FindByTransferCodeAsksTheBackendFirst) {
    // The company c7 is neither cached nor in the scope of the local search, so only the backend
    // can find this record.
    backendRecords().put(wire("c7", "remote-fp", "Hos backend"));
    const QString code = propertyTransferCode(QStringLiteral("remote-fp"));
    // Lower case and outer spaces are evened out before the backend is asked; the request carries
    // the code as propertyTransferCode gave it.
    const auto found = awaitResult(store->findByTransferCode(" " + code.toLower() + " "));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Hos backend");
    EXPECT_EQ(backend.requests().last().queryValue("code"), code);

    backend.clearRequests();
    // A blank code counts as not found, with no request sent.
    EXPECT_EQ(awaitResult(store->findByTransferCode("  ")), std::nullopt);
    EXPECT_EQ(backend.requestCount(), 0);
}

// Runs the same two lookups with and without a backend. Mitt hus is found in c2 although it is not
// the first record there. Annat konto is cached for c9, outside the scope of c1 and c2, and must
// stay unfound.
TEST_F(PropertyInventoryStoreTest, TheLocalLookupSearchesOnlyTheCompaniesInScope) {
    storeCache("c9", {wire("c9", "elsewhere", "Annat konto")});
    storeCache("c2", {wire("c2", "x", "Hus X"), wire("c2", "mine", "Mitt hus")});
    test::LogCapture log;
    for (const auto& searcher : {store, offline()}) {
        const auto found =
            awaitResult(searcher->findByTransferCode(propertyTransferCode(QStringLiteral("mine"))));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, "Mitt hus");
        EXPECT_EQ(
            awaitResult(searcher->findByTransferCode(propertyTransferCode(QStringLiteral("elsewhere")))),
            std::nullopt);
    }
    // The store with a backend asks it in both lookups, and it holds neither record, which makes
    // two messages; the offline store has no backend to ask.
    EXPECT_THAT(log.matching("Failed to fetch property by transfer code"), ::testing::SizeIs(2));
}

} // namespace
} // namespace vemlok
