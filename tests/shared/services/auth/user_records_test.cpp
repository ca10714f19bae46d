/*
 * Tests reading user records from JSON and managing accounts through AuthUserStore against a fake
 * backend. The first tests cover the record alone: defaults, normalising and type errors. The
 * store tests then sign in, which leaves a session in the preferences shared with the store's
 * client, and compare what is sent, what is returned and what the backend holds afterwards.
 * Further tests lose or delay the answer to a change, and check that no one can manage an account
 * with more access than their own. Sign-in requests are cleared from the backend's record, so
 * request counts cover just the operation under test.
 */
#include "answer_dropping_proxy.h"
#include "await.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/network/api_error.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/companies_routes.h"
#include "fake_backend/fake_backend.h"
#include "qt_printers.h"
#include "shared/config/master_admin_email.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/company/company_store.h"
#include "shared/services/network/commit_api_dio.h"
#include "user_data_sandbox.h"
#include "wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::Account;
using test::ReceivedRequest;
using test::Reply;
using Json = nlohmann::ordered_json;

// The fields stand in the order used by the table's brace initialisers, so moving one shifts the
// expected values of every case.
struct Expected {
    QString id;
    QString email;
    std::optional<QString> displayName;
    QString roleName;
    QString companyId;
    QStringList permittedCompanyIds;
    QStringList permittedPropertyIds;
};

