/*
 * Drives the quick command store against a fake HTTP backend and checks both the requests it sends
 * and the records it makes of the answers. The first fixture builds the store directly; the second
 * adds a provider container to it and reads a company's commands through the provider. The third
 * takes its store from such a container and holds a test clock, for creations whose reply is lost,
 * late or a refusal. Where a container is used, the backend token goes into the preferences before
 * the container is built.
 */
#include "await.h"
#include "backend_session.h"
#include "core/json/json_errors.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/quick_commands_routes.h"
#include "shared/config/server_config.h"
#include "shared/services/quick_commands/quick_command_store.h"
#include "shared/services/quick_commands/quick_commands_provider.h"
#include "test_clock.h"
#include "user_data_sandbox.h"
#include "wait_until.h"

#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using test::Fault;
using test::ReceivedRequest;
using test::Reply;
using Json = nlohmann::ordered_json;
using Query = QList<std::pair<QString, QString>>;
using namespace std::chrono_literals;

class QuickCommandStoreTest : public ::testing::Test {
protected:
    // Puts a fixed reply in place of the backend's own listing, for answers the fake would not
    // give by itself. The handler keeps its own copy of the JSON, so the caller's value need not
    // outlive the call.
    void answerList(Json answer) {
        backend.route("GET", "/api/quick-commands",
                      [answer](const ReceivedRequest&) { return Reply::json(answer); });
    }
    // Needs at least one request to have been received, since QList::last() may not be called on
    // an empty list.
    ReceivedRequest last() { return backend.requests().last(); }

    test::FakeBackend backend;
    QuickCommandStore store{
        ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)})};
};

TEST_F(QuickCommandStoreTest, ListSendsOnlyTheQueryItemsThatApply) {
    awaitResult(store.list());
    EXPECT_EQ(last().query, Query());
    // A company id of blanks is trimmed to nothing and then left out, so the query is the same as
    // with no filter.
    awaitResult(store.list({.companyId = QStringLiteral("   ")}));
    EXPECT_EQ(last().query, Query());
    awaitResult(store.list(
        {.companyId = QStringLiteral(" acme "), .scope = QuickCommandScope::global, .includeHidden = true}));
    // The query is a list of pairs, so the order of the items is compared as well as their values;
    // " acme " arrives trimmed.
    EXPECT_EQ(last().query, (Query{{"companyId", "acme"}, {"scope", "global"}, {"includeHidden", "true"}}));
}

TEST_F(QuickCommandStoreTest, RecordsAreReadLeniently) {
    // Five elements go in and three records come out: the number 3 and the string "text" are
    // dropped because they are not objects, and the rest keep their order.
    answerList(Json::array(
        {Json{{"id", 7}, {"title", "A"}}, 3, "text",
         Json{{"id", "q2"},
              {"scope", " GLOBAL "},
              {"key", "buller"},
              {"companyId", nullptr},
              {"groupTitle", "Vid klagomål"},
              {"body", "Mall"},
              {"isHidden", true},
              {"intervalDays", 30.9},
              {"warningDays", -2.5},
              {"repeatable", false}},
         Json{{"scope", "företag"}, {"isHidden", "true"}, {"intervalDays", "30"}, {"repeatable", 1}}}));
    const QList<QuickCommandRecord> records = awaitResult(store.list());
    ASSERT_EQ(records.size(), 3);
    // The numeric id 7 is taken as the text "7".
    EXPECT_EQ(records[0], (QuickCommandRecord{.id = "7", .title = "A"}));
    // The scope is matched without regard to blanks or case. Fractions are cut toward zero: 30.9
    // gives 30, and -2.5 gives -2 where rounding down would give -3. The null companyId counts as
    // absent.
    EXPECT_EQ(records[1], (QuickCommandRecord{.id = "q2",
                                              .scope = QuickCommandScope::global,
                                              .key = "buller",
                                              .groupTitle = "Vid klagomål",
                                              .body = "Mall",
                                              .isHidden = true,
                                              .intervalDays = 30,
                                              .warningDays = -2,
                                              .repeatable = false}));
    // An unknown scope and values of the wrong type ("true", "30", 1) are ignored one by one, so
    // the record equals a default one instead of failing the list.
    EXPECT_EQ(records[2], QuickCommandRecord());

    // A wrapped list, a null and a string that merely looks like a list are read as no commands,
    // without an exception.
    for (const Json& notAList :
         {Json{{"items", Json::array({Json{{"id", "x"}}})}}, Json(nullptr), Json("[]")}) {
        answerList(notAList);
        EXPECT_TRUE(awaitResult(store.list()).isEmpty()) << notAList.dump();
    }
}

