/*
 * Checks how notification events and preferences are read from JSON, then runs NotificationStore
 * against a fake backend. The fixture signs in first, which leaves a token in the preference store
 * that the store's API client shares, so later requests are made as user u1. Tests seed the
 * backend's state or replace a route's answer, call the store, and compare both the result and the
 * request that was recorded. The device id lives in the same preference store and therefore
 * persists from call to call.
 */
#include "await.h"
#include "core/json/json_errors.h"
#include "core/network/api_error.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/notifications_routes.h"
#include "qt_printers.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/notifications/notification_preferences.h"
#include "shared/services/notifications/notification_store.h"
#include "shared/services/notifications/pending_notification_event.h"
#include "user_data_sandbox.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::awaitResult;
using Json = nlohmann::ordered_json;

// Missing and null fields are forgiven, and so is date text that cannot be parsed, but a value of
// the wrong JSON type throws. The extra payload key is ignored.
TEST(PendingNotificationEventReading, MissingTextsAreEmptyAndABadDateIsTheEpoch) {
    const auto full = PendingNotificationEvent::fromJson({{"id", "e1"},
                                                          {"type", "assigned"},
                                                          {"title", "Ny åtgärd"},
                                                          {"body", "OVK"},
                                                          {"createdAt", "2024-05-17T11:45:00Z"},
                                                          {"payload", {{"x", 1}}}});
    EXPECT_EQ(full, (PendingNotificationEvent{"e1", "assigned", "Ny åtgärd", "OVK",
                                              Timestamp::utc(2024, 5, 17, 11, 45)}));

    for (const Json& json : {Json::object(), Json{{"id", nullptr}, {"createdAt", "igår"}}})
        EXPECT_EQ(PendingNotificationEvent::fromJson(json), PendingNotificationEvent{}) << json.dump();
    EXPECT_EQ(PendingNotificationEvent().createdAt, Timestamp::utc(1970, 1, 1));

    // A numeric createdAt is an error and is not taken as seconds since the epoch.
    for (const Json& json : {Json{{"title", 5}}, Json{{"body", true}}, Json{{"createdAt", 1700000000}}})
        EXPECT_THROW(PendingNotificationEvent::fromJson(json), TypeError) << json.dump();
}