TEST(AuthUserRecordReading, FillsWhatIsMissingAndNormalisesWhatIsThere) {
    // The company list a record gets when permittedCompanyIds is absent, an empty text, a number
    // or an object. An empty array is a real answer and stays empty.
    const QStringList stub{QStringLiteral("company_stub")};
    struct Case {
        const char* name;
        Json json;
        Expected expected;
    };
    const Case cases[] = {
        {"complete",
         {{"id", "u1"},
          {"email", "  Karin@Example.SE "},
          {"displayName", " Karin "},
          {"roleName", "admin"},
          {"companyId", "c1"},
          {"permittedCompanyIds", {"c1", " c2 ", ""}},
          {"permittedPropertyIds", {"p1"}}},
         {"u1", "karin@example.se", " Karin ", "admin", "c1", {"c1", "c2"}, {"p1"}}},
        {"only an e-mail",
         {{"email", "a@b.se"}},
         {"a@b.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", stub, {}}},
        {"id falls back to the e-mail as given",
         {{"email", " A@B.se"}, {"id", nullptr}},
         {" A@B.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", stub, {}}},
        {"role instead of roleName",
         {{"email", "a@b.se"}, {"role", "esg"}},
         {"a@b.se", "a@b.se", std::nullopt, "esg", "company_stub", stub, {}}},
        {"roleName before role",
         {{"email", "a@b.se"}, {"roleName", "ekonomi"}, {"role", "esg"}},
         {"a@b.se", "a@b.se", std::nullopt, "ekonomi", "company_stub", stub, {}}},
        {"comma-separated ids",
         {{"email", "a@b.se"}, {"permittedCompanyIds", " c1, c2,,c3 "}, {"permittedPropertyIds", "p1,p2"}},
         {"a@b.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", {"c1", "c2", "c3"}, {"p1", "p2"}}},
        {"empty array means none",
         {{"email", "a@b.se"}, {"permittedCompanyIds", Json::array()}},
         {"a@b.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", {}, {}}},
        {"empty text means the default",
         {{"email", "a@b.se"}, {"permittedCompanyIds", ""}},
         {"a@b.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", stub, {}}},
        {"numbers in an array become texts",
         {{"email", "a@b.se"}, {"permittedCompanyIds", {7, "c"}}},
         {"a@b.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", {"7", "c"}, {}}},
        {"a number or an object means the default",
         {{"email", "a@b.se"}, {"permittedCompanyIds", 5}, {"permittedPropertyIds", {{"x", 1}}}},
         {"a@b.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", stub, {}}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure below, since the same seven checks run for every
        // row.
        SCOPED_TRACE(c.name);
        const AuthUserRecord record = AuthUserRecord::fromJson(c.json);
        EXPECT_EQ(record.id(), c.expected.id);
        EXPECT_EQ(record.email(), c.expected.email);
        EXPECT_EQ(record.displayName(), c.expected.displayName);
        EXPECT_EQ(record.roleName(), c.expected.roleName);
        EXPECT_EQ(record.companyId(), c.expected.companyId);
        EXPECT_EQ(record.permittedCompanyIds(), c.expected.permittedCompanyIds);
        EXPECT_EQ(record.permittedPropertyIds(), c.expected.permittedPropertyIds);
    }
}

TEST(AuthUserRecordReading, WrongTypesAndAMissingEmailAreTypeErrors) {
    // The e-mail has no fallback, so null is as bad as absent. A null id falls back to the e-mail,
    // but a number there is an error, although numbers inside an id list are turned into texts.
    // The last case is a valid user wrapped in a list.
    const Json cases[] = {
        Json{{"id", "u1"}},
        Json{{"email", nullptr}},
        Json{{"email", 12}},
        Json{{"email", "a@b.se"}, {"id", 12}},
        Json{{"email", "a@b.se"}, {"roleName", false}},
        Json::array({Json{{"email", "a@b.se"}}}),
    };
    for (const Json& json : cases)
        EXPECT_THROW(AuthUserRecord::fromJson(json), TypeError) << json.dump();
}

TEST(AuthUserRecordReading, WritesEveryKeyInOrder) {
    const auto record = AuthUserRecord::fromJson({{"email", "a@b.se"}, {"permittedPropertyIds", {"p"}}});
    // Comparing the dumped text, not the parsed values, also fixes the key order. Defaults are
    // written out like given values, and a missing display name appears as null instead of being
    // left out.
    EXPECT_EQ(
        record.toJson().dump(),
        R"({"id":"a@b.se","email":"a@b.se","displayName":null,"roleName":"forvaltare",)"
        R"("companyId":"company_stub","permittedCompanyIds":["company_stub"],"permittedPropertyIds":["p"]})");
}

// Signs in once per test as the master administrator and leaves two accounts in the backend, one
// in each of the companies c1 and c2.
class AuthUserStoreTest : public ::testing::Test {
protected:
    AuthUserStoreTest() {
        auto& accounts = backend.state<test::AccountsState>();
        // The master administrator, who manages the accounts of every company.
        accounts.addAccount({.userId = "admin-1",
                             .email = masterAdminEmail(),
                             .password = "pw",
                             .displayName = "Astrid",
                             .roleName = "admin",
                             .companyId = "c1",
                             .permittedCompanyIds = {"c1"}});
        // The slash and question mark in this id would split the request path if sent as they are,
        // which makes it a check on the encoding.
        accounts.addAccount({.userId = "a/b?c",
                             .email = "odd@example.se",
                             .password = "pw",
                             .roleName = "esg",
                             .companyId = "c2",
                             .permittedCompanyIds = {"c2"}});
        // The provider can go once the constructor ends: the store's client works from the same
        // preferences, where the session was left.
        EmailPasswordAuthProvider auth(preferences, backend.baseUrl());
        test::awaitResult(auth.signInEmailPassword(masterAdminEmail(), "pw"));
        // Drops the sign-in request, so that a test's counts start from zero.
        backend.clearRequests();
    }

    // Returns a copy, as constLast refers into the list. At least one request must have been
    // recorded, so callers check the count first.
    ReceivedRequest lastRequest() const { return backend.requests().constLast(); }

    // The access handed to the store with each change. It is separate from the signed-in session,
    // which is what the backend goes by.
    const RbacContext admin{.role = Role::admin, .companyId = "c1", .companyIds = {"c1"}};
    // Matches the second account added in the constructor, as the store takes a whole record and
    // not just an id.
    const AuthUserRecord odd{"a/b?c", "odd@example.se", std::nullopt, "esg", "c2", {"c2"}, {}};

    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
    // Stands last because its client needs the preferences and the running backend's address.
    AuthUserStore store{createCommitApiClient(preferences, backend.baseUrl(), {5s, 5s})};
};

TEST_F(AuthUserStoreTest, EachOperationSendsItsRequest) {
    // The raw path is compared before decoding, so that the escapes show, and the body as exact
    // bytes, so that key order and left-out keys count too.
    struct Case {
        const char* name;
        std::function<void()> call;
        QString method;
        QString rawPath;
        QList<std::pair<QString, QString>> query;
        QByteArray body;
    };
    // The cases share one backend and run in order. The delete has to follow both updates, since
    // it removes the account they change.
    const Case cases[] = {
        {"users of a company",
         [&] { test::awaitResult(store.loadUsers("c1")); },
         "GET",
         "/api/users",
         {{"companyId", "c1"}},
         {}},
        {"all users", [&] { test::awaitResult(store.loadUsers("")); }, "GET", "/api/users", {}, {}},
        {"create",
         [&] {
             // The e-mail goes out trimmed and lowercased, but the password keeps its spaces,
             // because there they are part of the secret.
             test::awaitResult(store.createUser({.companyId = "c1",
                                                 .displayName = "Ny Person",
                                                 .email = " Ny@Example.se",
                                                 .password = " pw ",
                                                 .permittedCompanyIds = {"c1", "c3"},
                                                 .roleName = "esg"},
                                                admin));
         },
         "POST",
         "/api/users",
         {},
         R"({"email":"ny@example.se","displayName":"Ny Person","roleName":"esg","companyId":"c1",)"
         R"("permittedCompanyIds":["c1","c3"],"permittedPropertyIds":[],"password":" pw "})"},
        {"create without a display name",
         [&] {
             // An empty display name is left out of a create. Registering differs: there an empty
             // name that was given is sent as an empty text, and just a name not given at all is
             // left out.
             test::awaitResult(store.createUser({.companyId = "c1",
                                                 .displayName = "",
                                                 .email = "ny2@example.se",
                                                 .password = "pw",
                                                 .roleName = "esg"},
                                                admin));
         },
         "POST",
         "/api/users",
         {},
         R"({"email":"ny2@example.se","roleName":"esg","companyId":"c1","permittedCompanyIds":[],"permittedPropertyIds":[],"password":"pw"})"},
        {"new password only",
         [&] { test::awaitResult(store.updateUser(odd, admin, " new pw ")); },
         "PATCH",
         "/api/users/a%2Fb%3Fc",
         {},
         R"({"password":" new pw "})"},
        {"new e-mail only",
         [&] { test::awaitResult(store.updateUser(odd, admin, std::nullopt, "  Odd2@Example.SE ")); },
         "PATCH",
         "/api/users/a%2Fb%3Fc",
         {},
         R"({"email":"odd2@example.se"})"},
        {"delete",
         [&] { test::awaitResult(store.deleteUser(odd, admin)); },
         "DELETE",
         "/api/users/a%2Fb%3Fc",
         {},
         {}},
        {"register",
         [&] { test::awaitResult(store.registerPrivate("p@example.se", "pw")); },
         "POST",
         "/api/auth/register",
         {},
         R"({"email":"p@example.se","password":"pw"})"},
        {"register with an empty display name",
         [&] { test::awaitResult(store.registerPrivate("q@example.se", "pw", "")); },
         "POST",
         "/api/auth/register",
         {},
         R"({"email":"q@example.se","password":"pw","displayName":""})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        c.call();
        // Stops the test here if nothing was sent, as lastRequest would otherwise read from an
        // empty list. A count above one would mean an unexpected extra request.
        ASSERT_EQ(backend.requestCount(), 1);
        const ReceivedRequest sent = lastRequest();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.rawPath, c.rawPath);
        EXPECT_EQ(sent.query, c.query);
        EXPECT_EQ(sent.body, c.body);
    }
    // The path a%2Fb%3Fc has to be decoded back to a/b?c for the right account to disappear, so
    // this confirms the encoding from the receiving side.
    EXPECT_FALSE(backend.state<test::AccountsState>().account("a/b?c")) << "deleted through the encoded id";
}

TEST_F(AuthUserStoreTest, ReadsTheBackendsAnswers) {
    // Of the two stored accounts just admin-1 belongs to c1; without a company both are returned.
    const QList<AuthUserRecord> inC1 = test::awaitResult(store.loadUsers("c1"));
    ASSERT_EQ(inC1.size(), 1);
    EXPECT_EQ(inC1[0].id(), "admin-1");
    EXPECT_EQ(inC1[0].displayName(), "Astrid");
    EXPECT_EQ(test::awaitResult(store.loadUsers()).size(), 2);

    const AuthUserRecord created = test::awaitResult(store.createUser(
        {.companyId = "c1", .email = "Ny@Example.se", .password = "pw", .roleName = "esg"}, admin));
    // The returned record has the normalised e-mail and an id that the caller did not supply.
    EXPECT_EQ(created.email(), "ny@example.se");
    EXPECT_FALSE(created.id().isEmpty());

    const AuthUserRecord updated =
        test::awaitResult(store.updateUser(odd, admin, std::nullopt, "odd2@example.se"));
    // The id is unchanged while the e-mail is the new one, so the result reflects the update and
    // not the record passed in.
    EXPECT_EQ(updated.id(), "a/b?c");
    EXPECT_EQ(updated.email(), "odd2@example.se");
}

// Each new route for the same method and path takes the place of the one before, so the steps
// depend on their order.
TEST_F(AuthUserStoreTest, OddAnswersAndFailures) {
    backend.route("GET", "/api/users", [](const ReceivedRequest&) {
        return Reply::json({{"users", Json::array()}});
    });
    EXPECT_TRUE(test::awaitResult(store.loadUsers()).isEmpty()) << "an answer that is not a list";

    // Elements that are not objects are passed over: of the number, the text, the user and the
    // null, one user remains.
    backend.route("GET", "/api/users", [](const ReceivedRequest&) {
        return Reply::json(Json::array({1, "x", {{"email", "a@b.se"}}, nullptr}));
    });
    EXPECT_EQ(test::awaitResult(store.loadUsers()).size(), 1) << "elements that are not objects are skipped";

    // An object without an e-mail is not skipped like the null above. It is taken for a user that
    // cannot be read, and the error reaches the caller.
    backend.route("GET", "/api/users", [](const ReceivedRequest&) {
        return Reply::json(Json::array({{{"id", "u"}}}));
    });
    EXPECT_THROW(test::awaitResult(store.loadUsers()), TypeError) << "one unreadable user fails the list";

    // The status says created, but a list is no user record, so a successful status does not spare
    // the body from being checked.
    backend.route("POST", "/api/users",
                  [](const ReceivedRequest&) { return Reply::json(Json::array(), 201); });
    EXPECT_THROW(test::awaitResult(store.createUser({.email = "x@y.se", .password = "pw"}, admin)),
                 TypeError);

    // Clears the earlier requests, so that the zero below proves that an update without any field
    // is turned down before sending.
    backend.clearRequests();
    try {
        test::awaitResult(store.updateUser(odd, admin, std::nullopt));
        // Reached when no exception came; without it a silent success would pass the test.
        ADD_FAILURE() << "updated";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "No fields provided for updateUser");
    }
    EXPECT_EQ(backend.requestCount(), 0);

    // An account the backend does not hold, at the first send, is the caller's to tell.
    try {
        // Compare the lost-answer cases below, where a removal is sent twice and counts as done
        // although the account is gone by the second send. Here the first send already finds
        // nothing, so the 404 is passed on.
        test::awaitResult(store.deleteUser(
            AuthUserRecord("nobody", "nobody@example.se", std::nullopt, "esg", "c2", {}, {}), admin));
        ADD_FAILURE() << "deleted";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 404);
    }
}