TEST_F(QuickCommandStoreTest, CreateUpdateAndDeleteRoundTripThroughTheBackend) {
    const QuickCommandRecord created = awaitResult(store.create({.title = QStringLiteral(" Filterbyte "),
                                                                 .body = QStringLiteral("Bytte filter."),
                                                                 .companyId = QStringLiteral(" acme "),
                                                                 .groupTitle = QStringLiteral("   "),
                                                                 .intervalDays = 90}));
    // The scope is sent though the caller gave none. The company id is trimmed and the blank group
    // title left out, while the title keeps its blanks. Json is an ordered type, so the order of
    // the keys counts in this comparison too.
    EXPECT_EQ(last().json(), (Json{{"scope", "company"},
                                   {"companyId", "acme"},
                                   {"title", " Filterbyte "},
                                   {"body", "Bytte filter."},
                                   {"intervalDays", 90}}));
    EXPECT_FALSE(created.id.isEmpty());
    EXPECT_EQ(created.title, " Filterbyte ");

    const QuickCommandRecord updated = awaitResult(store.update(
        created.id,
        {.groupTitle = QStringLiteral("   "), .isHidden = true, .warningDays = 10, .repeatable = false}));
    EXPECT_EQ(last().method, "PATCH");
    // Unlike in a creation, a blank group title is sent here, as an empty string, so an update can
    // clear a title already stored. Fields the caller did not set stay out of the body.
    EXPECT_EQ(last().json(),
              (Json{{"groupTitle", ""}, {"isHidden", true}, {"warningDays", 10}, {"repeatable", false}}));
    EXPECT_EQ(updated.groupTitle, "");
    EXPECT_EQ(updated.warningDays, 10);
    // The interval was not part of the PATCH, so the 90 from the creation must survive it.
    EXPECT_EQ(updated.intervalDays, 90);

    EXPECT_TRUE(awaitResult(store.list({.companyId = QStringLiteral("acme")})).isEmpty()); // hidden now
    EXPECT_EQ(awaitResult(store.list({.companyId = QStringLiteral("acme"), .includeHidden = true})).size(),
              1);

    awaitResult(store.remove(created.id));
    EXPECT_EQ(last().method, "DELETE");
    EXPECT_TRUE(backend.state<test::QuickCommandsState>().all().isEmpty());
}

TEST_F(QuickCommandStoreTest, AnIdCannotReachAnotherPathAndFailuresReachTheCaller) {
    backend.state<test::QuickCommandsState>().put(Json{{"id", "a/b?c"}, {"title", "T"}});
    awaitResult(store.update(QStringLiteral("a/b?c"), {.title = QStringLiteral("U")}));
    // The slash and the question mark are escaped to %2F and %3F. Sent raw, the id would split
    // into a further path segment "b" and a query "c".
    EXPECT_EQ(last().rawPath, "/api/quick-commands/a%2Fb%3Fc");

    EXPECT_THROW(awaitResult(store.remove(QStringLiteral("saknas"))), ApiError);
    // A successful reply with a list where one record belongs. Listing is lenient about shape, but
    // a creation has to hand back a record and so throws.
    backend.route("POST", "/api/quick-commands",
                  [](const ReceivedRequest&) { return Reply::json(Json::array()); });
    EXPECT_THROW(awaitResult(store.create({.title = QStringLiteral("T")})), TypeError);
}