// Unlike event texts, a preference of the wrong type does not throw; that one field keeps its
// default. The string "false" and the number 0 therefore do not switch a flag off. Days are cut
// toward zero, so 14.9 gives 14 and -2.5 gives -2 where rounding down would give -3. Negative
// values are kept, while 1e12 falls back to the default.
TEST(NotificationPreferencesReading, FlagsMustBeBooleansAndDaysANumber) {
    const struct {
        Json json;
        NotificationPreferences expected;
    } cases[] = {
        {Json::object(), {}},
        {{{"overdueEnabled", "false"}, {"mobilePushEnabled", nullptr}, {"muteWhileActive", 0}}, {}},
        {{{"desktopToastEnabled", false}, {"dueSoonEnabled", false}},
         {.dueSoonEnabled = false, .desktopToastEnabled = false}},
        {{{"dueSoonDays", 14.9}}, {.dueSoonDays = 14}},
        {{{"dueSoonDays", -2.5}}, {.dueSoonDays = -2}},
        {{{"dueSoonDays", 30}}, {.dueSoonDays = 30}},
        {{{"dueSoonDays", "14"}}, {}},
        {{{"dueSoonDays", 1e12}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotificationPreferences::fromJson(c.json), c.expected) << c.json.dump();
}

TEST(NotificationPreferencesReading, TheUpdateWritesAllNineKeysInOrder) {
    const NotificationPreferences settings{.overdueEnabled = false, .dueSoonDays = 3};
    // Comparing the dumped text pins the key order as well as the values, and shows that fields
    // left at their defaults are written too.
    EXPECT_EQ(settings.toUpdateJson().dump(),
              R"({"assignmentEnabled":true,"dueSoonEnabled":true,"overdueEnabled":false,)"
              R"("dueDateChangedEnabled":true,"mobilePushEnabled":true,"desktopToastEnabled":true,)"
              R"("muteWhileActive":true,"muteWhenAnotherDeviceActive":true,"dueSoonDays":3})");
    EXPECT_EQ(NotificationPreferences::fromJson(settings.toUpdateJson()), settings);
}

// Gives each test a signed-in user with no requests recorded yet. Members are built in declaration
// order, so folder must precede preferences, and both preferences and backend must precede store.
class NotificationStoreTest : public ::testing::Test {
protected:
    NotificationStoreTest() {
        backend.state<test::AccountsState>().addAccount(
            {.userId = "u1", .email = "karin@example.se", .password = "pw", .roleName = "admin"});
        // The provider is gone when the constructor ends; what lasts of the sign-in is what it
        // wrote to the shared preferences.
        EmailPasswordAuthProvider auth(preferences, backend.baseUrl());
        awaitResult(auth.signInEmailPassword("karin@example.se", "pw"));
        // Drops the sign-in request, so that request counts in the tests start from zero.
        backend.clearRequests();
    }

    test::NotificationsState& notifications() { return backend.state<test::NotificationsState>(); }
    // Needs at least one recorded request, since constLast may not be called on an empty list.
    Json lastBody() const { return backend.requests().constLast().json(); }
    // Overrides the route for that method and path, and a later call for the same pair replaces
    // the earlier one. The body is captured by value because the handler runs after this function
    // has returned.
    void answer(const QString& method, const QString& path, Json body) {
        backend.route(method, path, [body](const test::ReceivedRequest&) { return test::Reply::json(body); });
    }

    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
    NotificationStore store{createCommitApiClient(preferences, backend.baseUrl(), {8s, 15s}), preferences};
};

TEST_F(NotificationStoreTest, PendingEventsAreAskedForTwentyAtATimeAndMarkedReadByIds) {
    // 25 events are five more than one load asks for, so the limit shows in the result.
    for (int i = 1; i <= 25; ++i)
        notifications().addEvent("u1", {{"id", QStringLiteral("e%1").arg(i).toStdString()}, {"title", "t"}});

    const QList<PendingNotificationEvent> events = awaitResult(store.loadPendingEvents());
    ASSERT_EQ(events.size(), 20);
    EXPECT_EQ(events.first().id, QStringLiteral("e1"));
    const auto request = backend.requests().constLast();
    EXPECT_EQ(request.path, QStringLiteral("/api/notifications/me/events"));
    EXPECT_EQ(request.query, (QList<std::pair<QString, QString>>{{"limit", "20"}}));

    awaitResult(store.markEventsRead({"e1", "e2"}));
    EXPECT_EQ(backend.requests().constLast().path, QStringLiteral("/api/notifications/me/events/read"));
    EXPECT_EQ(lastBody().dump(), R"({"ids":["e1","e2"]})");
    // Loading does not mark anything read: of 25 events only the two named ids are gone, not the
    // 20 that were fetched.
    EXPECT_EQ(notifications().pendingEvents("u1").size(), 23);

    backend.clearRequests();
    // An empty list of ids finishes without any request.
    awaitResult(store.markEventsRead({}));
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(NotificationStoreTest, AnswersOfTheWrongShapeGiveEmptyListsAndDefaults) {
    // Elements that are not objects are skipped one by one, so the number, the string and the null
    // do not cost the caller the valid e9.
    answer("GET", "/api/notifications/me/events", Json::array({1, "x", {{"id", "e9"}}, nullptr}));
    const QList<PendingNotificationEvent> events = awaitResult(store.loadPendingEvents());
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].id, QStringLiteral("e9"));

    answer("GET", "/api/notifications/me/events", {{"events", Json::array()}});
    EXPECT_TRUE(awaitResult(store.loadPendingEvents()).isEmpty());

    answer("GET", "/api/notifications/me/settings", Json::array());
    EXPECT_EQ(awaitResult(store.loadSettings()), NotificationPreferences());

    // When the PATCH answer is not an object, the settings that were sent are returned, not the
    // defaults as in a load.
    const NotificationPreferences sent{.mobilePushEnabled = false, .dueSoonDays = 14};
    answer("PATCH", "/api/notifications/me/settings", "ok");
    EXPECT_EQ(awaitResult(store.updateSettings(sent)), sent);
}

TEST_F(NotificationStoreTest, SettingsAreSentWholeAndTheAnswerIsWhatHolds) {
    const NotificationPreferences sent{.desktopToastEnabled = false, .dueSoonDays = 30};
    EXPECT_EQ(awaitResult(store.updateSettings(sent)), sent);
    EXPECT_EQ(lastBody(), sent.toUpdateJson());
    EXPECT_EQ(awaitResult(store.loadSettings()), sent);

    // The backend has the last word, whatever was sent.
    answer("PATCH", "/api/notifications/me/settings", {{"desktopToastEnabled", true}, {"dueSoonDays", 3}});
    // The answer replaces the sent settings and is not merged into them: the toast flag is true
    // again and the days are 3, not 30. Keys absent from the answer take their defaults.
    EXPECT_EQ(awaitResult(store.updateSettings(sent)), NotificationPreferences{.dueSoonDays = 3});
}

TEST_F(NotificationStoreTest, DeviceAndPresenceCarryTheDeviceIdInTheirBodies) {
    awaitResult(store.registerDevice("  kontoret-pc "));
    // Asked for only after registering, so the match with the sent body shows that registerDevice
    // itself created and stored the id. The pattern is that of a version 4 UUID: a 4 opens the
    // third group and 8, 9, a or b the fourth.
    const QString deviceId = awaitResult(store.getOrCreateDeviceId());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(deviceId)
                    .hasMatch())
        << deviceId.toStdString();
    const std::string id = deviceId.toStdString();
    EXPECT_EQ(backend.requests().constLast().path, QStringLiteral("/api/notifications/me/devices/register"));
    EXPECT_EQ(lastBody(), (Json{{"deviceId", id},
                                {"platform", "desktop"},
                                {"pushEnabled", false},
                                {"deviceLabel", "kontoret-pc"}}));

    // A label that is blank after trimming is left out of the body altogether, not sent as an
    // empty string.
    awaitResult(store.registerDevice("   "));
    EXPECT_EQ(lastBody(), (Json{{"deviceId", id}, {"platform", "desktop"}, {"pushEnabled", false}}));

    // The order of the arguments differs from that of the body: the middle one, false here, is
    // focused, and foreground comes last. All three are bools, so a swap would still compile.
    awaitResult(store.updatePresence(true, false, true));
    EXPECT_EQ(backend.requests().constLast().path, QStringLiteral("/api/notifications/me/devices/presence"));
    EXPECT_EQ(lastBody(),
              (Json{{"deviceId", id}, {"appOpen", true}, {"foreground", true}, {"focused", false}}));
}