// How the answer to an account change goes astray.
enum class Astray {
    // The backend receives and carries out the change, but the connection ends before any of the
    // answer arrives.
    cutBeforeItsFirstByte,
    // The change is made, but the answer comes later than the client is willing to wait.
    pastTheReceiveLimit,
    // The answer is cut and the user list fails as well, so reading back cannot settle whether the
    // change was made.
    cutAndTheUsersUnreadable,
    unavailable, // 503: nothing done
    forbidden,   // 403: nothing done
};

// What the caller learns: a normal return is done, WriteOutcomeUnknown is unknown, and any other
// standard exception counts as refused.
enum class Told { done, refused, unknown };

struct AstrayCase {
    const char* name;
    Astray answer;
    bool creates; // else deletes
    Told told;
    int sends; // of the create or the delete
};

// Builds on the store fixture for its signed-in administrator and backend, and runs the one test
// body once per case.
class AstrayAccountAnswerTest : public AuthUserStoreTest, public ::testing::WithParamInterface<AstrayCase> {};

// Created or deleted once, and told as it happened: a lost or late answer is read back from the
// backend, or the removal sent again, before anyone is told it failed; a refusal changes nothing.
TEST_P(AstrayAccountAnswerTest, ChangesOnceAndTellsWhatTheBackendHolds) {
    const AstrayCase& c = GetParam();
    const QString method = c.creates ? QStringLiteral("POST") : QStringLiteral("DELETE");
    // Faults are set on the route pattern, with :id for any user, while the proxy further down is
    // given the actual path ending in u2.
    const QString pattern = c.creates ? QStringLiteral("/api/users") : QStringLiteral("/api/users/:id");
    // Sits between client and backend, but is used just in the cut cases, where baseUrl is pointed
    // at it. It has to outlive the store that talks through it.
    test::AnswerDroppingProxy proxy(backend.port());
    QString baseUrl = backend.baseUrl();
    switch (c.answer) {
    case Astray::cutAndTheUsersUnreadable:
        // The fault is set for ten requests, so that repeated attempts to read the list back fail
        // too. The case then goes on to have the answer cut as well.
        backend.addFault("GET", "/api/users", test::Fault::withStatus(500), 10);
        [[fallthrough]];
    case Astray::cutBeforeItsFirstByte:
        proxy.dropAnswers(method.toLatin1(), c.creates ? "/api/users" : "/api/users/u2");
        baseUrl = proxy.baseUrl();
        break;
    case Astray::pastTheReceiveLimit:
        // A minute on the test clock is beyond the client's receive limit, so the client gives up
        // on an answer that is still on its way.
        backend.addFault(method, pattern, test::Fault::answeredLate(std::chrono::minutes(1)));
        break;
    case Astray::unavailable:
        backend.addFault(method, pattern, test::Fault::withStatus(503));
        break;
    case Astray::forbidden:
        backend.addFault(method, pattern, test::Fault::withStatus(403));
        break;
    }
    // A store of its own instead of the fixture's, because the address depends on the case and the
    // time limits are those of the company store.
    AuthUserStore users{createCommitApiClient(preferences, baseUrl, companyStoreTimeouts)};
    const AuthUserRecord colleague{"u2", "kollega@example.se", std::nullopt, "forvaltare", "c1", {"c1"}, {}};
    // A removal needs an account to remove. For a create it must be absent, or finding it at the
    // end would prove nothing.
    if (!c.creates)
        backend.state<test::AccountsState>().addAccount({.userId = "u2",
                                                         .email = "kollega@example.se",
                                                         .password = "pw",
                                                         .roleName = "forvaltare",
                                                         .companyId = "c1",
                                                         .permittedCompanyIds = {"c1"}});
    // Made just here, after the fixture's sign-in and the setup are finished, so that the moved
    // clock touches the change alone.
    test::TestClock clock;
    Told told = Told::done;
    try {
        // The clock moves on so that the client's limits and the write path's pauses pass.
        if (c.creates)
            test::awaitAdvancing(clock, users.createUser({.companyId = "c1",
                                                          .email = " Kollega@Example.se",
                                                          .password = "hemligt",
                                                          .permittedCompanyIds = {"c1"},
                                                          .roleName = "forvaltare"},
                                                         admin));
        else
            test::awaitAdvancing(clock, users.deleteUser(colleague, admin));
    } catch (const WriteOutcomeUnknown&) {
        // Caught ahead of the general handler, so that an outcome nobody could establish is told
        // apart from a refusal.
        told = Told::unknown;
    } catch (const std::exception&) {
        told = Told::refused;
    }
    EXPECT_EQ(told, c.told);
    // An unknown outcome counts as changed: in that case the backend did create the account, and
    // just the caller could not learn it.
    const bool changed = c.told != Told::refused;
    const bool held = backend.state<test::AccountsState>().accountByEmail("kollega@example.se").has_value();
    // Covers all four outcomes in one comparison. A create that went through and a removal that
    // was refused leave the account there (true == true, false == false); a refused create and a
    // completed removal leave none.
    EXPECT_EQ(held, c.creates == changed);
    // Counts by method, so the GETs that read the users back do not add to the sends. A create is
    // expected once even when its answer is lost, while a removal may be repeated, as a second one
    // does no further harm.
    EXPECT_EQ(std::ranges::count(backend.requests(), method, &ReceivedRequest::method), c.sends);
}

