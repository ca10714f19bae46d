/*
 * Exercises CompanyStore against a fake backend and a temporary preference folder. A listing
 * answers from the cached copy when there is a non-empty one and refreshes it in the background;
 * otherwise it waits for the backend and stores that answer. Creating and deleting go to the
 * backend first and then adjust the copy. Because the refresh outlives the call that started it,
 * tests wait for it before they judge the cache.
 */
#include "await.h"
#include "backend_session.h"
#include "core/error.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/companies_routes.h"
#include "fake_backend/fake_backend.h"
#include "shared/services/company/company_store.h"
#include "shared/services/network/network_exceptions.h"
#include "wait_until.h"

#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using Json = nlohmann::ordered_json;

QStringList ids(const QList<CompanyRecord>& companies) {
    QStringList list;
    for (const CompanyRecord& c : companies)
        list.append(c.id);
    return list;
}

class CompanyStoreTest : public ::testing::Test {
protected:
    // The base URL is a parameter so that a test can build a store that reaches no backend yet
    // shares the cache with the fixture's own store.
    std::shared_ptr<CompanyStore> storeAt(const QString& baseUrl) {
        return std::make_shared<CompanyStore>(
            ApiClient::create({.baseUrl = baseUrl, .headers = test::bearerHeaders(backend)}), preferences);
    }
    void storeCache(const char* text) { awaitResult(preferences->setString("vq_companies_cache", text)); }
    // "none" means that nothing is cached, which differs from a cached empty list, "[]".
    QString cacheText() { return awaitResult(preferences->getString("vq_companies_cache")).value_or("none"); }
    void serve(std::initializer_list<const char*> companyIds) {
        for (const char* id : companyIds)
            backend.state<test::CompaniesState>().put(Json{{"id", id}, {"name", id}});
    }
    // The refresh writes the cache after the listing has answered, so this polls for up to five
    // seconds.
    void waitForCache(const QString& text) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return cacheText() == text; }, 5000)) << cacheText().toStdString();
    }

    // Order matters: the preferences live in the folder, and the store uses both them and the
    // backend's URL, so it comes last and is destroyed first.
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
    std::shared_ptr<CompanyStore> store = storeAt(backend.baseUrl());
};

TEST_F(CompanyStoreTest, TheCopyAnswersAtOnceAndTheBackgroundRefreshReplacesIt) {
    storeCache(R"([{"id":"a","name":"A","originalAdminUserId":null}])");
    EXPECT_EQ(ids(awaitResult(storeAt("http://127.0.0.1:1")->listCompanies())), QStringList({"a"}));

    serve({"b", "c"});
    // The backend already has b and c, yet the old copy answers this call; the new list shows once
    // the refresh has replaced the copy.
    EXPECT_EQ(ids(awaitResult(store->listCompanies())), QStringList({"a"}));
    waitForCache(R"([{"id":"b","name":"b","originalAdminUserId":null,"originalAdminEmail":null,)"
                 R"("originalAdminDisplayName":null},{"id":"c","name":"c","originalAdminUserId":null,)"
                 R"("originalAdminEmail":null,"originalAdminDisplayName":null}])");
    EXPECT_EQ(ids(awaitResult(store->listCompanies())), QStringList({"b", "c"}));
}

TEST_F(CompanyStoreTest, WithoutACopyTheBackendsListIsStoredEvenWhenEmpty) {
    EXPECT_TRUE(awaitResult(store->listCompanies()).isEmpty());
    EXPECT_EQ(cacheText(), "[]");
    // An empty copy doesn't count as an answer: the second listing goes to the backend and finds
    // a.
    serve({"a"});
    EXPECT_EQ(ids(awaitResult(store->listCompanies())), QStringList({"a"}));
}

