/*
 * Runs a NotificationHeartbeat against a fake backend that takes real requests, while a test clock
 * decides when the next heartbeat is due. Each test signs a user in, builds the heartbeat from the
 * fixture's provider container and starts it, then causes work by moving the clock, changing the
 * focus or changing the session. The results are read from the requests and per-user state kept by
 * the backend, and from the toasts kept by a recording service. Answers arrive through the event
 * loop, so a test has to wait before it checks.
 */
#include "await.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "desktop/notification_heartbeat.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/notifications_routes.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "qt_printers.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/notifications/notification_service.h"
#include "shared/services/notifications/notification_store.h"
#include "test_clock.h"
#include "user_data_sandbox.h"

#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Remembers the toasts it was asked to show.
class RecordingToasts final : public NotificationService {
public:
    Task<void> init() override { return makeReadyTask(); }
    // Joins both parts into one string, so that a single list comparison covers title, body and
    // order. An event without either part shows up as "|".
    Task<void> showLocal(const QString& title, const QString& body) override {
        shown.append(title + QStringLiteral("|") + body);
        return makeReadyTask();
    }
    QStringList shown;
};

class NotificationHeartbeatTest : public ::testing::Test {
protected:
    NotificationHeartbeatTest() {
        auto& accounts = backend.state<test::AccountsState>();
        accounts.addAccount({.userId = "u1", .email = "karin@example.se", .password = "pw"});
        accounts.addAccount({.userId = "u2", .email = "per@example.se", .password = "pw"});
    }

    // Waits for the backend's answer, then puts the session into authSessionProvider, which the
    // heartbeat follows. Setting that provider to null is how a test signs out.
    AuthSessionPtr signIn(const QString& email) {
        EmailPasswordAuthProvider auth(preferences, backend.baseUrl());
        auto session = test::awaitResult(auth.signInEmailPassword(email, "pw"));
        container.read(authSessionProvider.notifier())->setState(session);
        return session;
    }
    void addEvents(int count, const QString& userId = "u1") {
        for (int i = 0; i < count; ++i) {
            // The number lives in the fixture and not in the loop, so ids stay unique over several
            // calls: addEvents(2) and then addEvents(1) gives e1, e2 and e3.
            const int number = ++m_lastEvent;
            notifications().addEvent(userId, {{"id", QStringLiteral("e%1").arg(number).toStdString()},
                                              {"title", QStringLiteral("Titel %1").arg(number).toStdString()},
                                              {"body", "<b>OVK</b>"}});
        }
    }
    // Runs the event loop until the backend has heard `count` more requests of the kind and the
    // heartbeat has finished its delivery.
    void settle(const QString& path, qsizetype count) {
        // The count starts at the moment of the call, so a request the backend has already heard
        // does not help to reach the target.
        const qsizetype target = requestsTo(path) + count;
        ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(path) >= target; }, 5000)) << path.toStdString();
        // A request being heard does not mean that the heartbeat has handled the answer, so checks
        // on toasts could come too early without this second wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !heartbeat->isDelivering(); }, 5000));
        clock.advance(0ms);
    }
    qsizetype requestsTo(const QString& path) const {
        const auto requests = backend.requests();
        // Paths are compared whole. That matters because readPath begins with eventsPath, and a
        // prefix match would count the read requests as event requests too.
        return std::ranges::count_if(requests, [&](const auto& r) { return r.path == path; });
    }
    QList<Json> readBodies() const {
        QList<Json> bodies;
        for (const auto& request : backend.requests())
            if (request.path == readPath)
                bodies.append(request.json());
        return bodies;
    }
    test::NotificationsState& notifications() { return backend.state<test::NotificationsState>(); }

    static inline const QString eventsPath = QStringLiteral("/api/notifications/me/events");
    static inline const QString readPath = QStringLiteral("/api/notifications/me/events/read");
    static inline const QString presencePath = QStringLiteral("/api/notifications/me/devices/presence");

    // Members are built in this order and destroyed in reverse. The preferences need the folder,
    // the container needs preferences, backend and toasts, and the heartbeat is gone before the
    // container it was built from.
    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
    test::TestClock clock;
    std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
    ProviderContainer container{{
        preferenceStoreProvider.overrideWithValue(preferences),
        // Time-outs beyond any advance of the test clock: answers take real time here.
        notificationStoreProvider.overrideWithValue(std::make_shared<NotificationStore>(
            createCommitApiClient(preferences, backend.baseUrl(), {24h, 24h}), preferences)),
        notificationServiceProvider.overrideWithValue(toasts),
    }};
    std::unique_ptr<NotificationHeartbeat> heartbeat;
    int m_lastEvent = 0;
};

// 45 events need three deliveries of 20, 20 and 5. The fourth heartbeat asks again and gets
// nothing, which gives four event requests and four presence reports but only three read requests.
TEST_F(NotificationHeartbeatTest, PendingEventsComeTwentyAtATimeAndAreMarkedReadWithoutToastsWhileFocused) {
    signIn("karin@example.se");
    addEvents(45);
    heartbeat = std::make_unique<NotificationHeartbeat>(container);
    heartbeat->start();
    settle(readPath, 1);

    const auto devices = notifications().devices("u1");
    ASSERT_EQ(devices.size(), 1);
    if (!QSysInfo::machineHostName().isEmpty()) {
        EXPECT_EQ(QString::fromStdString(devices[0]["deviceLabel"].get<std::string>()),
                  QSysInfo::machineHostName());
    }
    // start() reports at once, without waiting for an interval to pass, and counts the window as
    // focused until told otherwise.
    ASSERT_EQ(notifications().presenceReports("u1").size(), 1);
    EXPECT_EQ(notifications().presenceReports("u1")[0]["focused"], true);

    clock.advance(NotificationHeartbeat::interval);
    settle(readPath, 1);
    clock.advance(NotificationHeartbeat::interval);
    settle(readPath, 1);
    clock.advance(NotificationHeartbeat::interval);
    // Waits for the event request this time: with no events left there is nothing to mark as read,
    // and waiting for readPath would run into the time-out.
    settle(eventsPath, 1);

    const QList<Json> marked = readBodies();
    ASSERT_EQ(marked.size(), 3);
    EXPECT_EQ(marked[0]["ids"].size(), 20u);
    EXPECT_EQ(marked[0]["ids"][0], "e1");
    EXPECT_EQ(marked[1]["ids"].size(), 20u);
    EXPECT_EQ(marked[2]["ids"].size(), 5u);
    EXPECT_EQ(marked[2]["ids"][4], "e45");
    EXPECT_TRUE(notifications().pendingEvents("u1").isEmpty());
    EXPECT_TRUE(toasts->shown.isEmpty());
    EXPECT_EQ(requestsTo(eventsPath), 4);
    EXPECT_EQ(notifications().presenceReports("u1").size(), 4);
}