// The case names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    CreateAndDelete, AstrayAccountAnswerTest,
    ::testing::Values(AstrayCase{"CreateCut", Astray::cutBeforeItsFirstByte, true, Told::done, 1},
                      AstrayCase{"CreateLate", Astray::pastTheReceiveLimit, true, Told::done, 1},
                      AstrayCase{"CreateCutUnreadable", Astray::cutAndTheUsersUnreadable, true, Told::unknown,
                                 1},
                      AstrayCase{"CreateUnavailable", Astray::unavailable, true, Told::refused, 1},
                      AstrayCase{"CreateForbidden", Astray::forbidden, true, Told::refused, 1},
                      // A removal whose answer did not come is sent again; the account is gone by then.
                      AstrayCase{"DeleteCut", Astray::cutBeforeItsFirstByte, false, Told::done, 2},
                      AstrayCase{"DeleteLate", Astray::pastTheReceiveLimit, false, Told::done, 2},
                      AstrayCase{"DeleteUnavailable", Astray::unavailable, false, Told::refused, 1},
                      AstrayCase{"DeleteForbidden", Astray::forbidden, false, Told::refused, 1}),
    [](const ::testing::TestParamInfo<AstrayCase>& info) { return info.param.name; });

enum class AccountAction { create, update, remove };

