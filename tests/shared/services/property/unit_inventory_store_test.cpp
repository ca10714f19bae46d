/*
 * Checks how the unit inventory store picks between the backend's answer and the cached text in
 * preferences. The tests seed that text, the fake backend's units or both, load company c1 and
 * look at which units come back. Two stores share one preference store: the first has an API
 * client, the second a null one, so the second shows what the cache holds after the first has run.
 */
#include "backend_session.h"
#include "await.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "log_capture.h"
#include "shared/services/property/unit_inventory_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using Json = nlohmann::ordered_json;

Json unit(const char* fingerprint, const char* identifier) {
    return Json{{"fingerprint", fingerprint}, {"companyId", "c1"}, {"unitIdentifier", identifier}};
}

QStringList identifiers(const QList<UnitInventoryRecordModel>& units) {
    QStringList list;
    for (const UnitInventoryRecordModel& u : units)
        list.append(u.unitIdentifier);
    return list;
}

class UnitInventoryStoreTest : public ::testing::Test {
protected:
    void storeCache(const char* text) {
        // The key ends in the company id the tests load, so this text is what a load of "c1" falls
        // back on.
        awaitResult(preferences->setString("vq_unit_inventory_c1", QString::fromUtf8(text)));
    }
    std::optional<QString> cacheText() { return awaitResult(preferences->getString("vq_unit_inventory_c1")); }

    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
    // Declared after the preferences and the backend because members are built in order and this
    // one uses both.
    UnitInventoryStore store{preferences, ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)})};
    UnitInventoryStore offline{preferences, nullptr};
};

TEST_F(UnitInventoryStoreTest, TheBackendsAnswerReplacesTheCache) {
    storeCache(R"([{"fingerprint":"old","companyId":"c1","unitIdentifier":"0901"}])");
    backend.state<test::UnitsState>().put(unit("u1", "1001"));
    backend.state<test::UnitsState>().put(unit("u2", "1002"));
    EXPECT_EQ(identifiers(awaitResult(store.load("c1"))), QStringList({"1001", "1002"}));
    // Without a client these units can only come from the cache, so the first load wrote them
    // there and dropped 0901.
    EXPECT_EQ(identifiers(awaitResult(offline.load("c1"))), QStringList({"1001", "1002"}));
}

TEST_F(UnitInventoryStoreTest, WithoutTheBackendTheCacheAnswersAndStaysAsItIs) {
    // The 7 is no unit and is skipped on reading, yet it stays in the text, so a load that wrote
    // its result back would show.
    const char* cached = R"([{"fingerprint":"u1","companyId":"c1","unitIdentifier":"1001"},7])";
    storeCache(cached);
    EXPECT_EQ(identifiers(awaitResult(offline.load("c1"))), QStringList({"1001"}));
    EXPECT_EQ(cacheText(), QString::fromUtf8(cached));
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(UnitInventoryStoreTest, OneMalformedUnitFailsTheFetchAndTheCacheAnswers) {
    const char* cached = R"([{"fingerprint":"u1","companyId":"c1","unitIdentifier":"1001"}])";
    storeCache(cached);
    backend.state<test::UnitsState>().put(unit("u2", "1002"));
    // With no unitIdentifier this unit sinks the whole answer: 1002 is well formed but is not
    // returned either.
    backend.state<test::UnitsState>().put(Json{{"fingerprint", "u3"}, {"companyId", "c1"}});
    test::LogCapture log;
    EXPECT_EQ(identifiers(awaitResult(store.load("c1"))), QStringList({"1001"}));
    EXPECT_EQ(cacheText(), QString::fromUtf8(cached));
    EXPECT_EQ(log.matching("Failed to fetch remote unit inventory").size(), 1);
}

TEST_F(UnitInventoryStoreTest, AnUnreadableCacheReadsAsEmpty) {
    // An object in place of a list, a unit with a number as fingerprint and broken JSON give no
    // units rather than an exception.
    for (const char* text : {"", "{}", "[{\"fingerprint\":7}]", "[oops"}) {
        SCOPED_TRACE(text);
        storeCache(text);
        EXPECT_TRUE(awaitResult(offline.load("c1")).isEmpty());
    }
}

} // namespace
} // namespace vemlok
