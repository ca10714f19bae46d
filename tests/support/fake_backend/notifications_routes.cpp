/*
 * Serves each account its notification events, settings, devices and presence reports from memory.
 * A request first passes the wrapper made by forUser, which turns its token into a user id, and
 * then reaches a plain function that reads the query or body and calls NotificationsState. That
 * class keeps one hash per kind of data, all under a single mutex, and returns copies. A test
 * queues events with addEvent and can read back what a client registered or reported.
 */
#include "fake_backend/notifications_routes.h"

#include "fake_backend/auth_routes.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/json_collection.h"
#include "fake_backend/route_replies.h"

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;
using UserHandler = Reply (*)(NotificationsState&, const QString& userId, const ReceivedRequest&);

Reply events(NotificationsState& state, const QString& userId, const ReceivedRequest& request) {
    // With 30 events pending and no limit given, the first 20 are answered; the others move up
    // once earlier ones are marked read. Text that is not a number converts to 0 and gives an
    // empty list.
    const qsizetype limit =
        request.queryValue(QStringLiteral("limit")).value_or(QStringLiteral("20")).toLongLong();
    Json answer = Json::array();
    for (const Json& event : state.pendingEvents(userId).mid(0, limit))
        answer.push_back(event);
    return Reply::json(answer);
}

Reply markRead(NotificationsState& state, const QString& userId, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    QList<QString> ids;
    // Entries that are not strings are skipped. Without an "ids" array the list stays empty,
    // nothing is marked and the answer is still 204.
    if (const auto found = body.find("ids"); found != body.end() && found->is_array())
        for (const Json& id : *found)
            if (id.is_string())
                ids.append(QString::fromStdString(id.get<std::string>()));
    state.markRead(userId, ids);
    return Reply::empty(204);
}

Reply settings(NotificationsState& state, const QString& userId, const ReceivedRequest&) {
    return Reply::json(state.settings(userId));
}

Reply patchSettings(NotificationsState& state, const QString& userId, const ReceivedRequest& request) {
    return Reply::json(state.patchSettings(userId, bodyObject(request)));
}

Reply registerDevice(NotificationsState& state, const QString& userId, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    // The state tells devices apart by this key, and two without it would count as the same
    // device.
    if (textOf(body, "deviceId").isEmpty())
        return failure(400, "deviceId is required");
    state.registerDevice(userId, body);
    return Reply::json({{"ok", true}});
}

Reply presence(NotificationsState& state, const QString& userId, const ReceivedRequest& request) {
    state.reportPresence(userId, bodyObject(request));
    return Reply::empty(204);
}

} // namespace

void NotificationsState::addEvent(const QString& userId, Json event) {
    std::lock_guard lock(m_mutex);
    m_events[userId].append(std::move(event));
}

QList<Json> NotificationsState::pendingEvents(const QString& userId) const {
    std::lock_guard lock(m_mutex);
    // value() gives an empty list for an unknown user without adding an entry, which operator[]
    // would do.
    return m_events.value(userId);
}

void NotificationsState::markRead(const QString& userId, const QList<QString>& ids) {
    std::lock_guard lock(m_mutex);
    // Read events are removed rather than flagged, so pendingEvents() needs no filter and a
    // repeated request finds nothing more to remove.
    m_events[userId].removeIf([&ids](const Json& event) { return ids.contains(textOf(event, "id")); });
}

Json NotificationsState::settings(const QString& userId) const {
    // The defaults are built anew for each call and the stored keys laid over them. A user who
    // stored only {"dueSoonDays": 3} gets 3 there and true for the other settings. A stored null
    // also replaces its default, as update() does not treat null as a removal.
    Json answer{{"assignmentEnabled", true}, {"dueSoonEnabled", true},
                {"overdueEnabled", true},    {"dueDateChangedEnabled", true},
                {"mobilePushEnabled", true}, {"desktopToastEnabled", true},
                {"muteWhileActive", true},   {"muteWhenAnotherDeviceActive", true},
                {"dueSoonDays", 7}};
    std::lock_guard lock(m_mutex);
    answer.update(m_settings.value(userId, Json::object()));
    return answer;
}

Json NotificationsState::patchSettings(const QString& userId, const Json& changes) {
    {
        // The inner block ends the lock before settings() is called, which locks the same
        // non-recursive mutex and would otherwise deadlock. A change by another thread in between
        // may already show in the answer.
        std::lock_guard lock(m_mutex);
        Json& stored = m_settings[userId];
        // The first patch of a user finds the null value that operator[] has just created.
        if (!stored.is_object())
            stored = Json::object();
        stored.update(changes);
    }
    return settings(userId);
}

void NotificationsState::registerDevice(const QString& userId, Json device) {
    std::lock_guard lock(m_mutex);
    // A device registered again is the same device.
    QList<Json>& devices = m_devices[userId];
    // Has to run before the device is moved from below, as it compares against its "deviceId". A
    // device registered again goes to the end of the list.
    devices.removeIf([&device](const Json& held) {
        return held.value("deviceId", Json()) == device.value("deviceId", Json());
    });
    devices.append(std::move(device));
}

QList<Json> NotificationsState::devices(const QString& userId) const {
    std::lock_guard lock(m_mutex);
    return m_devices.value(userId);
}

void NotificationsState::reportPresence(const QString& userId, Json presence) {
    std::lock_guard lock(m_mutex);
    // Reports are appended, not merged, so a test can check the whole sequence a client sent.
    m_presence[userId].append(std::move(presence));
}

QList<Json> NotificationsState::presenceReports(const QString& userId) const {
    std::lock_guard lock(m_mutex);
    return m_presence.value(userId);
}

void installNotificationRoutes(FakeBackend& backend) {
    const auto forUser = [&backend](UserHandler handler) {
        // The handler is captured by value because the parameter is gone when requests arrive; the
        // backend is captured by reference and outlives its routes.
        return [&backend, handler](const ReceivedRequest& request) {
            // The user comes from the request's token alone, which is why the paths say "me" and
            // carry no id. Without a valid one the handler is not called.
            const std::optional<QString> userId = backend.state<SessionTokens>().authenticate(request);
            if (!userId)
                return failure(401, "Unauthorized");
            return handler(backend.state<NotificationsState>(), *userId, request);
        };
    };
    const QString base = QStringLiteral("/api/notifications/me");
    backend.route("GET", base + "/events", forUser(events));
    backend.route("POST", base + "/events/read", forUser(markRead));
    backend.route("GET", base + "/settings", forUser(settings));
    backend.route("PATCH", base + "/settings", forUser(patchSettings));
    backend.route("POST", base + "/devices/register", forUser(registerDevice));
    backend.route("POST", base + "/devices/presence", forUser(presence));
}

} // namespace vemlok::test