// One attempt by one account holder. The granter's e-mail must belong to one of the people in
// AccountCeilingWorld, as the test signs in with it.
struct CeilingCase {
    const char* name;
    QString granterEmail;
    AccountAction action;
    // The account to create, or the stored account to change or delete.
    Account account;
    // When true, the change must go through and be visible in the backend. When false, the store
    // and the backend must each refuse it on their own.
    bool allowed;
};

// One company c1 with properties p1 and p2, whose original account is its manager's, and an administrator
// of another company, whom c1's administrator also acts for.
class AccountCeilingWorld {
public:
    AccountCeilingWorld() {
        auto& accounts = backend.state<test::AccountsState>();
        // Taken by value, since the list is constant and shared by all worlds, while the backend
        // gets an account it can keep.
        for (Account account : people)
            accounts.addAccount(std::move(account));
        backend.state<test::CompaniesState>().put({{"id", "c1"}, {"originalAdminUserId", "manager-1"}});
    }

    // An empty property list means no limit, not no access: manager-1 reaches all of c1, while
    // limited-1 and care-1 are held to p1. admin-1 belongs to c1 but is also permitted c2, which
    // is what opens other-1 to it. All share the password "pw", which signIn and untouched depend
    // on.
    static inline const QList<Account> people{
        {.userId = "admin-1",
         .email = "admin@x.se",
         .password = "pw",
         .roleName = "admin",
         .companyId = "c1",
         .permittedCompanyIds = {"c1", "c2"}},
        {.userId = "limited-1",
         .email = "limited@x.se",
         .password = "pw",
         .roleName = "forvaltare",
         .companyId = "c1",
         .permittedPropertyIds = {"p1"}},
        {.userId = "manager-1",
         .email = "manager@x.se",
         .password = "pw",
         .roleName = "forvaltare",
         .companyId = "c1"},
        {.userId = "it-1", .email = "it@x.se", .password = "pw", .roleName = "dsoIt", .companyId = "c1"},
        {.userId = "care-1",
         .email = "care@x.se",
         .password = "pw",
         .roleName = "fastighetsskotare",
         .companyId = "c1",
         .permittedPropertyIds = {"p1"}},
        {.userId = "other-1",
         .email = "other@x.se",
         .password = "pw",
         .roleName = "admin",
         .companyId = "c2"},
    };