TEST_F(NotificationHeartbeatTest, ToastsShowInOrderOnlyWhileUnfocusedAndWanted) {
    signIn("karin@example.se");
    heartbeat = std::make_unique<NotificationHeartbeat>(container);
    heartbeat->start();
    settle(eventsPath, 1);

    addEvents(2);
    notifications().addEvent("u1", {{"id", "bare"}});
    // Losing the focus starts a delivery by itself; the clock has not moved on to the next
    // interval.
    heartbeat->setFocused(false);
    settle(readPath, 1);
    EXPECT_EQ(toasts->shown, (QStringList{"Titel 1|<b>OVK</b>", "Titel 2|<b>OVK</b>", "|"}));
    // ordered_json compares objects with their key order, so the keys stand here in the order of
    // the report.
    EXPECT_EQ(notifications().presenceReports("u1").constLast(),
              (Json{{"deviceId", notifications().devices("u1")[0]["deviceId"]},
                    {"appOpen", true},
                    {"foreground", false},
                    {"focused", false}}));

    // Restoring a minimised window reports, but the focus comes only with the window's focus.
    toasts->shown.clear();
    // With toasts switched off in the user's settings the event is still fetched and marked as
    // read, only not shown.
    notifications().patchSettings("u1", {{"desktopToastEnabled", false}});
    addEvents(1);
    heartbeat->windowRestored();
    settle(readPath, 1);
    EXPECT_FALSE(heartbeat->isFocused());
    EXPECT_EQ(notifications().presenceReports("u1").constLast()["focused"], false);
    EXPECT_TRUE(toasts->shown.isEmpty());
    EXPECT_TRUE(notifications().pendingEvents("u1").isEmpty());
}

TEST_F(NotificationHeartbeatTest, AHeartbeatDuringADeliveryReportsPresenceButDeliversNothing) {
    signIn("karin@example.se");
    heartbeat = std::make_unique<NotificationHeartbeat>(container);
    heartbeat->start();
    settle(eventsPath, 1);
    const qsizetype presenceBefore = requestsTo(presencePath);

    addEvents(3);
    // Holds the answer back for 400 ms of real time, so that the delivery is still open when the
    // next heartbeat falls due.
    backend.addFault("GET", eventsPath, test::Fault::delayed(400ms));
    clock.advance(NotificationHeartbeat::interval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(eventsPath) == 2; }, 5000));
    ASSERT_TRUE(heartbeat->isDelivering());
    clock.advance(NotificationHeartbeat::interval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(presencePath) == presenceBefore + 2; }, 5000));
    settle(readPath, 1);

    // Still two, one from start() and one from the first interval: the overlapping heartbeat asked
    // for no events.
    EXPECT_EQ(requestsTo(eventsPath), 2);
    EXPECT_EQ(readBodies().size(), 1);
    EXPECT_TRUE(notifications().pendingEvents("u1").isEmpty());
}

TEST_F(NotificationHeartbeatTest, SignOutAndTeardownReportTheApplicationClosed) {
    const Json closed{{"appOpen", false}, {"foreground", false}, {"focused", false}};
    // Drops the rest of the report, such as the device id, and keeps the key order of closed.
    const auto closedReport = [&](const Json& report) {
        return Json{{"appOpen", report["appOpen"]},
                    {"foreground", report["foreground"]},
                    {"focused", report["focused"]}};
    };

    signIn("karin@example.se");
    heartbeat = std::make_unique<NotificationHeartbeat>(container);
    heartbeat->start();
    settle(eventsPath, 1);

    container.read(authSessionProvider.notifier())->setState(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications().presenceReports("u1").size() == 2; }, 5000));
    EXPECT_EQ(closedReport(notifications().presenceReports("u1")[1]), closed);
    // The report's own time-out ends with its answer; a heartbeat would stay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clock.pendingTimers() == 0u; }, 5000))
        << "no heartbeat without a session";

    // Focus changes alone send nothing while signed out.
    heartbeat->setFocused(false);
    heartbeat->setFocused(true);

    // A new session is enough to set the same heartbeat going again; start() is not called a
    // second time.
    signIn("per@example.se");
    settle(eventsPath, 1);
    EXPECT_EQ(notifications().presenceReports("u1").size(), 2);
    EXPECT_EQ(notifications().devices("u2").size(), 1);

    // The closing report has to reach the backend even though the heartbeat no longer exists
    // during the wait.
    heartbeat.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications().presenceReports("u2").size() == 2; }, 5000));
    EXPECT_EQ(closedReport(notifications().presenceReports("u2")[1]), closed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clock.pendingTimers() == 0u; }, 5000));
}

} // namespace
} // namespace vemlok
