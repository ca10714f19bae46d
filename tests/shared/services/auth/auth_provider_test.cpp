/*
 * Checks signing in with e-mail and password from the request to the stored session. The first
 * tests read and write AuthSession as JSON on its own; the rest run the provider against a fake
 * backend and a preference store in a temporary folder. A successful sign-in stores a protected
 * token and a protected session under two keys, and currentSession later rebuilds the session from
 * the store. The failure tests hold to one rule: the two entries exist together or not at all, and
 * a stored session that cannot be read counts as signed out.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/platform/data_protection.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"
#include "qt_printers.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"
#include "test_clock.h"
#include "user_data_sandbox.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::ReceivedRequest;
using test::Reply;
using Json = nlohmann::ordered_json;

// A valid answer from which the tests derive their damaged ones. The outer list becomes a JSON
// object because each entry is a pair that begins with a string. The 7 among the company ids is
// deliberate: reading must turn it into the text "7".
const Json completeSession{
    {"token", "tok-1"},
    {"userId", "u1"},
    {"email", "karin@example.se"},
    {"displayName", "Karin Holm"},
    {"roleName", "admin"},
    {"companyId", "c1"},
    {"permittedCompanyIds", {"c1", 7}},
    {"permittedPropertyIds", Json::array()},
};

// Takes its argument by value, so the shared completeSession stays whole for the other cases.
Json without(Json json, const char* key) {
    json.erase(key);
    return json;
}

// Overwrites a key that is present without moving it, since ordered_json keeps the order in which
// keys were first inserted.
Json with(Json json, const char* key, Json value) {
    json[key] = std::move(value);
    return json;
}

TEST(AuthSessionReading, ReadsTheSessionAndFillsTheDisplayName) {
    const auto session = AuthSession::fromJson(completeSession);
    EXPECT_EQ(session->token(), "tok-1");
    EXPECT_EQ(session->userId(), "u1");
    EXPECT_EQ(session->email(), "karin@example.se");
    EXPECT_EQ(session->displayName(), "Karin Holm");
    EXPECT_EQ(session->roleName(), "admin");
    EXPECT_EQ(session->companyId(), "c1");
    EXPECT_EQ(session->permittedCompanyIds(), QStringList({"c1", "7"}));
    EXPECT_TRUE(session->permittedPropertyIds().isEmpty());

    // A display name that is missing or null is replaced by the e-mail address. Permitted
    // companies that are not a list read as an empty list instead of failing.
    EXPECT_EQ(AuthSession::fromJson(without(completeSession, "displayName"))->displayName(),
              "karin@example.se");
    EXPECT_EQ(AuthSession::fromJson(with(completeSession, "displayName", nullptr))->displayName(),
              "karin@example.se");
    EXPECT_TRUE(AuthSession::fromJson(with(completeSession, "permittedCompanyIds", "c1"))
                    ->permittedCompanyIds()
                    .isEmpty());
}

// These five texts are required. Null is treated like a missing key and gives FormatError, while a
// value of another type, such as 42, gives TypeError, so callers can tell the two apart.
TEST(AuthSessionReading, AMissingTextIsAFormatErrorAndAWrongTypeATypeError) {
    for (const char* key : {"token", "userId", "email", "roleName", "companyId"}) {
        SCOPED_TRACE(key);
        for (const Json& payload : {without(completeSession, key), with(completeSession, key, nullptr)}) {
            // Caught by hand because the message is checked too; the line after the call is
            // reached only when nothing was thrown.
            try {
                AuthSession::fromJson(payload);
                ADD_FAILURE() << "read";
            } catch (const FormatError& error) {
                EXPECT_EQ(error.message(), "Invalid auth session payload");
            }
        }
        EXPECT_THROW(AuthSession::fromJson(with(completeSession, key, 42)), TypeError);
    }
}

// The text is compared as a whole, so key order is part of the check, which is why Json is the
// ordered variant. The company id 7 is written as "7", and reading the written form again must
// change nothing.
TEST(AuthSessionReading, WritesAllEightKeysInOrderAndReadsThemBack) {
    const auto session = AuthSession::fromJson(completeSession);
    const Json written = session->toJson();
    EXPECT_EQ(
        written.dump(),
        R"({"token":"tok-1","userId":"u1","email":"karin@example.se","displayName":"Karin Holm",)"
        R"("roleName":"admin","companyId":"c1","permittedCompanyIds":["c1","7"],"permittedPropertyIds":[]})");
    EXPECT_EQ(AuthSession::fromJson(written)->toJson(), written);
}

// Gives each test a backend with one account and a provider with its own empty preference store.
// The account's password begins and ends with spaces, so a provider that trimmed it would fail to
// sign in.
class EmailPasswordSignInTest : public ::testing::Test {
protected:
    EmailPasswordSignInTest() {
        backend.state<test::AccountsState>().addAccount({
            .email = QStringLiteral("karin@example.se"),
            .password = QStringLiteral("  lösen ord "),
            .displayName = QStringLiteral("Karin Holm"),
            .roleName = QStringLiteral("fastighetsskotare"),
            .companyId = QStringLiteral("c1"),
            .permittedCompanyIds = {QStringLiteral("c1"), QStringLiteral("c2")},
        });
    }

    AuthSessionPtr signIn(const QString& email, const QString& password) {
        return test::awaitResult(auth->signInEmailPassword(email, password));
    }

    // Reads the raw stored text, still protected, or nothing when the key is absent.
    std::optional<QString> stored(QLatin1String key) {
        return test::awaitResult(preferences->getString(key));
    }

    // Members are built in this order: preferences takes its path from folder, and auth needs both
    // preferences and the backend's address. Moving auth up would make it use members that do not
    // exist yet.
    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
    std::shared_ptr<AuthProvider> auth =
        std::make_shared<EmailPasswordAuthProvider>(preferences, backend.baseUrl());
};

TEST_F(EmailPasswordSignInTest, SendsTheNormalisedEmailAndThePasswordAsTypedAndStoresTheSession) {
    const AuthSessionPtr session =
        signIn(QStringLiteral("  Karin@Example.SE "), QStringLiteral("  lösen ord "));

    const ReceivedRequest sent = backend.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/api/auth/login");
    EXPECT_EQ(sent.body, R"({"email":"karin@example.se","password":"  lösen ord "})");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_TRUE(sent.header("Authorization").isEmpty());

    EXPECT_EQ(session->email(), "karin@example.se");
    EXPECT_EQ(session->roleName(), "fastighetsskotare");
    EXPECT_EQ(session->permittedCompanyIds(), QStringList({"c1", "c2"}));
    // What is stored is the protected form, so it has to be unprotected before it can equal the
    // token.
    EXPECT_EQ(dpapiUnprotect(*stored(authTokenPreferenceKey)), session->token());
    const AuthSessionPtr resumed = test::awaitResult(auth->currentSession());
    ASSERT_TRUE(resumed);
    // The pointers differ while the contents are equal, which shows that the session was rebuilt
    // from what was stored and is not the object that signing in returned.
    EXPECT_NE(resumed, session);
    EXPECT_EQ(resumed->toJson(), session->toJson());
    EXPECT_TRUE(test::awaitResult(auth->isSignedIn()));
}

TEST_F(EmailPasswordSignInTest, NeitherTokenNorSessionIsInThePreferenceFileInClear) {
    const AuthSessionPtr session = signIn(QStringLiteral("karin@example.se"), QStringLiteral("  lösen ord "));
    // Without waiting for the flush, the file might be read before the session has been written to
    // it.
    test::awaitResult(preferences->flush());

    QFile file(preferences->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    // Finding the key names proves that the entries did reach the file; otherwise the searches
    // below would also pass on a file without them.
    EXPECT_TRUE(contents.contains("vq_auth_token"));
    EXPECT_TRUE(contents.contains("vq_auth_session"));
    EXPECT_FALSE(contents.contains(session->token().toUtf8()));
    EXPECT_FALSE(contents.contains("karin@example.se"));
    EXPECT_FALSE(contents.contains("fastighetsskotare"));
}

// Each failure must give its own kind of error and message and leave both keys absent. All cases
// share the backend and the preference store, so anything one of them stored would also show in
// the cases after it.
TEST_F(EmailPasswordSignInTest, FailuresTellWhatWentWrongAndStoreNothing) {
    // Listening without a port number lets the system pick a free one. Closing the server again
    // leaves an address where nothing answers, so the connection fails.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    enum class Expect { AuthFailure, FormatError, TypeError };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString password;
        QString baseUrl;
        Expect kind;
        QString message;
    };
    // Returns a function that sets the reply only when its case runs; doing so while the table is
    // built would affect the earlier cases. The reply is captured by value because it must outlive
    // this call.
    const auto loginAnswers = [this](Reply reply) {
        return [this, reply] {
            backend.route("POST", "/api/auth/login", [reply](const ReceivedRequest&) { return reply; });
        };
    };
    // The wrong password is the right one without its outer spaces. It stands first, while the
    // backend still checks the account itself and no fixed reply has taken over the login path.
    const Case cases[] = {
        {"wrong password", [] {}, "lösen ord", {}, Expect::AuthFailure, "Fel e-post eller lösenord"},
        {"server error",
         [this] { backend.addFault("POST", "/api/auth/login", Fault::withStatus(500)); },
         "  lösen ord ",
         {},
         Expect::AuthFailure,
         "Kunde inte nå servern: servern svarade med ett fel (status 500)"},
        {"server unreachable", [] {}, "  lösen ord ", unreachable, Expect::AuthFailure,
         "Kunde inte nå servern: ingen anslutning till servern"},
        {"answer not an object",
         loginAnswers(Reply::json(Json::array({completeSession}))),
         "  lösen ord ",
         {},
         Expect::AuthFailure,
         "Ogiltigt svar från servern"},
        {"answer not JSON",
         [this] { backend.addFault("POST", "/api/auth/login", Fault::malformedBody()); },
         "  lösen ord ",
         {},
         Expect::AuthFailure,
         "Ogiltigt svar från servern"},
        {"field missing",
         loginAnswers(Reply::json(without(completeSession, "roleName"))),
         "  lösen ord ",
         {},
         Expect::FormatError,
         "Invalid auth session payload"},
        {"numeric companyId",
         loginAnswers(Reply::json(with(completeSession, "companyId", 12))),
         "  lösen ord ",
         {},
         Expect::TypeError,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EmailPasswordAuthProvider provider(preferences, c.baseUrl.isEmpty() ? backend.baseUrl() : c.baseUrl);
        try {
            test::awaitResult(provider.signInEmailPassword(QStringLiteral("karin@example.se"), c.password));
            ADD_FAILURE() << "signed in";
        } catch (const AuthFailure& failure) {
            EXPECT_EQ(c.kind, Expect::AuthFailure);
            EXPECT_EQ(failure.message(), c.message);
            // An error text may be shown or logged, so it must not repeat the password that was
            // typed.
            EXPECT_FALSE(failure.message().contains(c.password));
        } catch (const FormatError& error) {
            EXPECT_EQ(c.kind, Expect::FormatError);
            EXPECT_EQ(error.message(), c.message);
        } catch (const TypeError&) {
            EXPECT_EQ(c.kind, Expect::TypeError);
        }
        // Holds for the unreadable answers too: the whole session has to be read before the token
        // or anything else is stored.
        EXPECT_FALSE(stored(authTokenPreferenceKey));
        EXPECT_FALSE(stored(authSessionPreferenceKey));
    }
}

// The answer is delayed by ten minutes, far beyond the limit, so only the time limit can end the
// wait. The test clock lets the thirty seconds pass without real waiting.
TEST_F(EmailPasswordSignInTest, AServerThatNeverAnswersFailsAfterThirtySeconds) {
    test::TestClock clock;
    backend.addFault("POST", "/api/auth/login", Fault::delayed(10min));

    auto signingIn =
        auth->signInEmailPassword(QStringLiteral("karin@example.se"), QStringLiteral("  lösen ord "));
    // The request has to be under way before the clock moves; advancing earlier could spend the
    // thirty seconds before the wait has begun.
    ASSERT_TRUE(backend.waitForRequests(1));
    clock.advance(30s);

    try {
        test::awaitResult(std::move(signingIn));
        ADD_FAILURE() << "signed in";
    } catch (const AuthFailure& failure) {
        EXPECT_EQ(failure.message(), "Kunde inte nå servern: servern svarade inte inom tidsgränsen");
    }
}

// Signs in successfully, then again with a store that can no longer write its file. The second
// attempt must throw and clear both keys, giving up the earlier session too, since a new token
// next to an old session would not belong together.
TEST_F(EmailPasswordSignInTest, AFailedWriteLeavesNoNewTokenBesideAnOldSession) {
    const AuthSessionPtr old = signIn(QStringLiteral("karin@example.se"), QStringLiteral("  lösen ord "));
    test::awaitResult(preferences->flush());
    // From here on the file cannot be replaced; the store keeps working in memory.
    QFile::remove(preferences->filePath());
    // A directory that holds the file's name blocks the write. The file is removed first because
    // mkdir fails when the name is taken.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("preferences.json")));

    EXPECT_ANY_THROW(signIn(QStringLiteral("karin@example.se"), QStringLiteral("  lösen ord ")));

    EXPECT_FALSE(stored(authTokenPreferenceKey));
    EXPECT_FALSE(stored(authSessionPreferenceKey));
    EXPECT_FALSE(test::awaitResult(auth->currentSession()));
}

// currentSession must answer with no session for every kind of unreadable value, even where
// AuthSession::fromJson itself throws, as it does for a missing roleName or a numeric companyId.
TEST_F(EmailPasswordSignInTest, AStoredSessionThatCannotBeReadCountsAsNone) {
    // Must be protected before the key file is removed. Its content is a complete session, so the
    // lost key is the sole reason it cannot be read; the values below are protected after the
    // removal.
    const QString protectedOldKey = dpapiProtect(QString::fromUtf8(completeSession.dump()));
    QFile::remove(dataProtectionKeyFile());

    struct Case {
        const char* name;
        QString stored;
    };
    const Case cases[] = {
        {"without roleName",
         dpapiProtect(QString::fromStdString(without(completeSession, "roleName").dump()))},
        {"protected under another key", protectedOldKey},
        {"not protected", QString::fromStdString(completeSession.dump())},
        {"not JSON", dpapiProtect(QStringLiteral("{\"token\":"))},
        {"not an object", dpapiProtect(QStringLiteral("[1]"))},
        {"empty", dpapiProtect(QString())},
        {"numeric companyId",
         dpapiProtect(QString::fromStdString(with(completeSession, "companyId", 3).dump()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::awaitResult(preferences->setString(authSessionPreferenceKey, c.stored));
        EXPECT_FALSE(test::awaitResult(auth->currentSession()));
        EXPECT_FALSE(test::awaitResult(auth->isSignedIn()));
    }
}

// The second sign-out finds nothing to remove and must not throw. The single request is the
// sign-in, so signing out does not contact the server.
TEST_F(EmailPasswordSignInTest, SigningOutTwiceIsHarmless) {
    signIn(QStringLiteral("karin@example.se"), QStringLiteral("  lösen ord "));

    test::awaitResult(auth->signOut());
    test::awaitResult(auth->signOut());

    EXPECT_FALSE(stored(authTokenPreferenceKey));
    EXPECT_FALSE(stored(authSessionPreferenceKey));
    EXPECT_FALSE(test::awaitResult(auth->isSignedIn()));
    EXPECT_EQ(backend.requestCount(), 1);
}

} // namespace
} // namespace vemlok