    // Gives the store the record it takes for changes and removals, with role, company and
    // properties copied over. The display name is left unset, as these accounts have none.
    static AuthUserRecord record(const Account& account) {
        return AuthUserRecord(account.userId, account.email, std::nullopt, account.roleName,
                              account.companyId, account.permittedCompanyIds, account.permittedPropertyIds);
    }

    // Signs in and gives the session's access.
    RbacContext signIn(const QString& email) {
        // Each sign-in goes to the same preferences as the store's client, so the latest one
        // decides whose requests the backend sees.
        EmailPasswordAuthProvider auth(preferences, backend.baseUrl());
        const AuthSessionPtr session = test::awaitResult(auth.signInEmailPassword(email, "pw"));
        backend.clearRequests();
        // Dereferenced without a check, so this is for accounts whose session does give an access,
        // as those in the list are expected to.
        return *rbacFromSession(*session);
    }

    // The granter is what the store is told, not necessarily who is signed in. The test uses the
    // difference to claim more than the account has. An update sets a new password, which is the
    // trace untouched looks for.
    void run(AccountAction action, const Account& account, const RbacContext& granter) {
        switch (action) {
        case AccountAction::create:
            test::awaitResult(store.createUser({.companyId = account.companyId,
                                                .email = account.email,
                                                .password = "pw",
                                                .permittedCompanyIds = account.permittedCompanyIds,
                                                .roleName = account.roleName,
                                                .permittedPropertyIds = account.permittedPropertyIds},
                                               granter));
            return;
        case AccountAction::update:
            test::awaitResult(store.updateUser(record(account), granter, "nytt-pw"));
            return;
        case AccountAction::remove:
            test::awaitResult(store.deleteUser(record(account), granter));
            return;
        }
    }