TEST_F(QuickCommandStoreTest, UpsertByKeySendsTheKeyAsOneComponentAndReplacesTheOverride) {
    const QString key = QStringLiteral("MBiD:2.0:01:O:1");
    awaitResult(store.upsertGlobalByKey(key, {.title = QStringLiteral("Ny"),
                                              .body = QStringLiteral("Text"),
                                              .groupTitle = QStringLiteral("  "),
                                              .intervalDays = 30,
                                              .repeatable = true}));
    EXPECT_EQ(last().method, "PUT");
    // The key's four colons each become %3A, while its letters, digits and dot stay as they are.
    EXPECT_EQ(last().rawPath, "/api/quick-commands/by-key/MBiD%3A2.0%3A01%3AO%3A1");
    // isHidden goes out as false though the caller did not set it, whereas a creation leaves it
    // out. The blank group title is omitted here, not sent empty as in an update.
    EXPECT_EQ(last().json(), (Json{{"title", "Ny"},
                                   {"body", "Text"},
                                   {"isHidden", false},
                                   {"intervalDays", 30},
                                   {"repeatable", true}}));

    const QuickCommandRecord hidden =
        awaitResult(store.upsertGlobalByKey(key, {.title = QStringLiteral("Ny"),
                                                  .body = QStringLiteral("Text"),
                                                  .isHidden = true,
                                                  .groupTitle = QStringLiteral(" Egen ")}));
    // The group title is trimmed to "Egen". The interval and the repeat flag are absent because
    // this call did not give them; the values from the call before are not carried over.
    EXPECT_EQ(last().json(),
              (Json{{"title", "Ny"}, {"body", "Text"}, {"isHidden", true}, {"groupTitle", "Egen"}}));
    EXPECT_EQ(hidden.key, key);
    EXPECT_TRUE(hidden.isHidden);
    // Both calls used the same key, so the second replaced the first one's command instead of
    // adding another.
    EXPECT_EQ(backend.state<test::QuickCommandsState>().all().size(), 1);

    awaitResult(store.upsertGlobalByKey(QStringLiteral("a/b (c)!*'~ ä"), {.title = QStringLiteral("T")}));
    // The slash becomes %2F, each space %20, and "ä" its two UTF-8 bytes %C3%A4. The characters (
    // ) ! * ' ~ stay unescaped, so a stricter encoder would change this path.
    EXPECT_EQ(last().rawPath, "/api/quick-commands/by-key/a%2Fb%20(c)!*'~%20%C3%A4");
}

// Inherits the backend, answerList() and last(), but reads through the provider instead of the
// inherited store.
class QuickCommandsProviderTest : public QuickCommandStoreTest {
protected:
    QList<QuickCommandRecord> commandsOf(const QString& companyId) {
        return awaitResult(container.read(quickCommandsProvider(companyId).future()));
    }

    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    // Declared between the preferences and the container: it writes to the first, and the token
    // has to be there before anything is read from the second.
    const QString token = test::storeBackendToken(backend, *preferences,
                                                  {.userId = "u1", .roleName = "admin", .companyId = "acme"});
    ProviderContainer container{{
        commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl()),
        preferenceStoreProvider.overrideWithValue(preferences),
    }};
};

TEST_F(QuickCommandsProviderTest, AsksForTheCompanysCommandsWithTheHiddenOnesAndKeepsThem) {
    // Three commands set the filter apart: a hidden global one, one of the company asked for and
    // one of another company. Only the first two may come back, "g" ahead of "c".
    backend.state<test::QuickCommandsState>().put(
        Json{{"id", "g"}, {"scope", "global"}, {"key", "buller"}, {"isHidden", true}});
    backend.state<test::QuickCommandsState>().put(
        Json{{"id", "c"}, {"scope", "company"}, {"companyId", "acme"}});
    backend.state<test::QuickCommandsState>().put(
        Json{{"id", "o"}, {"scope", "company"}, {"companyId", "annat"}});

    const QList<QuickCommandRecord> commands = commandsOf(QStringLiteral("acme"));
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].id, "g");
    EXPECT_EQ(commands[1].id, "c");
    EXPECT_EQ(last().query, (Query{{"companyId", "acme"}, {"includeHidden", "true"}}));

    // The second read is served from what the container kept, so the backend still counts one
    // request.
    commandsOf(QStringLiteral("acme"));
    EXPECT_EQ(backend.requestCount(), 1);
}