TEST_F(CompanyStoreTest, AnAnswerThatIsNotAListLeavesTheCopyAlone) {
    // The list is wrapped in an object, which is refused: without a copy the listing fails, and
    // with one the refresh changes nothing.
    backend.route("GET", "/api/companies", [](const test::ReceivedRequest&) {
        return test::Reply::json({{"companies", Json::array()}});
    });
    EXPECT_THROW(awaitResult(store->listCompanies()), NetworkUnavailableException);

    const char* copy = R"([{"id":"a","name":"A"}])";
    storeCache(copy);
    EXPECT_EQ(ids(awaitResult(store->listCompanies())), QStringList({"a"}));
    // One request from the failed listing and one from the refresh. A look at the cache before the
    // refresh had ended would prove nothing.
    ASSERT_TRUE(backend.waitForRequests(2));
    // The refresh behind the copy's answer holds the store until it has ended.
    ASSERT_TRUE(test::waitUntil([&] { return store.use_count() == 1; }));
    EXPECT_EQ(cacheText(), copy);
}

TEST_F(CompanyStoreTest, NeitherBackendNorCopyFailsWithTheSwedishMessage) {
    // Text that can't be parsed counts as no copy, so the caller sees the network message and not
    // a parse error.
    storeCache("not json");
    EXPECT_THAT([&] { awaitResult(storeAt("http://127.0.0.1:1")->listCompanies()); },
                ::testing::ThrowsMessage<NetworkUnavailableException>(
                    ::testing::StrEq("Anslut till internet för att hämta företag.")));
}

TEST_F(CompanyStoreTest, RecordsTakeTheTextOfEachValue) {
    // The number 42 becomes "42"; null becomes an empty name, but nullopt for the optional admin
    // id.
    const CompanyRecord company = CompanyRecord::fromJson(Json{{"id", 42},
                                                               {"name", nullptr},
                                                               {"originalAdminEmail", "karin@example.se"},
                                                               {"originalAdminUserId", nullptr}});
    EXPECT_EQ(company.id, "42");
    EXPECT_EQ(company.name, "");
    EXPECT_EQ(company.originalAdminUserId, std::nullopt);
    EXPECT_EQ(company.originalAdminEmail, "karin@example.se");
}

TEST_F(CompanyStoreTest, CreateAndChangeSendTheirValuesAndReadTheAnswer) {
    // createCompany sends the id as given, spaces included, while setOriginalAdmin trims and
    // lowercases it: " ACME " goes to acme.
    const CompanyRecord created = awaitResult(store->createCompany(" Ny AB ", "Ny AB"));
    EXPECT_EQ(backend.requests().last().json(), (Json{{"id", " Ny AB "}, {"name", "Ny AB"}}));
    EXPECT_EQ(created.id, " Ny AB ");

    serve({"acme"});
    const CompanyRecord changed = awaitResult(store->setOriginalAdmin(" ACME ", "u1"));
    EXPECT_EQ(backend.requests().last().rawPath, "/api/companies/acme/original-admin");
    EXPECT_EQ(changed.originalAdminUserId, "u1");

    backend.route("POST", "/api/companies",
                  [](const test::ReceivedRequest&) { return test::Reply::json(Json::array()); });
    EXPECT_THAT([&] { awaitResult(store->createCompany("x", "X")); },
                ::testing::ThrowsMessage<Error>(
                    ::testing::StrEq("Ogiltigt svar från servern vid skapande av företag.")));
}

TEST_F(CompanyStoreTest, ACreatedCompanyJoinsTheCopyThatAnswersTheNextListing) {
    storeCache("[]"); // an empty copy is left for the backend to fill whole
    // Adding ny2 to it would leave a one-company copy that answers the next listing as if it were
    // complete.
    awaitResult(store->createCompany("ny2", "Ny 2"));
    EXPECT_EQ(cacheText(), "[]");

    storeCache(R"([{"id":"a","name":"A"}])");
    awaitResult(store->createCompany("ny", "Ny AB"));
    // The backend holds ny2 and ny but no a, so this answer has to come from the copy.
    EXPECT_EQ(ids(awaitResult(store->listCompanies())), QStringList({"a", "ny"}));
    ASSERT_TRUE(backend.waitForRequests(3)); // the refresh behind the copy's answer
    ASSERT_TRUE(test::waitUntil([&] { return store.use_count() == 1; }));
}