    // Whether the backend holds the account as it was before the action.
    bool untouched(AccountAction action, const Account& account) {
        const auto stored = backend.state<test::AccountsState>().accountByEmail(account.email);
        // After a refused create there must be no such account. Otherwise it must still exist with
        // its first password: a removal leaves nothing stored and an update leaves "nytt-pw", and
        // both give false.
        return action == AccountAction::create ? !stored : stored && stored->password == "pw";
    }

    // The world brings no sandbox for user data, so a test sets one up before it. The members
    // below keep their order because the store is built from the preferences and the backend.
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
    AuthUserStore store{createCommitApiClient(preferences, backend.baseUrl(), {5s, 5s})};
};

// Refers into the static list, so the result stays valid for the whole run. The id must be in the
// list, as a miss is not checked for.
const Account& person(const char* userId) {
    return *std::ranges::find_if(AccountCeilingWorld::people,
                                 [&](const Account& account) { return account.userId == userId; });
}

// Without properties the new account is unlimited, which is the larger access and not the smaller.
// It gets no user id, since a create does not send one.
Account newAccount(const char* role, QStringList properties = {}, const char* company = "c1") {
    return {.email = "ny@x.se",
            .roleName = QString::fromLatin1(role),
            .companyId = QString::fromLatin1(company),
            .permittedCompanyIds = {QString::fromLatin1(company)},
            .permittedPropertyIds = std::move(properties)};
}