TEST_F(QuickCommandsProviderTest, AnyFailureGivesAnEmptyList) {
    backend.addFault("GET", "/api/quick-commands", Fault::withStatus(500), 10);
    EXPECT_TRUE(commandsOf(QStringLiteral("acme")).isEmpty());
    // Without this the next read would meet the 500 again and say nothing about the shape of the
    // answer.
    backend.clearFaults();
    answerList(Json{{"id", "x"}});
    // Another company id is used because the result for "acme" may already be kept by the
    // container; this one has to be fetched anew.
    EXPECT_TRUE(commandsOf(QStringLiteral("annat")).isEmpty());
}

// The run's store, with the time limits it runs with, for one who keeps the company's commands: its
// administrator.
class QuickCommandWritesTest : public ::testing::Test {
protected:
    // Counts the POST requests in the backend's log, whatever their path or outcome.
    qsizetype posted() const {
        return std::ranges::count(backend.requests(), QStringLiteral("POST"), &ReceivedRequest::method);
    }

    // As the first member, the clock is in place before the store is built and is destroyed after
    // it.
    test::TestClock clock;
    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
    const QString token = test::storeBackendToken(backend, *preferences,
                                                  {.userId = "u1", .roleName = "admin", .companyId = "acme"});
    ProviderContainer container{{
        commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl()),
        preferenceStoreProvider.overrideWithValue(preferences),
    }};
    std::shared_ptr<QuickCommandStore> store = container.read(quickCommandStoreProvider);
};

// "Nytt kortkommando" stored by the backend whose answer never arrives is found by what was sent and told
// done; sent once, it makes one command. A refusal stores none.
TEST_F(QuickCommandWritesTest, ANewCommandIsStoredOnceAndToldAsItEnded) {
    // "stored" is how many commands the backend must hold afterwards. "refusal" is the status the
    // ApiError must carry, and is empty when the creation has to succeed.
    struct Case {
        const char* name;
        Fault fault;
        qsizetype stored;
        std::optional<int> refusal;
    };
    const Case cases[] = {
        {"answer lost", Fault::answerLost(), 1, std::nullopt},
        {"answered after the receive limit", Fault::answeredLate(2s), 1, std::nullopt},
        {"refused", Fault::withStatus(403), 0, 403},
    };
    auto& commands = backend.state<test::QuickCommandsState>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts with no commands, so the counts below concern this round's creation
        // alone.
        commands.clear();
        backend.addFault("POST", "/api/quick-commands", c.fault);
        // The request log runs on through the rounds, so a round is judged by the difference: the
        // refused case, for instance, starts at 2 and must end at 3.
        const qsizetype postedBefore = posted();
        try {
            const QuickCommandRecord created =
                test::awaitAdvancing(clock, store->create({.title = QStringLiteral("Filterbyte"),
                                                           .body = QStringLiteral("Bytte filter."),
                                                           .companyId = QStringLiteral("acme")}));
            // Reaching this line means the creation returned a record, which fails the case if a
            // refusal was expected.
            EXPECT_FALSE(c.refusal) << "told done";
            ASSERT_EQ(commands.all().size(), 1);
            // The backend gave this id. When the reply was lost, the store can only have it from
            // looking the command up afterwards.
            EXPECT_EQ(created.id, test::textOf(commands.all().first(), "id"));
            EXPECT_EQ(created.title, "Filterbyte");
        } catch (const ApiError& error) {
            // An empty optional equals no number, so an ApiError in a case that should succeed
            // fails here as well.
            EXPECT_EQ(error.statusCode(), c.refusal);
        }
        // Checked outside the try block so that it holds for a returned record and for a refusal
        // alike.
        EXPECT_EQ(commands.all().size(), c.stored);
        EXPECT_EQ(posted() - postedBefore, 1) << "never sent a second time";
    }
}

} // namespace
} // namespace vemlok