TEST_F(CompanyStoreTest, DeleteSendsTheNormalizedIdAndDropsItFromTheCopy) {
    serve({"acme"});
    // The cached id is matched in normalized form, so " Acme " goes when acme is deleted.
    storeCache(R"([{"id":" Acme ","name":"Acme"},{"id":"b","name":"B"}])");
    awaitResult(store->deleteCompany(" ACME "));
    EXPECT_EQ(backend.requests().last().method, "DELETE");
    EXPECT_EQ(backend.requests().last().rawPath, "/api/companies/acme");
    EXPECT_EQ(cacheText(), R"([{"id":"b","name":"B","originalAdminUserId":null,"originalAdminEmail":null,)"
                           R"("originalAdminDisplayName":null}])");

    backend.clearRequests();
    // A blank id is refused before a request is made. An id that is cached but unknown to the
    // backend fails too, and stays in the copy.
    EXPECT_THROW(awaitResult(store->deleteCompany("  ")), std::invalid_argument);
    EXPECT_EQ(backend.requestCount(), 0);
    EXPECT_THROW(awaitResult(store->deleteCompany("b")), ApiError); // the backend has no "b"
    EXPECT_THAT(cacheText().toStdString(), ::testing::HasSubstr("\"b\""));
}

// Counts requests by method, so a test can tell a repeated write from a lookup.
qsizetype sentOf(const QList<test::ReceivedRequest>& requests, const char* method) {
    return std::ranges::count(requests, QString::fromLatin1(method), &test::ReceivedRequest::method);
}

// A write whose answer is lost is done once and reaches the copy; one the backend refuses changes neither.
TEST_F(CompanyStoreTest, WritesWhoseAnswersAreLostAreDoneOnceAndRefusedOnesChangeNothing) {
    // The copy must be non-empty here, since a created company doesn't join an empty one.
    storeCache(R"([{"id":"a","name":"A"}])");
    backend.addFault("POST", "/api/companies", test::Fault::answerLost());
    const CompanyRecord created = awaitResult(store->createCompany("ny", "Ny AB"));
    EXPECT_EQ(created.id, "ny");
    EXPECT_EQ(created.name, "Ny AB");
    EXPECT_EQ(sentOf(backend.requests(), "POST"), 1) << "found, not sent again";
    EXPECT_THAT(cacheText().toStdString(), ::testing::HasSubstr(R"("id":"ny")"));

    backend.addFault("PATCH", "/api/companies/:id/original-admin", test::Fault::answerLost());
    EXPECT_EQ(awaitResult(store->setOriginalAdmin("ny", "u1")).originalAdminUserId, "u1");

    backend.addFault("DELETE", "/api/companies/:id", test::Fault::answerLost());
    awaitResult(store->deleteCompany("ny"));
    // The not-found answer to the repeated delete counts as success, unlike the first-try delete
    // of "b" in the test above, where nothing had been removed.
    EXPECT_EQ(sentOf(backend.requests(), "DELETE"), 2) << "sent again, and found gone";
    EXPECT_FALSE(backend.state<test::CompaniesState>().find("ny"));
    EXPECT_THAT(cacheText().toStdString(), ::testing::Not(::testing::HasSubstr(R"("id":"ny")")));

    // Taken after the earlier writes, so the refused create is compared with the latest copy.
    const QString copy = cacheText();
    backend.addFault("POST", "/api/companies", test::Fault::withStatus(403));
    EXPECT_THROW(awaitResult(store->createCompany("nej", "Nej AB")), ApiError);
    EXPECT_FALSE(backend.state<test::CompaniesState>().find("nej"));
    EXPECT_EQ(cacheText(), copy);
}

} // namespace
} // namespace vemlok