// Nobody creates, changes or deletes an account that holds more than they do: neither through the
// store, which refuses before sending, nor through the backend, which refuses a client that claims
// more than its account holds.
TEST(AccountCeiling, NoOneManagesAnAccountBeyondTheirOwnAccess) {
    test::UserDataSandbox sandbox;
    using enum AccountAction;
    // The limited manager shows the rule for properties. It holds p1, so it may grant {p1}, but
    // not {p1, p2}, and not the empty list either, since that stands for every property. The other
    // cases set role against role and company against company.
    const CeilingCase cases[] = {
        {"limited manager creates a manager of every property", "limited@x.se", create,
         newAccount("forvaltare"), false},
        {"limited manager creates a manager of its property", "limited@x.se", create,
         newAccount("forvaltare", {"p1"}), true},
        {"limited manager creates a caretaker of its property", "limited@x.se", create,
         newAccount("fastighetsskotare", {"p1"}), true},
        {"limited manager creates a caretaker of another property", "limited@x.se", create,
         newAccount("fastighetsskotare", {"p1", "p2"}), false},
        {"manager creates a user of another company", "manager@x.se", create,
         newAccount("fastighetsskotare", {}, "c2"), false},
        {"manager creates an administrator", "manager@x.se", create, newAccount("admin"), false},
        {"manager creates a contractor", "manager@x.se", create, newAccount("entreprenor"), true},
        {"IT creates an administrator", "it@x.se", create, newAccount("admin"), false},
        {"IT creates IT", "it@x.se", create, newAccount("dsoIt"), true},
        {"manager deletes the administrator", "manager@x.se", remove, person("admin-1"), false},
        {"IT deletes the administrator", "it@x.se", remove, person("admin-1"), false},
        {"IT changes the administrator's password", "it@x.se", update, person("admin-1"), false},
        {"limited manager changes an unlimited manager", "limited@x.se", update, person("manager-1"), false},
        {"limited manager deletes a caretaker of its property", "limited@x.se", remove, person("care-1"),
         true},
        {"the original account's manager changes a caretaker", "manager@x.se", update, person("care-1"),
         true},
        {"manager deletes an administrator of another company", "manager@x.se", remove, person("other-1"),
         false},
        {"administrator deletes an administrator of his other company", "admin@x.se", remove,
         person("other-1"), true},
    };
    // An administrator without any company or property limits, which gets past the store's own
    // check. The request then reaches the backend, which has to judge by the signed-in account.
    const RbacContext claimsEverything{.role = Role::admin};
    for (const CeilingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, as an allowed change would otherwise alter the accounts that
        // later cases start from.
        AccountCeilingWorld world;
        const RbacContext granter = world.signIn(c.granterEmail);
        if (c.allowed) {
            EXPECT_NO_THROW(world.run(c.action, c.account, granter));
            // No exception is not enough: the backend must really hold the created, changed or
            // removed account.
            EXPECT_FALSE(world.untouched(c.action, c.account));
            continue;
        }
        try {
            world.run(c.action, c.account, granter);
            ADD_FAILURE() << "the store sent it";
        } catch (const RoleNotGrantable&) {
            // The two refusals are not interchangeable: a create is refused for the role it would
            // grant, a change or removal for the user it concerns.
            EXPECT_EQ(c.action, create);
        } catch (const UserNotManageable&) {
            EXPECT_NE(c.action, create);
        } catch (const ApiError& error) {
            // An error from the API means that the request left the store, even if the backend
            // then refused it.
            ADD_FAILURE() << "the store sent it, answered " << error.statusCode();
        }
        // The sign-in was cleared from the record, so zero means that the store refused without
        // sending anything.
        EXPECT_EQ(world.backend.requestCount(), 0);
        try {
            // Still signed in as the same limited account; just the access claimed to the store
            // has changed.
            world.run(c.action, c.account, claimsEverything);
            ADD_FAILURE() << "the backend took it";
        } catch (const ApiError& error) {
            EXPECT_EQ(error.statusCode(), 403);
        }
        // Holds after both attempts, so a 403 that came after the change was already made would be
        // noticed.
        EXPECT_TRUE(world.untouched(c.action, c.account));
    }
}

TEST(AccountCeiling, UsersOfOtherCompaniesAreNotListedToThoseOutsideThem) {
    test::UserDataSandbox sandbox;
    AccountCeilingWorld world;
    // Signs in anew within the same world and lists without naming a company. The access returned
    // by signIn is not used, because the list depends on the session the backend sees.
    const auto listed = [&](const QString& email) {
        world.signIn(email);
        QStringList ids;
        for (const AuthUserRecord& user : test::awaitResult(world.store.loadUsers()))
            ids.append(user.id());
        return ids;
    };
    EXPECT_FALSE(listed("manager@x.se").contains("other-1"));
    // Guards the check above: an empty list would also lack other-1, but it would fail here.
    EXPECT_TRUE(listed("manager@x.se").contains("admin-1"));
    // The same account is listed to admin-1, who is permitted c2 as well, so its absence for the
    // manager is due to who asks.
    EXPECT_TRUE(listed("admin@x.se").contains("other-1"));
}

} // namespace
} // namespace vemlok