TEST_F(NotificationStoreTest, TheDeviceIdIsKeptTrimmedAndABlankOneIsReplaced) {
    // A stored id need not look like a UUID; it is used as it stands once the surrounding
    // whitespace is cut.
    awaitResult(preferences->setString(notificationDeviceIdPreferenceKey, "  stored-id \n"));
    EXPECT_EQ(awaitResult(store.getOrCreateDeviceId()), QStringLiteral("stored-id"));

    awaitResult(preferences->setString(notificationDeviceIdPreferenceKey, "   "));
    const QString created = awaitResult(store.getOrCreateDeviceId());
    // 32 hex digits and 4 hyphens make 36. The new id must also be written back, or the next call
    // would create another and the device would change identity.
    EXPECT_EQ(created.size(), 36);
    EXPECT_EQ(awaitResult(preferences->getString(notificationDeviceIdPreferenceKey)), created);
    EXPECT_EQ(awaitResult(store.getOrCreateDeviceId()), created);
}

// Marking read and setting put whole do on a second send what the first did: a lost answer is sent again.
TEST_F(NotificationStoreTest, AWriteWhoseAnswerIsLostIsSentAgainAndDone) {
    notifications().addEvent("u1", {{"id", "e1"}, {"title", "t"}});
    backend.addFault("POST", "/api/notifications/me/events/read", test::Fault::answerLost());
    awaitResult(store.markEventsRead({"e1"}));
    EXPECT_TRUE(notifications().pendingEvents("u1").isEmpty());

    const NotificationPreferences sent{.overdueEnabled = false, .dueSoonDays = 10};
    backend.addFault("PATCH", "/api/notifications/me/settings", test::Fault::answerLost());
    EXPECT_EQ(awaitResult(store.updateSettings(sent)), sent);
    EXPECT_EQ(awaitResult(store.loadSettings()), sent);
    // Two POSTs, two PATCHes and the one GET of loadSettings. pendingEvents reads the backend's
    // state directly and adds no request.
    EXPECT_EQ(backend.requestCount(), 5);
}

TEST_F(NotificationStoreTest, FailuresOfTheBackendReachTheCaller) {
    // An answered 500 is passed on and not tried again, unlike a lost answer; a second try would
    // get past the fault and succeed.
    backend.addFault("POST", "/api/notifications/me/events/read", test::Fault::withStatus(500));
    EXPECT_THROW(awaitResult(store.markEventsRead({"e1"})), ApiError);

    // The client was created while the token was there, so the 401 shows that the token is not
    // fixed at creation but taken from the preferences later.
    awaitResult(preferences->remove(authTokenPreferenceKey));
    try {
        awaitResult(store.loadSettings());
        FAIL() << "a request without a token was accepted";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 401);
    }
}

} // namespace
} // namespace vemlok
